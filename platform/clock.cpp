/*
 * Routes engine time and sleeping through two atomically swappable function pointers, so a test
 * can replace both for every thread at once. The fake pair keeps its time in an atomic counter
 * that only moves when the code sleeps or the test advances it.
 */
#include "platform/clock.h"

#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>

namespace {

uint32_t RealNow() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Summed in 64 bits, then truncated: 4,294,967,296 ms becomes 0, which is the 32-bit wrap the
    // engine's unsigned differences expect.
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

void RealSleep(uint32_t ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes the time still left back into `left`, so an interrupted sleep resumes with
    // only the remainder; any other error ends the wait early.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::atomic<ClockNowFunction> gClockNow{&RealNow};
std::atomic<ClockSleepFunction> gClockSleep{&RealSleep};

std::atomic<uint32_t> gFakeNow{0};
std::atomic<uint64_t> gFakeSlept{0};

uint32_t FakeNow() { return gFakeNow.load(); }
void FakeSleep(uint32_t ms) {
    // Sleeping moves fake time forward too, so a loop that sleeps until timeGetTime reaches a
    // target still finishes.
    gFakeSlept += ms;
    gFakeNow += ms;
}

}  // namespace

uint32_t timeGetTime() { return gClockNow.load(std::memory_order_relaxed)(); }

void Sleep(uint32_t ms) { gClockSleep.load(std::memory_order_relaxed)(ms); }

LocalDateTime GetLocalDateTime() {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    return LocalDateTime{static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint16_t>(local.tm_mon + 1),
                         static_cast<uint16_t>(local.tm_wday),        static_cast<uint16_t>(local.tm_mday),
                         static_cast<uint16_t>(local.tm_hour),        static_cast<uint16_t>(local.tm_min),
                         static_cast<uint16_t>(local.tm_sec),         static_cast<uint16_t>(now.tv_nsec / 1000000)};
}

void SetClockForTesting(ClockNowFunction now, ClockSleepFunction sleep) {
    gClockNow = now ? now : &RealNow;
    gClockSleep = sleep ? sleep : &RealSleep;
}

void ResetClock() { SetClockForTesting(nullptr, nullptr); }

void StartFakeClock(uint32_t startMs) {
    // Fake time and the sleep total are set before the pointers switch, so no call sees the fake
    // clock with stale values.
    gFakeNow = startMs;
    gFakeSlept = 0;
    SetClockForTesting(&FakeNow, &FakeSleep);
}

void AdvanceFakeClock(uint32_t ms) { gFakeNow += ms; }

uint64_t FakeClockSleptMs() { return gFakeSlept.load(); }
