/*
 * Defines the single counters and timer, keeps the rate at least 1 and restarts the period
 * reference.
 */
#include "core/frame_counters.h"

#include "platform/clock.h"

FrameCounters gFrameCounters;
FrameTimer gFrameTimer;

void SetFrameRate(int32_t framesPerSecond) {
    // The limiter divides by the rate.
    gFrameTimer.framesPerSecond = framesPerSecond < 1 ? 1 : framesPerSecond;
}

void ResetFrameClock() { gFrameTimer.reference = timeGetTime(); }
