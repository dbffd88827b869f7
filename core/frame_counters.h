// The frame counters and the frame limiter's state: the frame loop advances them,
// the subsystems read them (a script pass stamps its tasks, a long load restarts
// the period measurement).
#pragma once
#include <atomic>
#include <cstdint>

struct FrameCounters {
    std::atomic<uint64_t> frameNumber{0};   // +1 at the start of every RunFrame
    std::atomic<uint64_t> scriptPass{0};    // +1 before every script pass
    std::atomic<uint8_t> anotherPass{0};    // set by the task-start command
    std::atomic<uint32_t> frameTime{0};     // the time WaitFrameTime last took (ms)
};

struct FrameTimer {
    int32_t framesPerSecond = 60;
    uint32_t frameSkipping = 1;      // only bit 0 counts
    uint32_t accumulator = 0;        // 16.16 fixed point; the fraction carries over
    uint32_t reference = 0;          // start of the current frame period (ms)
    uint8_t skipNow = 0;
    uint8_t skipNext = 0;
};

extern FrameCounters gFrameCounters;
extern FrameTimer gFrameTimer;

// The frame rate must be at least 1; lower values are raised to 1.
void SetFrameRate(int32_t framesPerSecond);
// Restarts the period measurement at the current time (after a long load).
void ResetFrameClock();
