// A game that does not run in the background waits in the pause gate while
// its window has no focus; a terminating signal ends that wait (it used to
// hold the signal until the player came back to the game).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/engine_state.h"
#include "core/game_timers.h"
#include "core/window_records.h"
#include "platform/termination_signals.h"
#include "script/task_scheduler.h"
#include "tests/support/engine_session.h"

namespace {

TEST(PauseGate, ATerminatingSignalEndsThePause) {
    EngineSession session(R"(config width=128 height=64 shown=0 title="t" sound=0
:SYSTEM_START
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)");
    ASSERT_EQ(session.Start(), 0);
    InstallTerminationSignals(&gQuitRequested);
    gRunInBackground = 0;
    gWindows[0]->hasFocus = 0;
    std::atomic<bool> frameEnded{false};
    std::atomic<bool> letGo{false};
    std::thread signaller([&] {
        // The frame's start pauses the game; its first command waits in the gate.
        for (int i = 0; i < 60000 && !gPauseState.paused.load() && !frameEnded; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        kill(getpid(), SIGTERM);
        // A gate that missed the signal is let go (and the test fails below).
        for (int i = 0; i < 10000 && !frameEnded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!frameEnded) {
            letGo = true;
            gLoopAlive = 0;
        }
    });
    session.RunFrames(1);
    frameEnded = true;
    signaller.join();
    EXPECT_FALSE(letGo) << "the pause went on after the signal";
    EXPECT_TRUE(session.QuitRequested());
    RestoreTerminationSignals();
}

}  // namespace
