/*
 * Keeps four stopwatch timers on the millisecond clock. A value is the end, which is now or the
 * stop time, minus a base. Stopping and then restarting shifts the base by the stopped span, so
 * the value resumes where it stopped.
 */
#include "core/game_timers.h"

#include "platform/clock.h"

GameTimer gGameTimers[kGameTimerCount];
std::atomic<uint8_t> gRefuseScreenSaver{1};
std::atomic<uint8_t> gRunInBackground{1};

void StartGameTimers() {
    uint32_t now = timeGetTime();
    for (GameTimer& t : gGameTimers) t.baseTime = now;
}

int64_t GameTimerValue(int timer) {
    if (timer < 0 || timer >= kGameTimerCount) return 0;
    const GameTimer& t = gGameTimers[timer];
    uint32_t end = t.running ? timeGetTime() : static_cast<uint32_t>(t.stopTime);
    return static_cast<int64_t>(static_cast<uint32_t>(end - t.baseTime));
}

void SetGameTimerRunning(int timer, int8_t v) {
    if (timer < 0 || timer >= kGameTimerCount) return;
    GameTimer& t = gGameTimers[timer];
    uint32_t now = timeGetTime();
    if (t.running && v == 0) {
        t.running = 0;
        t.stopTime = now;
    } else if (!t.running && v == 1) {
        t.running = 1;
        // Example: base 1000, stopped at 5000 (value 4000), restarted at 9000: the base becomes
        // 5000, so the value at 9000 is again 4000.
        t.baseTime += now - static_cast<uint32_t>(t.stopTime);
        t.stopTime = 0;
    }
}

void AddPausedTimeToRunningTimers(uint32_t pausedMs) {
    for (GameTimer& t : gGameTimers)
        if (t.running) t.baseTime += pausedMs;
}
