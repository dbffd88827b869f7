// The input switch command and the mouse cursor command, run from a compiled
// script in an engine on the null window system.
#include <gtest/gtest.h>

#include <string>

#include "engine/engine_windows.h"
#include "engine/input_sampling.h"
#include "engine/mouse_cursor.h"
#include "harness/image_files.h"
#include "platform/host_input.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"
#include "tests/support/game_folder.h"

namespace {

// The script's waits of two frames pace its commands, and each RunFrames call below steps just far
// enough to reach the next command's effect.
TEST(InputCommands, SwitchesAndCursorTakeEffectFrameByFrame) {
    EngineSession session(kSmallHiddenConfig + ":SYSTEM_START\n" + R"(
SetInputEnabled mouse=0 keyboard=0 joystick=1
Wait frames=2
SetInputEnabled mouse=1
Wait frames=2
SetMouseCursor shape=11
Wait frames=2
SetMouseCursor shape=0 x=10 y=20
Wait frames=2
SetMouseCursor mode=0
Wait frames=2
SetMouseCursor mode=2 delay=100 onmove=0 onbutton=0 onwheel=2
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    WindowRecord* main = gWindows[0];

    // After one frame only the input switches have changed; the cursor's hiding lags a frame
    // behind them.
    session.RunFrames(1);
    EXPECT_EQ(gInputSwitches.mouseOn.load(), 0);
    EXPECT_EQ(gInputSwitches.keyboardOn.load(), 0);
    EXPECT_EQ(gInputSwitches.joysticksOn.load(), 1);
    EXPECT_TRUE(GetNullCursorView().shown) << "hidden only at the next frame";
    session.RunFrames(1);
    EXPECT_FALSE(GetNullCursorView().shown);

    session.RunFrames(2);  // mouse on again
    EXPECT_TRUE(GetNullCursorView().shown);

    session.RunFrames(1);
    EXPECT_EQ(GetNullCursorView().shape, SystemCursorShape::kHand);

    // The cursor's view is in screen coordinates, so it equals the window's position plus the
    // script's x=10, y=20, while the window keeps the window-relative 10 and 20.
    session.RunFrames(2);
    EXPECT_EQ(GetNullCursorView().shape, SystemCursorShape::kArrow);
    int x = 0, y = 0;
    ASSERT_TRUE(GetPlatformWindowPosition(main->window, &x, &y));
    EXPECT_EQ(GetNullCursorView().x, x + 10);
    EXPECT_EQ(GetNullCursorView().y, y + 20);
    EXPECT_EQ(main->mouseX.load(), 10);
    EXPECT_EQ(main->mouseY.load(), 20);

    // Three frames here: the two-frame wait plus the frame that applies mode 0.
    session.RunFrames(3);  // mode 0: hidden, no automatic hiding
    EXPECT_FALSE(GetNullCursorView().shown);
    EXPECT_EQ(gCursorState.autoHideOn, 0);

    session.RunFrames(2);  // mode 2: always shown
    EXPECT_TRUE(GetNullCursorView().shown);
    EXPECT_EQ(gCursorState.autoHideDelay, 100u);
    EXPECT_EQ(main->revealOnMove, 0);
    EXPECT_EQ(main->revealOnButton, 0);
    EXPECT_EQ(main->revealOnWheel, 2);
    EXPECT_FALSE(session.QuitRequested());
}

}  // namespace

namespace {

TEST(InputCommands, LayerCursorFromALayersPicture) {
    EngineSession session(kSmallHiddenConfig + ":SYSTEM_START\n" + R"(
SetLayer path="cur" order=1 file="cur"
SetMouseCursor layer="cur" hotx=3 hoty=4
Wait frames=1
SetMouseCursor layer="cur"
SetMouseCursor layer="nothing"
Wait frames=1
SetMouseCursor layer="./with space"
Wait frames=100
)");
    // The picture is written before Start, ahead of the first frame that loads it as the layer
    // "cur".
    session.Game().Write("cur.bmp", MakeBmp(2, 2, 24, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    // A nonzero handle shows that a custom cursor was made from the layer, and the engine's cursor
    // state holds that same handle.
    const HostCursor first = GetNullCursorView().custom;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(gCursorState.layerCursor, first);
    session.RunFrames(1);
    // A new cursor of the same layer replaced the first; a missing layer changed nothing.
    EXPECT_NE(GetNullCursorView().custom, first);
    EXPECT_NE(GetNullCursorView().custom, 0u);
    // A single live custom cursor shows that the replaced one was released.
    EXPECT_EQ(GetNullCursorView().liveCustomCursors, 1);
    EXPECT_FALSE(session.QuitRequested());
    // The capture begins only now, so it records just the reports from the last command, whose
    // path with a space must report 100242 and end the run.
    ReportCapture reports;
    session.RunFrames(2);
    EXPECT_TRUE(reports.Has(100242)) << reports.Text();
    EXPECT_TRUE(session.QuitRequested());
}

}  // namespace
