// The four game timers that scripts read, stop and restart, and the engine-wide
// switches of the system settings command.
#pragma once
#include <atomic>
#include <cstdint>

struct GameTimer {
    uint8_t running = 1;
    uint32_t baseTime = 0;
    uint64_t stopTime = 0;   // 0 while running
};

inline constexpr int kGameTimerCount = 4;
extern GameTimer gGameTimers[kGameTimerCount];

// Read by the window procedures on their own thread.
extern std::atomic<uint8_t> gRefuseScreenSaver;
extern std::atomic<uint8_t> gRunInBackground;

// Sets the base time of all four timers to now (end of the start-up).
void StartGameTimers();
// The value scripts read: (now while running, else the stop time) - base, in 32-bit arithmetic.
int64_t GameTimerValue(int timer);
// v = 0 stops a running timer; v = 1 restarts a stopped one, continuing its value.
void SetGameTimerRunning(int timer, int8_t v);
// After a background pause the paused time does not count for running timers.
void AddPausedTimeToRunningTimers(uint32_t pausedMs);
