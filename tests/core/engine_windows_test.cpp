// The engine windows on the null window system: creation, the close behaviours
// with the quit question, the values recorded for scripts and dropped files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "engine/engine_windows.h"
#include "engine/window_mode.h"
#include "engine/frame_loop.h"
#include "core/window_config.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"
#include "tests/support/restore_on_exit.h"

namespace {

const char* const kTitle = "\x83\x65\x83\x58\x83\x67";  // テスト
// 終了します。よろしいですか？
const char* const kQuitQuestion =
    "\x8f\x49\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x81\x42\x82\xe6\x82\xeb\x82\xb5\x82\xa2\x82\xc5\x82\xb7\x82\xa9\x81\x48";

// Each test starts on the null window system with newly allocated window records, no dialog
// answerer and the event values cleared. TearDown shuts the system down and clears the shared
// state again.
class EngineWindows : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
        gQuitRequested = 0;
        gFramesSuspended = 0;
        ClearRecordedDialogs();
        SetDialogResponder({});
        gWindowConfigSource = {};
        gWindowConfigSource.gameTitle = kTitle;
        ASSERT_EQ(AllocWindowRecords(), 0);
        gWindowEvents.lastKey = 0;
        gWindowEvents.lastMouseButton = 0;
        gWindowEvents.menuCommand = 0;
        gWindowEvents.minimiseRequest = 0;
        gWindowEvents.maximiseRequest = 0;
        gWindowEvents.closeRequest = 0;
    }
    void TearDown() override {
        ShutdownWindowSystem();
        SetDialogResponder({});
        ClearRecordedDialogs();
        gWindowConfigSource = {};
        gQuitRequested = 0;
    }

    WindowRecord* Open(int index, int width = 640, int height = 480) {
        WindowRecord* record = gWindows[index];
        record->gameWidth = width;
        record->gameHeight = height;
        InitWindowRecordDisplay(record, kTitle);
        // Window 0 registers the class game, and the others register game_sub_<index>, such as
        // game_sub_2.
        std::string className = "game" + std::string(index ? "_sub_" + std::to_string(index) : "");
        EXPECT_EQ(CreateEngineWindow(record, className.c_str(), kTitle), 1);
        // Slot 1 marks the window open, and the close tests expect a closed window's slot to
        // return to -1.
        gWindowSlots[index] = 1;
        return record;
    }

    // Pumps until the queue is quiet; whether a WM_QUIT came, and its code.
    PumpResult PumpAll() {
        PumpResult last;
        // Takes five passes and keeps a quit seen in any of them, even if later passes report
        // none.
        for (int i = 0; i < 5; ++i) {
            PumpResult r = PumpWindowMessages();
            if (r.quit) last = r;
        }
        return last;
    }

    void Close(WindowRecord* record) {
        // The close arrives as a host event, the way the user's close button does, and is not
        // posted as a message.
        InjectHostEvent({HostEvent::kCloseRequest, record->window});
    }
};

TEST_F(EngineWindows, RecordsStartWithTheirDefaults) {
    // Allocation numbers every record by its position and leaves every slot at -1.
    for (int i = 0; i < kWindowCount; ++i) {
        EXPECT_EQ(gWindows[i]->index, i);
        EXPECT_EQ(gWindowSlots[i], -1);
    }
    WindowRecord* main = gWindows[0];
    WindowRecord* sub = gWindows[2];
    main->gameWidth = sub->gameWidth = 800;
    main->gameHeight = sub->gameHeight = 600;
    InitWindowRecordDisplay(main, kTitle);
    InitWindowRecordDisplay(sub, "s");
    // The display defaults give alpha 256 and the confirming close. Maximise is allowed for window
    // 0 but not window 2. Window 0 starts hidden while window 2 starts shown.
    EXPECT_EQ(main->alpha, 256u);
    EXPECT_EQ(main->closeBehaviour, kCloseConfirm);
    EXPECT_EQ(main->maximiseAllowed, 1);
    EXPECT_EQ(sub->maximiseAllowed, 0);
    EXPECT_EQ(main->minimiseAllowed, 1);
    EXPECT_EQ(main->shown, 0) << "window 0 is shown only when the configuration says so";
    EXPECT_EQ(sub->shown, 1);
    EXPECT_STREQ(main->caption, kTitle);
    // The bitmap header is the 40-byte form with one plane at 32 bits, sized to the game.
    EXPECT_EQ(main->bitmapInfo.headerSize, 40u);
    EXPECT_EQ(main->bitmapInfo.width, 800);
    EXPECT_EQ(main->bitmapInfo.height, 600);
    EXPECT_EQ(main->bitmapInfo.planes, 1);
    EXPECT_EQ(main->bitmapInfo.bitsPerPixel, 32);

    // A caption longer than the record holds is cut before a character that does not fit.
    std::string longTitle(261, 'a');
    longTitle += "\x92\xb7\x82\xa2";  // 長い: the second character would end at byte 265
    InitWindowRecordDisplay(sub, longTitle.c_str());
    // All four trailing bytes are dropped, which leaves the 261 single-byte characters.
    EXPECT_EQ(std::string(sub->caption), longTitle.substr(0, 261));
}

TEST_F(EngineWindows, WindowKindDecidesFrameTaskbarAndPlace) {
    // A 1920 x 1080 desktop whose work area starts at y 40 and is 1000 high; the guard restores
    // the full work area however the test ends.
    SetNullDesktop({1920, 1080, 32, 60}, 0, 40, 1920, 1000);
    const OnScopeExit usualDesktop([] { SetNullDesktop({1920, 1080, 32, 60}, 0, 0, 1920, 1080); });
    // Window 0 is centred in the work area at x = 1920 / 2 - 640 / 2 = 640 and y = 40 + 1000 / 2 -
    // 480 / 2 = 300. Unframed, it has no border and stays off the taskbar. Sub window 1 is
    // bordered and not resizable in both its cases, and its framed sizing case is expected at 0,
    // 0.
    struct Case {
        bool framed, sizing;
        int index;
        bool bordered, resizable, skipTaskbar;
        int x, y;
    } cases[] = {
        {false, false, 0, false, false, true, 960 - 320, 40 + 500 - 240},
        {true, false, 0, true, false, false, 640, 300},
        {true, true, 0, true, true, false, 640, 300},
        {false, true, 1, true, false, false, 640, 300},
        {true, true, 1, true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        gWindowConfigSource.framedWindow = c.framed;
        gWindowConfigSource.sizingFrame = c.sizing;
        WindowRecord* record = Open(c.index);
        WindowStyle style = GetPlatformWindowStyle(record->window);
        EXPECT_EQ(style.bordered, c.bordered) << c.index << c.framed << c.sizing;
        EXPECT_EQ(style.resizable, c.resizable) << c.index << c.framed << c.sizing;
        EXPECT_EQ(style.skipTaskbar, c.skipTaskbar) << c.index << c.framed << c.sizing;
        EXPECT_FALSE(style.topmost);
        EXPECT_EQ(style.maximizeBox, c.index == 0 && c.framed) << "the framed main window can be maximised";
        int x = -1, y = -1, w = 0, h = 0;
        GetPlatformWindowFramePosition(record->window, &x, &y);
        GetPlatformWindowClientSize(record->window, &w, &h);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 480);
        EXPECT_FALSE(IsPlatformWindowShown(record->window)) << "created hidden";
        EXPECT_EQ(GetPlatformWindowUserData(record->window), record);
        EXPECT_EQ(GetPlatformWindowTitle(record->window), kTitle);
        EXPECT_EQ(record->classRegistered, 1);
        // Destroying the window and pumping lets the next case open the same index again.
        DestroyPlatformWindow(record->window);
        PumpAll();
    }
    gWindowConfigSource.framedWindow = true;
    // The screen-saver setting makes the window topmost.
    gWindowConfigSource.screenSaver = true;
    EXPECT_TRUE(GetPlatformWindowStyle(Open(0)->window).topmost);
}

TEST_F(EngineWindows, CloseBehaviourZeroOnlyRecordsTheRequest) {
    WindowRecord* main = Open(0);
    // With this behaviour a close only sets closeRequest for scripts: no question and no quit.
    main->closeBehaviour = kCloseRequestOnly;
    Close(main);
    EXPECT_FALSE(PumpAll().quit);
    EXPECT_EQ(gWindowEvents.closeRequest, 1);
    EXPECT_EQ(gQuitRequested, 0);
    EXPECT_TRUE(PlatformWindowExists(main->window));
    EXPECT_TRUE(RecordedDialogs().empty());
}

TEST_F(EngineWindows, CloseBehaviourOneAsksAndNoKeepsRunning) {
    WindowRecord* main = Open(0);
    uint8_t suspendedDuringBox = 0;
    // The answerer records gFramesSuspended while the question is open and then answers No.
    SetDialogResponder([&](const DialogRecord&) {
        suspendedDuringBox = gFramesSuspended;
        return kAnswerNo;
    });
    Close(main);
    EXPECT_FALSE(PumpAll().quit);
    std::vector<DialogRecord> boxes = RecordedDialogs();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, kTitle);
    EXPECT_EQ(boxes[0].text, kQuitQuestion);
    EXPECT_EQ(boxes[0].buttons, DialogButtons::kYesNo);
    EXPECT_EQ(boxes[0].icon, DialogIcon::kInformation);
    EXPECT_EQ(suspendedDuringBox, 1) << "no frame runs while the question is open";
    EXPECT_EQ(gFramesSuspended, 0) << "frames resume after it";
    EXPECT_EQ(gQuitRequested, 0);
    // Answering No leaves the slot open and the window alive.
    EXPECT_EQ(gWindowSlots[0], 1);
    EXPECT_TRUE(PlatformWindowExists(main->window));
}

TEST_F(EngineWindows, CloseBehaviourOneAnsweredYesQuits) {
    WindowRecord* main = Open(0);
    WindowHandle handle = main->window;
    SetDialogResponder([](const DialogRecord&) { return kAnswerYes; });
    Close(main);
    PumpResult r = PumpAll();
    EXPECT_TRUE(r.quit);
    // Yes quits with exit code 0, frees the slot, destroys the window and clears record->window.
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(gQuitRequested, 1);
    EXPECT_EQ(gWindowSlots[0], -1);
    EXPECT_FALSE(PlatformWindowExists(handle));
    EXPECT_EQ(main->window, 0u);
}

TEST_F(EngineWindows, CloseBehaviourTwoQuitsWithoutAsking) {
    // As the quit request of the frame loop does: behaviour 2, then WM_CLOSE posted.
    WindowRecord* main = Open(0);
    main->closeBehaviour = kCloseQuit;
    Close(main);
    EXPECT_TRUE(PumpAll().quit);
    EXPECT_EQ(gQuitRequested, 1);
    EXPECT_TRUE(RecordedDialogs().empty());

}

TEST_F(EngineWindows, QuitRequestOfTheFrameLoopEndsTheMainLoop) {
    WindowRecord* main = Open(0);
    gLoopAlive = 1;
    // The exit code starts at 5 so the test can see the quit set it to 0.
    gQuitExitCode = 5;
    // With nothing waiting, the loop stays alive.
    DispatchWaitingMessages();
    EXPECT_EQ(gLoopAlive, 1);
    CloseMainWindowWithoutAsking();  // behaviour 1 before: it must not ask
    DispatchWaitingMessages();
    DispatchWaitingMessages();
    EXPECT_EQ(gLoopAlive, 0);
    EXPECT_EQ(gQuitExitCode, 0);
    EXPECT_EQ(main->closeBehaviour, kCloseQuit);
    EXPECT_EQ(gWindowSlots[0], -1);
    EXPECT_TRUE(RecordedDialogs().empty());
    // The loop flag is set back because SetUp does not reset it.
    gLoopAlive = 1;
}

TEST_F(EngineWindows, FirstFrameShowAndSizingFrameFollowTheRecordAndConfiguration) {
    gWindowConfigSource.framedWindow = true;
    gWindowConfigSource.sizingFrame = true;
    WindowRecord* main = Open(0);
    // Nothing shows while record->shown is 0; once it is 1, the same call shows the window.
    ShowMainWindowIfConfigured();
    EXPECT_FALSE(IsPlatformWindowShown(main->window)) << "not marked shown";
    main->shown = 1;
    ShowMainWindowIfConfigured();
    EXPECT_TRUE(IsPlatformWindowShown(main->window));

    // In the normal windowed mode the sizing frame is the configuration's.
    ApplyMainWindowMode();
    EXPECT_TRUE(GetPlatformWindowStyle(main->window).resizable) << "the configuration keeps the frame";
    gWindowConfigSource.sizingFrame = false;
    // The mode is applied again from the configuration, so clearing sizingFrame removes the sizing
    // frame but keeps the border.
    ApplyMainWindowMode();
    EXPECT_FALSE(GetPlatformWindowStyle(main->window).resizable);
    EXPECT_TRUE(GetPlatformWindowStyle(main->window).bordered);
}

TEST_F(EngineWindows, SubWindowWithBehaviourThreeClosesAlone) {
    WindowRecord* main = Open(0);
    WindowRecord* sub = Open(2, 128, 128);
    // This behaviour closes only this window: its slot returns to -1, with no question and no
    // quit.
    sub->closeBehaviour = kCloseThisWindowOnly;
    WindowHandle subHandle = sub->window;
    Close(sub);
    EXPECT_FALSE(PumpAll().quit);
    EXPECT_EQ(gWindowSlots[2], -1);
    EXPECT_FALSE(PlatformWindowExists(subHandle));
    EXPECT_EQ(gQuitRequested, 0);
    EXPECT_TRUE(PlatformWindowExists(main->window));
    EXPECT_EQ(gWindowSlots[0], 1);
    EXPECT_TRUE(RecordedDialogs().empty());
}

TEST_F(EngineWindows, SubWindowConfirmedCloseEndsTheProgram) {
    WindowRecord* main = Open(0);
    // Window 1 keeps its default close behaviour, and the answer Yes ends the program even though
    // it is a sub window.
    WindowRecord* sub = Open(1, 128, 128);
    SetDialogResponder([](const DialogRecord&) { return kAnswerYes; });
    Close(sub);
    EXPECT_TRUE(PumpAll().quit);
    EXPECT_EQ(gQuitRequested, 1);
    EXPECT_EQ(gWindowSlots[1], -1);
    EXPECT_TRUE(PlatformWindowExists(main->window)) << "the loop ends; window 0 goes with the process";
}

TEST_F(EngineWindows, AltF4ClosesThroughTheCloseBehaviour) {
    WindowRecord* main = Open(0);
    SetDialogResponder([](const DialogRecord&) { return kAnswerNo; });
    // Alt down and then F4 close the window through its close behaviour. The default asks the quit
    // question once, and No keeps the window.
    InjectHostEvent({HostEvent::kKeyDown, main->window, VK_MENU, 1});
    InjectHostEvent({HostEvent::kKeyDown, main->window, VK_F4, 1});
    EXPECT_FALSE(PumpAll().quit);
    ASSERT_EQ(RecordedDialogs().size(), 1u) << "the quit question, asked once";
    EXPECT_EQ(RecordedDialogs()[0].text, kQuitQuestion);
    EXPECT_TRUE(PlatformWindowExists(main->window));
}

TEST_F(EngineWindows, MessagesBecomeScriptValues) {
    WindowRecord* main = Open(0);
    WindowHandle w = main->window;
    // Buttons are given as 1, 2 and 3 and recorded as 1, 2 and 4, so the middle button becomes 4.
    HostEvent right{HostEvent::kMouseDown, w, 2};
    HostEvent middle{HostEvent::kMouseDown, w, 3};
    InjectHostEvent({HostEvent::kKeyDown, w, 'Q', 0});
    InjectHostEvent({HostEvent::kKeyDown, w, VK_F10, 0});  // a system key: not the last key
    InjectHostEvent({HostEvent::kMouseMove, w, 5, 5});
    InjectHostEvent({HostEvent::kMouseWheel, w, -120});
    InjectHostEvent(right);
    PumpAll();
    EXPECT_EQ(gWindowEvents.lastKey, 'Q');
    // Any mouse movement is recorded as 0x80 in mouseMoved.
    EXPECT_EQ(gWindowEvents.mouseMoved, 0x80);
    EXPECT_EQ(gWindowEvents.wheelDelta, -120);
    EXPECT_EQ(gWindowEvents.lastMouseButton, 2);
    InjectHostEvent(middle);
    PumpAll();
    EXPECT_EQ(gWindowEvents.lastMouseButton, 4);
    InjectHostEvent({HostEvent::kMouseDown, w, 1});
    PumpAll();
    EXPECT_EQ(gWindowEvents.lastMouseButton, 1);

    InjectHostEvent({HostEvent::kFocusGained, w});
    PumpAll();
    EXPECT_EQ(main->hasFocus, 1);
    InjectHostEvent({HostEvent::kFocusLost, w});
    PumpAll();
    EXPECT_EQ(main->hasFocus, 0);

    // The high word 1 of wParam is dropped, and only the low word, 42, is kept as the menu
    // command.
    PostWindowMessage(w, WM_COMMAND, 0x10000 | 42, 0);
    PumpAll();
    EXPECT_EQ(gWindowEvents.menuCommand, 42);
}

TEST_F(EngineWindows, WindowMenuItemIsAMenuChoiceAndNothingElse) {
    WindowRecord* main = Open(0);
    // The window-menu item arrives as menu command 30001 and neither minimises nor maximises the
    // window.
    PostWindowMessage(main->window, WM_SYSCOMMAND, kResetWindowSizeCommand, 0);
    PumpAll();
    EXPECT_EQ(gWindowEvents.menuCommand, 30001);
    EXPECT_TRUE(PlatformWindowExists(main->window));
    EXPECT_FALSE(IsPlatformWindowMinimized(main->window));
    EXPECT_FALSE(IsPlatformWindowMaximized(main->window));
    EXPECT_EQ(gWindowEvents.minimiseRequest, 0);
}

TEST_F(EngineWindows, MinimiseAndMaximiseFollowTheirAllowedBytes) {
    WindowRecord* main = Open(0);
    WindowRecord* sub = Open(3, 128, 128);
    // The user maximises the sub window: recorded, refused, undone.
    InjectHostEvent({HostEvent::kMaximized, sub->window});
    PumpAll();
    // Maximise and minimise requests are recorded as the window index plus one: window 3 gives 4
    // and window 0 gives 1. Window 3 has maximising refused, so its maximise is undone.
    EXPECT_EQ(gWindowEvents.maximiseRequest, 4);
    EXPECT_FALSE(IsPlatformWindowMaximized(sub->window));
    // Window 0 may be maximised.
    InjectHostEvent({HostEvent::kMaximized, main->window});
    PumpAll();
    EXPECT_EQ(gWindowEvents.maximiseRequest, 1);
    EXPECT_TRUE(IsPlatformWindowMaximized(main->window));
    // Minimising, refused while minimise is not allowed.
    main->minimiseAllowed = 0;
    InjectHostEvent({HostEvent::kMinimized, main->window});
    PumpAll();
    EXPECT_EQ(gWindowEvents.minimiseRequest, 1);
    EXPECT_FALSE(IsPlatformWindowMinimized(main->window));
    main->minimiseAllowed = 1;
    PostWindowMessage(main->window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    PumpAll();
    EXPECT_TRUE(IsPlatformWindowMinimized(main->window));
}

TEST_F(EngineWindows, DroppedFilesReplaceTheEarlierList) {
    WindowRecord* main = Open(0);
    HostEvent ten{HostEvent::kDropFiles, main->window};
    for (int i = 0; i < 10; ++i) ten.files.push_back("/data/f" + std::to_string(i) + ".png");
    InjectHostEvent(ten);
    PumpAll();
    EXPECT_EQ(gWindowEvents.droppedFileCount, 10u);

    HostEvent three{HostEvent::kDropFiles, main->window};
    three.files = {"/data/\xE7\x94\xBB\xE5\x83\x8F.png",  // 画像.png
                   "/data/b.png", "/" + std::string(258, 'x') + "\xE9\x95\xB7"};  // 長 would take bytes 260-261
    InjectHostEvent(three);
    PumpAll();
    // A second drop replaces the list instead of adding to it.
    EXPECT_EQ(gWindowEvents.droppedFileCount, 3u);
    char name[kDroppedFileNameSize];
    ASSERT_TRUE(CopyDroppedFileName(0, name));
    // The name comes back in a different byte form from the one dropped.
    EXPECT_STREQ(name, "/data/\x89\xE6\x91\x9C.png");
    ASSERT_TRUE(CopyDroppedFileName(1, name));
    EXPECT_STREQ(name, "/data/b.png");
    ASSERT_TRUE(CopyDroppedFileName(2, name));
    EXPECT_EQ(std::string(name), "/" + std::string(258, 'x')) << "cut before the character that does not fit";
    // An index past the list fails and leaves an empty string in the buffer.
    EXPECT_FALSE(CopyDroppedFileName(3, name));
    EXPECT_STREQ(name, "");
}

TEST_F(EngineWindows, MenuBarWindowTakesCommandsAndRefusesToClose) {
    gWindows[0]->gameWidth = 800;
    // The bar takes its width from window 0's game width, 800, and its height from
    // gMenuBarWindow.height.
    ASSERT_EQ(CreateMenuBarWindow(), 0);
    WindowHandle bar = gMenuBarWindow.window;
    int w = 0, h = 0;
    GetPlatformWindowClientSize(bar, &w, &h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, gMenuBarWindow.height);
    EXPECT_EQ(GetPlatformWindowClassName(bar), "qvMncl");
    EXPECT_FALSE(IsPlatformWindowShown(bar));
    PostWindowMessage(bar, WM_COMMAND, 7, 0);
    // A close request follows the command, and the bar is expected to stay open.
    InjectHostEvent({HostEvent::kCloseRequest, bar});
    PumpAll();
    EXPECT_EQ(gWindowEvents.menuCommand, 7);
    EXPECT_TRUE(PlatformWindowExists(bar));
}

// Pixels are four bytes each in blue, green, red, alpha order, with rows 8 bytes apart, and the
// picture sits at (100, 50) with size 2 x 2. A point hits only inside the picture and on a pixel
// with a non-zero colour byte; alpha plays no part. For example, (100, 51) is local (0, 1), whose
// bytes 8 to 11 are 1, 0, 0, 0, so it hits although its alpha is 0.
TEST(DragLayer, OnlyColouredPixelsInsideThePictureStartADrag) {
    // A 2x2 picture at (100, 50): black opaque, black transparent, blue transparent, dark red.
    const uint8_t pixels[] = {0, 0, 0, 255, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 255};
    struct Case {
        int mx, my;
        bool hit;
    } cases[] = {
        {100, 50, false},  // black, whatever its alpha
        {101, 50, false},
        {100, 51, true},   // blue 1 with alpha 0
        {101, 51, true},   // red 1
        {102, 51, false},  // right of the picture
        {99, 51, false},   // left of it
        {100, 52, false},  // below it
        {-1, 51, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDragLayerHit(c.mx, c.my, 100, 50, 2, 2, pixels, 8), c.hit) << c.mx << "," << c.my;
}

}  // namespace
