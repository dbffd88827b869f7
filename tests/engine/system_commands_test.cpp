// The frame-rate and system settings commands, and the game timers.
#include <gtest/gtest.h>

#include "core/game_timers.h"
#include "core/screen_geometry.h"
#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "platform/clock.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"
#include "tests/support/restore_on_exit.h"

namespace {

// Traced in milliseconds: both timers start at 0. Timer 2 stops at 100 while timer 1 reaches 600.
// Timer 2 then resumes after 50 stopped ones and gains 10 to reach 110, while timer 1 shows 660.
TEST(GameTimers, StoppedTimerContinuesFromWhereItStopped) {
    StartFakeClock(5000);
    // Puts the real clock back when the test returns, so later tests do not run on the fake one.
    const OnScopeExit realClock(ResetClock);
    StartGameTimers();
    AdvanceFakeClock(100);
    SetGameTimerRunning(2, 0);
    AdvanceFakeClock(500);
    EXPECT_EQ(GameTimerValue(2), 100);
    EXPECT_EQ(GameTimerValue(1), 600);
    SetGameTimerRunning(2, 0);  // stopping a stopped timer changes nothing
    SetGameTimerRunning(1, 1);  // restarting a running one neither
    AdvanceFakeClock(50);
    SetGameTimerRunning(2, 1);
    AdvanceFakeClock(10);
    EXPECT_EQ(GameTimerValue(2), 110);
    EXPECT_EQ(GameTimerValue(1), 660);
    // A background pause does not count for running timers.
    AddPausedTimeToRunningTimers(1000);
    // The paused 1000 and the following 1000 of clock cancel out, so running timer 2 stays at 110.
    AdvanceFakeClock(1000);
    EXPECT_EQ(GameTimerValue(2), 110);
}

TEST(SystemCommands, FrameRateAndSkipping) {
    StartFakeClock(1000);  // a rate of 1 waits a second per frame: let the fake clock run it
    const OnScopeExit realClock(ResetClock);
    EngineSession session(kHiddenConfig + ":SYSTEM_START\nSetFrameRate fps=30 skip=0\nWait frames=1\n"
                                    "SetFrameRate fps=0\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    // The first frame runs up to the first wait, where 30 fps and no skipping are in place.
    session.RunFrames(1);
    EXPECT_EQ(gFrameTimer.framesPerSecond, 30);
    EXPECT_EQ(gFrameTimer.frameSkipping, 0u);
    // Two more frames pass the one-frame wait and reach fps=0, after which the timer holds 1.
    session.RunFrames(2);
    EXPECT_EQ(gFrameTimer.framesPerSecond, 1) << "a rate below 1 never reaches the limiter";
}

TEST(SystemCommands, SettingsAndGameSize) {
    EngineSession session(kHiddenConfig + ":SYSTEM_START\n"
                                    "SetSystemSettings nosaver=0 background=0 width=200\n"
                                    "Wait frames=1\n"
                                    "SetSystemSettings width=200 height=100\n"
                                    "Wait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    // The first frame runs only the first SetSystemSettings: nosaver=0 takes, background=0 does
    // not, and a width alone leaves the configured size.
    session.RunFrames(1);
    EXPECT_EQ(gRefuseScreenSaver.load(), 0);
    EXPECT_EQ(gRunInBackground.load(), 1) << "ignored while the main window has no focus";
    EXPECT_EQ(gScreenGeometry.gameWidth, 320) << "a width without a height changes nothing";
    // The second frame gives width and height together, which resizes the game, window 0 and the
    // output alike.
    session.RunFrames(1);
    EXPECT_EQ(gScreenGeometry.gameWidth, 200);
    EXPECT_EQ(gScreenGeometry.gameHeight, 100);
    EXPECT_EQ(gWindows[0]->gameWidth, 200);
    EXPECT_EQ(gScreenGeometry.outputWidth, 200);
}

}  // namespace
