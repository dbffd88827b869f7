// Keyboard, mouse, joystick and cursor input over the null window system: the
// test holds keys, moves the cursor and sets fake joysticks, then runs the main
// thread's sampling and the frame's update as the engine does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "core/game_timers.h"
#include "engine/input_sampling.h"
#include "engine/key_state_table.h"
#include "engine/mouse_cursor.h"
#include "core/screen_geometry.h"
#include "core/system_info.h"
#include "core/window_config.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/host_input.h"
#include "platform/window_system.h"
#include "script/task_scheduler.h"

namespace {

constexpr int kKeyA = 'A';

// The null window system stands in for the display, and the fake clock starts at 1000 ms. Window 0
// is created at 640×480 with no scaling, and its screen position is saved so CursorAt can turn
// client coordinates into host coordinates.
class Input : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
        ResetNullHostInput();
        StartFakeClock(1000);
        ClearRecordedDialogs();
        gWindowConfigSource = {};
        gWindowConfigSource.gameTitle = "t";
        ASSERT_EQ(AllocWindowRecords(), 0);
        gScreenGeometry = ScreenGeometry{};
        gScreenGeometry.gameWidth = gScreenGeometry.outputWidth = 640;
        gScreenGeometry.gameHeight = gScreenGeometry.outputHeight = 480;
        main_ = gWindows[0];
        main_->gameWidth = 640;
        main_->gameHeight = 480;
        InitWindowRecordDisplay(main_, "t");
        ASSERT_EQ(CreateEngineWindow(main_, "game", "t"), 1);
        ASSERT_TRUE(GetPlatformWindowPosition(main_->window, &windowX_, &windowY_));
        main_->hasFocus = 1;
        FillKeyPhaseHandlerTable();
        ResetInputState();
        gFrameCounters.frameTime = timeGetTime();
        CursorAt(10, 10);
    }
    void TearDown() override {
        ShowCursorForShutdown();
        ShutdownWindowSystem();
        ResetNullHostInput();
        ResetClock();
        ClearRecordedDialogs();
        SetDialogResponder({});
        gWindowConfigSource = {};
        gScreenGeometry = ScreenGeometry{};
        gDragClick.window = 0;
    }

    // The cursor at a position of window 0's client area.
    void CursorAt(int x, int y) { SetNullHostCursorPosition(windowX_ + x, windowY_ + y); }
    // One loop turn's sampling and one frame's update.
    void Frame() {
        // Sampling runs before frameTime is set and the frame is updated, in the same order as the
        // engine's loop.
        PollKeyboardAndMouse();
        gFrameCounters.frameTime = timeGetTime();
        UpdateInputFrame();
    }

    WindowRecord* main_ = nullptr;
    int windowX_ = 0, windowY_ = 0;
};

TEST_F(Input, KeyCountersFollowPressesAndReleasesFrameByFrame) {
    struct Case {
        std::string held;  // '1' held in that frame
        std::vector<int64_t> counters;
        int64_t presses;
    };
    // A counter counts held frames upward from 1 and released frames downward from -1, restarting
    // when the state flips; "0110" gives -1, 1, 2, -1 and one press. With only 'A' involved,
    // kKeyAny follows the same values.
    const Case cases[] = {
        {"1110", {1, 2, 3, -1}, 1},
        {"000", {-1, -2, -3}, 0},
        {"1010", {1, -1, 1, -1}, 2},
        {"0110", {-1, 1, 2, -1}, 1},
    };
    for (const Case& c : cases) {
        ResetInputState();
        std::vector<int64_t> seen, anySeen;
        for (char h : c.held) {
            SetNullHostKey(kKeyA, h == '1');
            Frame();
            seen.push_back(KeyFrameCounter(kKeyA));
            anySeen.push_back(KeyFrameCounter(kKeyAny));
        }
        EXPECT_EQ(seen, c.counters) << c.held;
        EXPECT_EQ(anySeen, c.counters) << "any key, " << c.held;
        EXPECT_EQ(KeyPressCount(kKeyA), c.presses) << c.held;
        EXPECT_EQ(IsKeyPressedThisFrame(kKeyA), c.counters.back() == 1) << c.held;
    }
}

TEST_F(Input, OnlyPolledCodesChangePhase) {
    // 'A' is polled; 0x0C (clear) and 0xE5 are not; Shift has both its shared and its side code.
    for (int vk : {kKeyA, 0x0C, 0xE5, 0x10, 0xA0}) SetNullHostKey(vk, true);
    Frame();
    Frame();
    EXPECT_EQ(KeyFrameCounter(kKeyA), 2);
    EXPECT_EQ(KeyFrameCounter(0x10), 2);
    EXPECT_EQ(KeyFrameCounter(0xA0), 2);
    EXPECT_EQ(KeyFrameCounter(0x0C), 0);
    EXPECT_EQ(KeyFrameCounter(0xE5), 0);
    EXPECT_EQ(gKeyStateTable.keys[0x0C].raw.load(), 0x80);  // sampled all the same
}

TEST_F(Input, WithoutFocusEveryKeyReadsReleased) {
    SetNullHostKey(kKeyA, true);
    Frame();
    main_->hasFocus = 0;
    Frame();
    Frame();
    // Two unfocused frames read as two release frames (-2) with no focused window, and regaining
    // focus counts a second press.
    EXPECT_EQ(KeyFrameCounter(kKeyA), -2);
    EXPECT_EQ(gFocusedWindow.load(), -1);
    main_->hasFocus = 1;
    Frame();
    EXPECT_EQ(KeyFrameCounter(kKeyA), 1);
    EXPECT_EQ(KeyPressCount(kKeyA), 2);
}

TEST_F(Input, KeyboardSwitchedOffFreezesKeyboardKeys) {
    gInputSwitches.keyboardOn = 0;
    SetNullHostKey(kKeyA, true);
    SetNullHostKey(1, true);  // the left button is a mouse key
    Frame();
    Frame();
    // With the keyboard switched off, keyboard counters stay 0 while the left mouse button still
    // counts up.
    EXPECT_EQ(KeyFrameCounter(kKeyA), 0);
    EXPECT_EQ(KeyFrameCounter(kKeyMouseLeft), 2);
}

TEST_F(Input, WheelAndMovementLastOneFrame) {
    // A positive delta is a wheel-up press lasting one frame, and the delta is cleared once read;
    // -240 later presses wheel down, and wheel up's press count stays 1.
    gWindowEvents.wheelDelta = 120;
    gWindowEvents.mouseMoved = 0x80;
    Frame();
    EXPECT_EQ(KeyFrameCounter(kKeyWheelUp), 1);
    EXPECT_EQ(KeyFrameCounter(kKeyWheelDown), -1);
    EXPECT_EQ(KeyFrameCounter(kKeyMouseMoved), 1);
    EXPECT_EQ(gWindowEvents.wheelDelta.load(), 0);
    Frame();
    EXPECT_EQ(KeyFrameCounter(kKeyWheelUp), -1);
    EXPECT_EQ(KeyFrameCounter(kKeyMouseMoved), -1);
    gWindowEvents.wheelDelta = -240;
    Frame();
    EXPECT_EQ(KeyFrameCounter(kKeyWheelDown), 1);
    EXPECT_EQ(KeyPressCount(kKeyWheelUp), 1);
}

TEST_F(Input, ButtonsCannotBePressedOutsideTheWindowButStayHeld) {
    // A button first pressed outside the window is not counted (-1), but one pressed inside stays
    // held (2) after the cursor leaves.
    CursorAt(-200, 10);  // beyond the window's edge
    SetNullHostKey(1, true);
    Frame();
    EXPECT_EQ(main_->outsideWindow.load(), 1);
    EXPECT_EQ(KeyFrameCounter(kKeyMouseLeft), -1);
    SetNullHostKey(1, false);
    Frame();
    CursorAt(20, 20);
    SetNullHostKey(1, true);
    Frame();
    EXPECT_EQ(KeyFrameCounter(kKeyMouseLeft), 1);
    CursorAt(-200, 10);
    Frame();
    EXPECT_EQ(KeyFrameCounter(kKeyMouseLeft), 2);
}

TEST_F(Input, CursorPositionInGamePixels) {
    struct Case {
        int offsetX, offsetY, outputWidth, outputHeight;
        int clientX, clientY;
        int32_t gameX, gameY;
        uint8_t outsidePicture, outsideWindow;
    };
    // Every row fits gameX = (clientX − offsetX) × 640 / outputWidth, e.g. 200 × 640 / 1280 = 100
    // and (40 − 80) = −40. A point outside the picture sets outsidePicture, and one outside the
    // 640×480 client area also sets outsideWindow, as with 640,479.
    const Case cases[] = {
        {0, 0, 640, 480, 100, 50, 100, 50, 0, 0},
        {0, 0, 1280, 960, 200, 100, 100, 50, 0, 0},    // scaled twice as large
        {80, 0, 640, 480, 90, 10, 10, 10, 0, 0},       // centred with 80-pixel borders
        {80, 0, 640, 480, 40, 10, -40, 10, 1, 0},      // on the black border
        {80, 0, 640, 480, -5, 10, -85, 10, 1, 1},      // beyond it
        {0, 0, 640, 480, 640, 479, 640, 479, 1, 1},
    };
    for (const Case& c : cases) {
        gScreenGeometry.presentOffsetX = c.offsetX;
        gScreenGeometry.presentOffsetY = c.offsetY;
        gScreenGeometry.outputWidth = c.outputWidth;
        gScreenGeometry.outputHeight = c.outputHeight;
        CursorAt(c.clientX, c.clientY);
        PollKeyboardAndMouse();
        EXPECT_EQ(main_->mouseX.load(), c.gameX) << c.clientX;
        EXPECT_EQ(main_->mouseY.load(), c.gameY) << c.clientX;
        EXPECT_EQ(main_->outsidePicture.load(), c.outsidePicture) << c.clientX;
        EXPECT_EQ(main_->outsideWindow.load(), c.outsideWindow) << c.clientX;
    }
    // A window that does not exist reads 0, 0 and outside.
    EXPECT_EQ(gWindows[1]->outsideWindow.load(), 1);
    EXPECT_EQ(gWindows[1]->mouseX.load(), 0);
}

TEST_F(Input, JoysticksHaveADeadZoneAndWaitForTheSwitch) {
    SetNullJoystickCount(2);
    gSystemInfo.joystickPresent = static_cast<uint8_t>(InitJoysticks());
    ASSERT_EQ(gSystemInfo.joystickPresent, 1);
    // Each joystick owns kKeysPerJoystick keys. The offsets 0 to 3 are up, down, left and right,
    // and from offset 4 come buttons 1 to 32, so bit 31 is offset 35.
    const uint32_t j1 = kFirstJoystickKey + kKeysPerJoystick;  // joystick 1
    HostJoystickState pushed;
    pushed.x = 65535;
    pushed.buttons = 1u | (1u << 31);
    SetNullJoystick(1, true, pushed);
    Frame();
    // Input from joystick 1 is already set here, but its keys stay at 0 until joysticksOn is set.
    EXPECT_EQ(KeyFrameCounter(j1 + 3), 0) << "joysticks are off until a script turns them on";

    gInputSwitches.joysticksOn = 1;
    struct Case {
        uint32_t x, y;
        bool up, down, left, right;
    };
    // Axis values from 24575 to 40960 count as centred; 24574 on x reads left and 40961 on y reads
    // down, y 0 reads up and x 65535 reads right.
    const Case cases[] = {
        {32768, 32768, false, false, false, false},  // at rest
        {32767, 32767, false, false, false, false},
        {30000, 36000, false, false, false, false},  // a worn stick near the middle
        {24575, 40960, false, false, false, false},  // the dead zone's edges
        {24574, 40961, false, true, true, false},
        {0, 65535, false, true, true, false},
        {65535, 0, true, false, false, true},
    };
    for (const Case& c : cases) {
        HostJoystickState state;
        state.x = c.x;
        state.y = c.y;
        SetNullJoystick(0, true, state);
        Frame();
        const uint32_t j0 = kFirstJoystickKey;
        EXPECT_EQ(IsKeyHeld(j0 + 0), c.up) << c.x << "," << c.y;
        EXPECT_EQ(IsKeyHeld(j0 + 1), c.down) << c.x << "," << c.y;
        EXPECT_EQ(IsKeyHeld(j0 + 2), c.left) << c.x << "," << c.y;
        EXPECT_EQ(IsKeyHeld(j0 + 3), c.right) << c.x << "," << c.y;
    }
    EXPECT_TRUE(IsKeyHeld(j1 + 3));
    EXPECT_TRUE(IsKeyHeld(j1 + 4));    // button 1
    EXPECT_TRUE(IsKeyHeld(j1 + 35));   // button 32
    EXPECT_FALSE(IsKeyHeld(j1 + 5));
    EXPECT_EQ(gJoystickInput.connected[1], 1);

    // Unplugged: the last values read stay.
    SetNullJoystick(1, false, HostJoystickState{});
    // The disconnected state is recorded while the keys keep the last values read.
    Frame();
    EXPECT_EQ(gJoystickInput.connected[1], 0);
    EXPECT_TRUE(IsKeyHeld(j1 + 3));
}

// The start-up asks for no joystick: the first frame with joystick input on
// does, and reads them in that same frame.
TEST_F(Input, JoysticksAreAskedForWhenAScriptFirstTurnsThemOn) {
    // The loop runs with one joystick and with none. DeferJoysticks leaves them unopened until the
    // first frame with joystick input on, and that frame opens them and reads their keys.
    for (const int count : {1, 0}) {
        SetNullJoystickCount(count);
        HostJoystickState pushed;
        pushed.x = 65535;
        if (count) SetNullJoystick(0, true, pushed);
        ResetInputState();
        DeferJoysticks();
        Frame();
        EXPECT_FALSE(gJoystickInput.opened) << "asked for while joystick input is off";
        EXPECT_EQ(gSystemInfo.joystickPresent, 0);

        gInputSwitches.joysticksOn = 1;
        Frame();
        EXPECT_TRUE(gJoystickInput.opened);
        EXPECT_EQ(gSystemInfo.joystickPresent, count);
        EXPECT_EQ(gJoystickInput.count, count);
        EXPECT_EQ(IsKeyHeld(kFirstJoystickKey + 3), count == 1) << count << " joysticks";
    }
}

TEST_F(Input, NoJoystickMeansNoJoystickKeys) {
    EXPECT_EQ(InitJoysticks(), 0);
    gSystemInfo.joystickPresent = 0;
    gInputSwitches.joysticksOn = 1;
    Frame();
    // With no joystick found, joystick keys keep counter 0 even when switched on.
    EXPECT_EQ(KeyFrameCounter(kFirstJoystickKey), 0);
}

TEST_F(Input, CursorHidesAfterTypingAndReturnsWithTheMouse) {
    SetNullHostKey(kKeyA, true);
    Frame();
    SetNullHostKey(kKeyA, false);
    ASSERT_EQ(main_->autoHideRunning, 1);
    // A key press starts the auto-hide. 2500 ms later the cursor still shows, and one millisecond
    // more hides it.
    AdvanceFakeClock(2500);
    Frame();
    EXPECT_TRUE(GetNullCursorView().shown) << "not before the delay has passed";
    AdvanceFakeClock(1);
    Frame();
    EXPECT_FALSE(GetNullCursorView().shown);
    EXPECT_EQ(gCursorState.shown.load(), 0);

    // Only mouse movement brings the cursor back, and it also stops the auto-hide.
    AdvanceFakeClock(10000);
    Frame();
    EXPECT_FALSE(GetNullCursorView().shown) << "time alone does not bring it back";
    gWindowEvents.mouseMoved = 0x80;
    Frame();
    EXPECT_TRUE(GetNullCursorView().shown);
    EXPECT_EQ(main_->autoHideRunning, 0);
}

TEST_F(Input, RevealBytesChooseWhatShowsTheCursor) {
    struct Case {
        const char* what;
        uint8_t onMove, onButton, onWheel;
        bool shown;
    };
    // Movement, a button or the wheel shows the cursor only when its reveal byte is nonzero.
    // Leaving the window shows it even with all three bytes 0.
    const Case cases[] = {
        {"move", 1, 1, 1, true},   {"move", 0, 1, 1, false},  {"button", 1, 1, 1, true},
        {"button", 1, 0, 1, false}, {"wheel", 1, 1, 1, true},  {"wheel", 1, 1, 0, false},
        {"leave", 0, 0, 0, true},
    };
    for (const Case& c : cases) {
        ResetInputState();
        ShowHostCursor(true);
        CursorAt(10, 10);
        main_->autoHideRunning = 0;
        main_->revealOnMove = c.onMove;
        main_->revealOnButton = c.onButton;
        main_->revealOnWheel = c.onWheel;
        SetNullHostKey(kKeyA, true);
        Frame();
        SetNullHostKey(kKeyA, false);
        AdvanceFakeClock(3000);
        Frame();
        ASSERT_FALSE(GetNullCursorView().shown) << c.what;
        const std::string what = c.what;
        if (what == "move") gWindowEvents.mouseMoved = 0x80;
        if (what == "button") SetNullHostKey(2, true);
        if (what == "wheel") gWindowEvents.wheelDelta = -120;
        if (what == "leave") CursorAt(-300, 10);
        Frame();
        SetNullHostKey(2, false);
        EXPECT_EQ(GetNullCursorView().shown, c.shown) << c.what << " " << int(c.onMove) << int(c.onButton)
                                                      << int(c.onWheel);
    }
}

TEST_F(Input, TheErrorDialogAndTheQuitQuestionBringTheCursorBack) {
    RequestCursorHide();
    ApplyPendingShowCursor();
    ASSERT_FALSE(GetNullCursorView().shown);
    ResetErrorReports();
    // The reports are cleared on each side so this report is the run's first, and its dialog is
    // shown, which makes the cursor visible again.
    ReportErrorNoArgs(900060, kNonFatal);
    ResetErrorReports();
    EXPECT_TRUE(GetNullCursorView().shown);
    EXPECT_EQ(gCursorState.shown.load(), 1);

    RequestCursorHide();
    ApplyPendingShowCursor();
    // Answering No to the close question leaves the window open, yet the cursor stays shown
    // afterwards.
    SetDialogResponder([](const DialogRecord&) { return kAnswerNo; });
    HandleSysCommand(main_, main_->window, SC_CLOSE);
    EXPECT_TRUE(GetNullCursorView().shown);
}

TEST_F(Input, MinimisedWindowsLoseTheFocus) {
    main_->minimiseAllowed = 1;
    MinimizePlatformWindow(main_->window);
    PumpWindowMessages();
    ASSERT_TRUE(IsPlatformWindowMinimized(main_->window));
    main_->hasFocus = 1;
    Frame();
    // A minimised window loses its focus during the next frame even though the test set the focus
    // again.
    EXPECT_EQ(main_->hasFocus.load(), 0);
}

TEST_F(Input, TheFramePausesTheGameInTheBackground) {
    // With background running off, an unfocused frame pauses the game and a focused one resumes
    // it; the flag is then set back to 1.
    gRunInBackground = 0;
    main_->hasFocus = 0;
    Frame();
    EXPECT_EQ(gPauseState.paused, 1);
    main_->hasFocus = 1;
    Frame();
    EXPECT_EQ(gPauseState.paused, 0);
    gRunInBackground = 1;
}

TEST_F(Input, ADragRequestMovesTheWindowWhileTheButtonIsHeld) {
    CursorAt(50, 60);
    SetNullHostKey(1, true);
    // The request is consumed (set back to 0) and a drag starts while the left button is held.
    // Moving the cursor from 50,60 to 80,100 moves the window by 30,40, and releasing the button
    // ends the drag.
    gDragClick.window = 1;
    Frame();
    EXPECT_EQ(gDragClick.window.load(), 0);
    ASSERT_TRUE(IsHostWindowDragging());
    SetNullHostCursorPosition(windowX_ + 80, windowY_ + 100);
    PollKeyboardAndMouse();
    int x = 0, y = 0;
    ASSERT_TRUE(GetPlatformWindowPosition(main_->window, &x, &y));
    EXPECT_EQ(x, windowX_ + 30);
    EXPECT_EQ(y, windowY_ + 40);
    SetNullHostKey(1, false);
    PollKeyboardAndMouse();
    EXPECT_FALSE(IsHostWindowDragging());
}

TEST_F(Input, LayerCursorsAreSwappedOnlyWhenTheNewOneExists) {
    std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
    HostCursor first = CreateCursorFromLayer(pixels.data(), 4, 4, 16, 4, 4, 1, 1);
    ASSERT_NE(first, 0u);
    UseLayerCursor(first);
    EXPECT_EQ(GetNullCursorView().custom, first);

    // A picture of the wrong size and a cursor the host refuses both leave the old one.
    EXPECT_EQ(CreateCursorFromLayer(pixels.data(), 4, 2, 16, 4, 4, 0, 0), 0u);
    FailNullCursorCreation(true);
    HostCursor refused = CreateCursorFromLayer(pixels.data(), 4, 4, 16, 4, 4, 0, 0);
    FailNullCursorCreation(false);
    EXPECT_EQ(refused, 0u);
    UseLayerCursor(refused);
    EXPECT_EQ(GetNullCursorView().custom, first);
    const std::vector<DialogRecord> boxes = RecordedDialogs();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_NE(boxes[0].text.find("CURSOR ERR.\r\n"), std::string::npos);
    EXPECT_NE(boxes[0].text.find(" 4x4 "), std::string::npos);
    EXPECT_EQ(boxes[1].text, "CURSOR CreateIconIndirect \x83\x47\x83\x89\x81\x5b");

    HostCursor second = CreateCursorFromLayer(pixels.data(), 4, 4, 16, 4, 4, 0, 0);
    UseLayerCursor(second);
    EXPECT_EQ(GetNullCursorView().custom, second);
    // After the switch to the second cursor only one custom cursor is still alive, and shutdown
    // releases that one as well.
    EXPECT_EQ(GetNullCursorView().liveCustomCursors, 1);
    ShowCursorForShutdown();
    EXPECT_EQ(GetNullCursorView().liveCustomCursors, 0);
}

}  // namespace
