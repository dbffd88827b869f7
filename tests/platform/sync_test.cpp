#include "platform/sync.h"

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/bounded_waits.h"

namespace {

using namespace std::chrono_literals;

constexpr uint32_t kWaitLimitMs = std::chrono::milliseconds(kTestWaitLimit).count();

// The scheduler state of one of this process's threads ('R' running, 'S'
// asleep, ...), or 0 once the thread has ended.
char ThreadState(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::stringstream text;
    text << stat.rdbuf();
    const std::string line = text.str();
    // "tid (name) S ...": the name may hold blanks and parentheses.
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

// A thread that says it is about to block and then blocks. Once it has said so
// and is found asleep, it sleeps in that call: nothing else is left for it to
// sleep in. So a test can wait for "blocked" instead of guessing a time.
class Blocker {
public:
    // Called on the thread, right before the call that should block.
    void AboutToBlock() {
        thread_ = gettid();
        aboutToBlock_ = true;
    }
    void Passed() { passed_ = true; }
    bool HasPassed() const { return passed_; }
    // True once the thread sleeps in its call; false when it went through it
    // instead (or, after a minute, neither happened: the test fails either way).
    bool WaitUntilBlocked() const {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (passed_) return false;
            if (aboutToBlock_ && ThreadState(thread_) == 'S') return !passed_;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }

private:
    std::atomic<pid_t> thread_{0};
    std::atomic<bool> aboutToBlock_{false};
    std::atomic<bool> passed_{false};
};

TEST(EngineLock, IsReentrantAndHeldUntilLeftAsOftenAsEntered) {
    const auto other = std::make_shared<Blocker>();  // outlives a thread that never gets the lock
    EnterEngineLock();
    EnterEngineLock();  // a second entry on the same thread must not deadlock
    LeaveEngineLock();
    BoundedThread thread([other] {
        other->AboutToBlock();
        EngineLockGuard guard;
        other->Passed();
    });
    EXPECT_TRUE(other->WaitUntilBlocked()) << "one Leave after two Enters must keep the lock";
    LeaveEngineLock();
    EXPECT_TRUE(thread.Join()) << "the last Leave must free the lock";
    EXPECT_TRUE(other->HasPassed());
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
    Blocker waiters[2];
    std::jthread threads[2];
    // One after the other, so that neither is found asleep on the event's own
    // lock while the other takes it. A waiter that no Set releases gives up
    // after the tests' wait limit, and the test fails.
    for (int i = 0; i < 2; ++i) {
        threads[i] = std::jthread([&, i] {
            waiters[i].AboutToBlock();
            if (event.Wait(kWaitLimitMs)) ++released;
            waiters[i].Passed();
        });
        EXPECT_TRUE(waiters[i].WaitUntilBlocked()) << "waiter " << i << " went through an unset event";
    }
    event.Set();
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (released == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // The other waiter still sleeps in its wait: one that the Set woke as well
    // would go through instead of falling asleep again.
    for (const Blocker& waiter : waiters) {
        if (!waiter.HasPassed()) {
            EXPECT_TRUE(waiter.WaitUntilBlocked()) << "one Set released both waiters";
        }
    }
    EXPECT_EQ(released, 1);
    event.Set();
    for (std::jthread& t : threads) t.join();
    EXPECT_EQ(released, 2);
    EXPECT_FALSE(event.Wait(0)) << "both signals were consumed by the waiters";
}

TEST(AutoResetEvent, HandsWorkBackAndForthBetweenTwoThreads) {
    // The pattern of the compositing workers: start, acknowledge, done.
    AutoResetEvent start, acknowledge, done(true);
    std::atomic<int> jobsRun{0};
    constexpr int kJobs = 200;
    // A failed assertion below leaves the scope while the worker runs: it
    // stops waiting once no start comes, and the scope joins it.
    std::jthread worker([&] {
        for (int i = 0; i < kJobs; ++i) {
            if (!start.Wait(kWaitLimitMs)) return;
            acknowledge.Set();
            ++jobsRun;
            done.Set();
        }
    });
    for (int i = 0; i < kJobs; ++i) {
        ASSERT_TRUE(done.Wait(kWaitLimitMs));
        start.Set();
        ASSERT_TRUE(acknowledge.Wait(kWaitLimitMs));
    }
    ASSERT_TRUE(done.Wait(kWaitLimitMs));
    worker.join();
    EXPECT_EQ(jobsRun, kJobs);
}

}  // namespace
