// The engine's one lock and the auto-reset events that hand work between threads.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>

// `EngineLock` guards the sound command queue, the sound tree and the thread
// status bytes. It is re-entrant: a thread that holds it may take it again and
// must leave it as often as it entered.
void EnterEngineLock();
void LeaveEngineLock();

class EngineLockGuard {
public:
    EngineLockGuard() { EnterEngineLock(); }
    ~EngineLockGuard() { LeaveEngineLock(); }
    EngineLockGuard(const EngineLockGuard&) = delete;
    EngineLockGuard& operator=(const EngineLockGuard&) = delete;
};

// An event that releases exactly one waiter per Set and clears itself as it
// does so. Set on an event that is already set does nothing (no counting).
class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initiallySet = false) : signalled_(initiallySet) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // True when the event was signalled (and is now clear again); false when
    // `timeoutMs` passed first. A time-out of 0 only tests the event. Every
    // wait has a limit: a waiter whose signal never comes must still get on.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable signal_;
    bool signalled_;
};
