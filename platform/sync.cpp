#include "platform/sync.h"

#include <chrono>

namespace {
// Lives for the whole process: threads that still run while the program ends
// may take it, so it is never destroyed.
std::recursive_mutex& EngineLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}
}  // namespace

void EnterEngineLock() { EngineLock().lock(); }
void LeaveEngineLock() { EngineLock().unlock(); }

void AutoResetEvent::Set() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        signalled_ = true;
    }
    signal_.notify_one();
}

void AutoResetEvent::Reset() {
    std::lock_guard<std::mutex> hold(mutex_);
    signalled_ = false;
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!signal_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [this] { return signalled_; })) return false;
    signalled_ = false;
    return true;
}
