// Waits of tests that end: a test that waits for a thread or a child process
// running the code under test fails when the code does not deliver, instead of
// hanging until the test run's own limit, and a failed assertion while a thread
// still runs fails only its test instead of ending the whole program (a
// std::thread that is still joinable when it goes out of scope does that).
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Far beyond anything a working test waits for, also under the sanitizers on
// a loaded machine; only code that never delivers reaches it.
inline constexpr std::chrono::seconds kTestWaitLimit{60};

// A thread of a test whose work may get stuck in the code under test. Join
// waits a bounded time: a thread still running then fails the test and is left
// behind, detached, so the test goes on. The work is moved into the thread;
// what a work that can get stuck shares with the test must outlive the test,
// so it captures by value (shared pointers for what both sides use).
class BoundedThread {
public:
    template <class Work>
    explicit BoundedThread(Work work) : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_, work = std::move(work)]() mutable {
            work();
            std::lock_guard lock(state->lock);
            state->ended = true;
            state->changed.notify_all();
        });
    }
    ~BoundedThread() { Join(); }
    BoundedThread(const BoundedThread&) = delete;
    BoundedThread& operator=(const BoundedThread&) = delete;

    // True when the thread has ended (within `limit`, then it is joined).
    bool Join(std::chrono::milliseconds limit = kTestWaitLimit) {
        bool ended;
        if (!thread_.joinable()) {
            std::lock_guard lock(state_->lock);
            return state_->ended;
        }
        {
            std::unique_lock lock(state_->lock);
            ended = state_->changed.wait_for(lock, limit, [&] { return state_->ended; });
        }
        if (ended) {
            thread_.join();
        } else {
            ADD_FAILURE() << "a thread of the test still runs after " << limit.count() << " ms: it is left behind";
            thread_.detach();
        }
        return ended;
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        bool ended = false;
    };
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// Waits for the child `pid` to end, at most `limit`, and reaps it; its wait
// status goes to `status`. A child still running then is killed and reaped,
// and false is returned: the test reports it and goes on.
inline bool WaitForChild(pid_t pid, int* status, std::chrono::milliseconds limit = kTestWaitLimit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t ended = waitpid(pid, status, WNOHANG);
        if (ended == pid) return true;
        if (ended < 0) return false;  // not our child, or already reaped
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(pid, SIGKILL);
    waitpid(pid, status, 0);
    return false;
}
