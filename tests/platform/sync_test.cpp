#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(EngineLock, IsReentrantAndHeldUntilLeftAsOftenAsEntered) {
    std::atomic<bool> otherEntered{false};
    EnterEngineLock();
    EnterEngineLock();  // a second entry on the same thread must not deadlock
    std::thread other([&] {
        EngineLockGuard guard;
        otherEntered = true;
    });
    LeaveEngineLock();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(otherEntered) << "one Leave after two Enters must keep the lock";
    LeaveEngineLock();
    other.join();
    EXPECT_TRUE(otherEntered);
}

TEST(AutoResetEvent, ClearsItselfWhenAWaitSucceeds) {
    AutoResetEvent initiallySet(true);
    EXPECT_TRUE(initiallySet.Wait(0));
    EXPECT_FALSE(initiallySet.Wait(0)) << "the successful wait must have cleared the event";

    AutoResetEvent event(false);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();  // setting a set event does not count twice
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));

    event.Set();
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
}

TEST(AutoResetEvent, TimesOutAfterRoughlyTheGivenTime) {
    AutoResetEvent event;
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.Wait(40));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, 40ms);
    EXPECT_LT(waited, 2000ms);
}

TEST(AutoResetEvent, EachSetReleasesExactlyOneOfSeveralWaiters) {
    AutoResetEvent event;
    std::atomic<int> released{0};
    std::thread a([&] {
        event.Wait();
        ++released;
    });
    std::thread b([&] {
        event.Wait();
        ++released;
    });
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(released, 0);
    event.Set();
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (released == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(30ms);  // time for a wrongly released second waiter to show
    EXPECT_EQ(released, 1);
    event.Set();
    a.join();
    b.join();
    EXPECT_EQ(released, 2);
    EXPECT_FALSE(event.Wait(0)) << "both signals were consumed by the waiters";
}

TEST(AutoResetEvent, HandsWorkBackAndForthBetweenTwoThreads) {
    // The pattern of the compositing workers: start, acknowledge, done.
    AutoResetEvent start, acknowledge, done(true);
    std::atomic<int> jobsRun{0};
    constexpr int kJobs = 200;
    std::thread worker([&] {
        for (int i = 0; i < kJobs; ++i) {
            start.Wait();
            acknowledge.Set();
            ++jobsRun;
            done.Set();
        }
    });
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(done.Wait(5000));
        start.Set();
        ASSERT_TRUE(acknowledge.Wait(5000));
    }
    ASSERT_TRUE(done.Wait(5000));
    worker.join();
    EXPECT_EQ(jobsRun, kJobs);
}

}  // namespace
