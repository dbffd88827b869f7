// Engine time: milliseconds on a monotonic clock, kept in 32 bits.
//
// The value wraps around after about 49.7 days; every user measures spans as
// unsigned differences (now - then), which stay right across the wrap.
#pragma once
#include <cstdint>

uint32_t timeGetTime();

// Sleeps at least `ms` milliseconds (0 only yields the processor).
void Sleep(uint32_t ms);

// The timer resolution is already fine-grained on this system: both calls are
// accepted so that start-up and shutdown can keep their pairing.
inline void timeBeginPeriod(uint32_t) {}
inline void timeEndPeriod(uint32_t) {}

// The wall-clock date and time in the user's time zone, as the start-up keeps
// it for the scripts. Fields as the scripts number them: month 1-12, day of the
// week 0 (Sunday) to 6.
struct LocalDateTime {
    uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;
};
LocalDateTime GetLocalDateTime();

// Test seam: replaces the clock and the sleep of every thread at once.
// `sleep` receives the milliseconds asked for; a null `sleep` keeps the real one.
using ClockNowFunction = uint32_t (*)();
using ClockSleepFunction = void (*)(uint32_t ms);
void SetClockForTesting(ClockNowFunction now, ClockSleepFunction sleep);
// Back to the real clock and sleep.
void ResetClock();

// A ready-made fake clock: time stands still at `startMs` until the code under
// test sleeps (which advances it by the time slept) or the test advances it.
void StartFakeClock(uint32_t startMs);
void AdvanceFakeClock(uint32_t ms);
// Total milliseconds slept through `Sleep` since `StartFakeClock`.
uint64_t FakeClockSleptMs();
