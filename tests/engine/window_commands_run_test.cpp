// The window commands from compiled scripts on the null window backend: sub
// windows, titles, positions, shapes, full screen and back, and the values read
// back by the scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/error_report.h"
#include "core/named_trees.h"
#include "core/screen_geometry.h"
#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "engine/window_commands.h"
#include "engine/window_sizing.h"
#include "harness/image_files.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"
#include "tests/support/restore_on_exit.h"

namespace {

// The host's events reach the window procedures.
void Pump() { DispatchWaitingMessages(); }

// Reads the title the platform window now carries, through the handle stored in the engine's
// window table.
std::string TitleOf(int index) { return GetPlatformWindowTitle(gWindows[index]->window.load()); }

TEST(WindowCommandsRun, SubWindowTitlePositionAndQueries) {
    // Before window 2 exists, the exists query writes 0. The caption and alpha answers taken then
    // are written over by later queries, and the minimized answer is stored into a float as 0.0.
    EngineSession session(kShownFramedConfig + "int $1000[12] = -1\nstr $1001 = \"x\"\nfloat $1002 = 5.5\n:SYSTEM_START\n" + R"(
GetWindowInfo window=2 exists=0 out=$1000[0]
GetWindowInfo window=2 caption=0 out=$1001
GetWindowInfo window=2 alpha=0 out=$1002
SetWindow window=2 title="" width=100 height=50 x=40 y=30 alpha=77
GetWindowInfo window=2 exists=0 out=$1000[1]
GetWindowInfo window=2 alpha=0 out=$1000[2]
GetWindowInfo window=2 x=0 out=$1000[3]
GetWindowInfo window=2 width=0 out=$1000[4]
GetWindowInfo window=2 clientheight=0 out=$1000[5]
GetWindowInfo window=2 caption=0 out=$1001
GetWindowInfo window=2 minimized=0 out=$1002
SetWindow window=0 title="main" zorder=1
HideSubWindow window=2
GetWindowInfo window=2 shown=0 out=$1000[6]
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(GetElementInt(1000, 0), 0) << "no window yet";
    EXPECT_EQ(GetElementInt(1000, 1), 1);
    EXPECT_EQ(GetElementInt(1000, 2), 77);
    EXPECT_EQ(GetElementInt(1000, 3), 40);
    EXPECT_EQ(GetElementInt(1000, 4), 100);
    EXPECT_EQ(GetElementInt(1000, 5), 50);
    EXPECT_STREQ(GetElementString(1001, 0), " ") << "an empty title is one blank";
    EXPECT_EQ(GetElementDouble(1002, 0), 0.0) << "not minimised, written as a float";
    // HideSubWindow hides the platform window, as IsPlatformWindowShown shows, while the shown
    // value the script reads stays 1. zorder=1 on the main window makes its platform window
    // topmost.
    EXPECT_EQ(GetElementInt(1000, 6), 1) << "hiding keeps the shown byte";
    EXPECT_EQ(TitleOf(2), " ");
    EXPECT_EQ(TitleOf(0), "main");
    const WindowHandle sub = gWindows[2]->window.load();
    EXPECT_FALSE(IsPlatformWindowShown(sub));
    int x = 0, y = 0;
    ASSERT_TRUE(GetPlatformWindowFramePosition(sub, &x, &y));
    EXPECT_EQ(x, 40) << "the window's frame is put where the script says";
    EXPECT_EQ(y, 30);
    EXPECT_TRUE(GetPlatformWindowStyle(gWindows[0]->window.load()).topmost);
}

TEST(WindowCommandsRun, LongCaptionIsCutAtACharacterBoundary) {
    // 130 two-byte characters and one more byte: 261 bytes fit, the last character does not.
    // The script's text is UTF-8 ("あ"); the engine holds it as Shift-JIS (0x82 0xA0).
    std::string title = "a", expected = "a";
    // The title is "a" plus 131 characters of three UTF-8 bytes each, which is 1 + 131 × 2 = 263
    // bytes in Shift-JIS. Only 261 fit, so the 131st character, which would need bytes 262 and
    // 263, is dropped whole rather than split.
    for (int i = 0; i < 131; ++i) title += "\xe3\x81\x82";
    for (int i = 0; i < 130; ++i) expected += "\x82\xa0";
    EngineSession session(kShownFramedConfig + ":SYSTEM_START\nSetWindow window=0 title=\"" + title + "\"\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    // The engine's stored caption and the platform title both hold the cut text.
    EXPECT_EQ(std::string(gWindows[0]->caption), expected);
    EXPECT_EQ(TitleOf(0), expected);
}

TEST(WindowCommandsRun, RefusedValuesStopTheScript) {
    struct Case {
        const char* name;
        const char* command;
        int code;
    };
    const Case cases[] = {
        {"a new window needs a title", "SetWindow window=1 x=5", 101320},
        {"the main window cannot stand behind itself", "SetWindow window=0 zorder=3", 101310},
        {"the main window's close behaviour 3", "SetWindow window=0 close=3", 101310},
        {"the main window cannot be hidden here", "HideSubWindow window=0", 101330},
        {"an index past the four windows", "SetWindow window=4 title=\"a\"", 101000},
        {"a negative index", "GetWindowInfo window=-1 exists=0 out=$1000", 101000},
        {"a missing screen layer", "SetWindow window=0 screen=\"nowhere\"", 101250},
        {"a missing shape layer", "SetWindow window=0 shape=\"nothing\"", 101250},
        {"a missing drag layer", "SetWindow window=0 drag=\"nothing\"", 101250},
    };
    for (const Case& c : cases) {
        // ReportCapture is made after Start, so only reports from the frames count. Each refused
        // command must both report its code and ask the program to quit.
        EngineSession session(kShownFramedConfig + "int $1000 = 0\n:SYSTEM_START\n" + c.command + "\nWait frames=100\n");
        ASSERT_EQ(session.Start(), 0) << c.name;
        ReportCapture reports;
        session.RunFrames(2);
        EXPECT_TRUE(session.QuitRequested()) << c.name;
        EXPECT_TRUE(reports.Has(c.code)) << c.name << ": " << reports.Text();
        // The refused untitled window must leave slot 1 at -1.
        if (c.code == 101320) {
            EXPECT_EQ(gWindowSlots[1].load(), -1) << "nothing was created";
        }
    }
}

TEST(WindowCommandsRun, ShapeFromALayerPicture) {
    EngineSession session(kShownFramedConfig + ":SYSTEM_START\n" + R"(
SetLayer path="shape" order=1 file="shape"
SetWindow window=0 shape="shape"
Wait frames=100
)");
    // Black but for one pixel on the bottom row.
    session.Game().Write("shape.bmp", MakeBmp(2, 2, 24, {{0, 0, 0, 9, 9, 9}, {0, 0, 0, 0, 0, 0}}));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    // The null backend records the shape it was given: one rectangle, starting at column 1 of row
    // 1, for the single non-black pixel.
    NullWindowState state;
    ASSERT_TRUE(GetNullWindowState(gWindows[0]->window.load(), &state));
    EXPECT_TRUE(state.shaped);
    ASSERT_EQ(state.shape.size(), 1u);
    EXPECT_EQ(state.shape[0].left, 1);
    EXPECT_EQ(state.shape[0].top, 1) << "the bottom row belongs to the shape";
    EXPECT_FALSE(session.QuitRequested());
}

TEST(WindowCommandsRun, ShapeRectanglesCoverEveryNonBlackRun) {
    // 4 x 3; row 0: . X X .  row 1: X . . X  row 2 (the bottom row counts too): X X X X
    uint32_t pixels[12] = {0, 0xFF0000FF, 0x00000100, 0, 5, 0xFF000000, 0, 7, 1, 1, 1, 1};
    std::vector<ShapeRect> rects;
    ASSERT_TRUE(ComputeShapeRects(reinterpret_cast<uint8_t*>(pixels), 4, 3, 16, &rects));
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].left, 1);
    EXPECT_EQ(rects[0].right, 3);
    EXPECT_EQ(rects[1].right, 1);
    EXPECT_EQ(rects[2].left, 3);
    EXPECT_EQ(rects[3].top, 2);
    EXPECT_EQ(rects[3].right, 4);
    // A checkerboard needs too many rectangles: no shape at all.
    std::vector<uint32_t> board(100 * 100);
    // A 100 × 100 checkerboard has 50 lone pixels in every row, 5000 runs in all, and
    // ComputeShapeRects answers it with false.
    for (size_t i = 0; i < board.size(); ++i) board[i] = ((i % 100) + (i / 100)) % 2 ? 0xFFFFFF : 0;
    EXPECT_FALSE(ComputeShapeRects(reinterpret_cast<uint8_t*>(board.data()), 100, 100, 400, &rects));
}

TEST(WindowCommandsRun, FullScreenChoosesAModeAndComesBack) {
    // One 1280 × 960 display, a 4:3 screen. Among its modes, 1280 × 720 has a different aspect and
    // 640 × 480 is the smallest of the same aspect, so the 320 × 240 game goes full screen at 640
    // × 480.
    SetNullDisplays({{{0, 0, 1280, 960}, {{1280, 960, 32, 60}, {1024, 768, 32, 60}, {640, 480, 32, 60}, {1280, 720, 32, 60}}}});
    // Sets the null backend's display list back to empty when the test ends, pass or fail.
    const OnScopeExit oneDisplay([] { SetNullDisplays({}); });
    EngineSession session("config width=320 height=240 shown=1 kind=1 title=\"t\" sound=0\nint $1000[4] = -1\n"
                          ":SYSTEM_START\n" + std::string(R"(
SetWindow window=0 fullscreen=1
GetWindowInfo window=0 fullscreen=0 out=$1000[0]
SetWindow window=1 title="sub" width=300 height=200
GetWindowInfo window=1 width=0 out=$1000[1]
Wait frames=1
SetWindow window=0 fullscreen=0
GetWindowInfo window=0 fullscreen=0 out=$1000[2]
Wait frames=100
)"));
    ASSERT_EQ(session.Start(), 0);
    // One frame runs up to the first wait, so the checks below see the full-screen state; the next
    // two frames reach the switch back.
    session.RunFrames(1);
    const WindowHandle main = gWindows[0]->window.load();
    NullWindowState state;
    ASSERT_TRUE(GetNullWindowState(main, &state));
    EXPECT_TRUE(state.fullScreen);
    EXPECT_EQ(state.fullScreenMode.width, 640) << "the smallest mode of the screen's aspect";
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_EQ(GetElementInt(1000, 1), 128) << "a sub window made in full screen gets 128 x 128";
    // The game fills the mode's full height: 240 scales to 480 and 320 to 640.
    EXPECT_EQ(gScreenGeometry.displayWidth, 640);
    EXPECT_EQ(gScreenGeometry.outputWidth, 640);
    EXPECT_EQ(gScreenGeometry.outputHeight, 480);
    EXPECT_EQ(gScreenGeometry.fitMode, kFitFullHeight);
    EXPECT_FALSE(GetPlatformWindowStyle(main).bordered);

    session.RunFrames(2);
    ASSERT_TRUE(GetNullWindowState(main, &state));
    EXPECT_FALSE(state.fullScreen);
    EXPECT_EQ(GetElementInt(1000, 2), 0);
    // Back in a window, the output, the display and the client area return to the game's own 320 ×
    // 240, and the border comes back.
    EXPECT_EQ(gScreenGeometry.outputWidth, 320);
    EXPECT_EQ(gScreenGeometry.displayHeight, 240);
    EXPECT_TRUE(GetPlatformWindowStyle(main).bordered);
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(main, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    EXPECT_FALSE(session.QuitRequested());
}

TEST(WindowCommandsRun, RefusedModeFallsBackToTheDesktopsOwnMode) {
    // With the display's third field set, full screen keeps the monitor at its own mode, shown as
    // a mode width of 0. The geometry then takes the desktop's 1280 × 960.
    SetNullDisplays({{{0, 0, 1280, 960}, {{1280, 960, 32, 60}, {640, 480, 32, 60}}, true}});
    const OnScopeExit oneDisplay([] { SetNullDisplays({}); });
    EngineSession session(kShownFramedConfig + ":SYSTEM_START\nSetWindow window=0 fullscreen=1\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    NullWindowState state;
    ASSERT_TRUE(GetNullWindowState(gWindows[0]->window.load(), &state));
    EXPECT_TRUE(state.fullScreen);
    EXPECT_EQ(state.fullScreenMode.width, 0) << "the monitor keeps its own mode";
    EXPECT_EQ(int(gScreenGeometry.mode.FullScreen()), 1);
    EXPECT_EQ(gScreenGeometry.displayWidth, 1280);
    EXPECT_EQ(gScreenGeometry.outputWidth, 1280);
    EXPECT_EQ(gScreenGeometry.outputHeight, 960);
    EXPECT_FALSE(session.QuitRequested());
}

TEST(WindowCommandsRun, UserResizeKeepsTheAspectAndMaximisedModeRestoresSizes) {
    EngineSession session("config width=320 height=240 shown=1 kind=1 frame=1 title=\"t\" sound=0\n"
                          ":SYSTEM_START\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    const WindowHandle main = gWindows[0]->window.load();
    NullWindowState state;
    ASSERT_TRUE(GetNullWindowState(main, &state));
    // The limits keep the 4:3 aspect. The smallest is a quarter of 320 × 240, and the largest,
    // 1440 × 1080, matches the widest 4:3 size at a 1080 height.
    EXPECT_EQ(state.minWidth, 80);
    EXPECT_EQ(state.minHeight, 60);
    EXPECT_EQ(state.maxWidth, 1440);
    EXPECT_EQ(state.maxHeight, 1080);

    // An 800 × 480 resize keeps its height and takes the width the aspect allows: 480 × 4 / 3 =
    // 640.
    InjectHostEvent({HostEvent::kResized, main, 800, 480});
    Pump();
    Pump();
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(main, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(gScreenGeometry.outputWidth, 640);
    EXPECT_EQ(gScreenGeometry.displayHeight, 480);

    InjectHostEvent({HostEvent::kMaximized, main});
    // While maximised, the display takes the whole 1920 × 1000 client area and the picture keeps
    // its aspect inside it: 1000 × 4 / 3 = 1333.33, kept as 1333.
    InjectHostEvent({HostEvent::kResized, main, 1920, 1000});
    Pump();
    EXPECT_EQ(int(gScreenGeometry.mode.Maximised()), 1);
    EXPECT_EQ(gScreenGeometry.displayWidth, 1920);
    EXPECT_EQ(gScreenGeometry.outputWidth, 1333);
    EXPECT_EQ(gScreenGeometry.outputHeight, 1000);

    // Restoring brings back the 640 × 480 the window had before the maximise, not the game's own
    // size.
    InjectHostEvent({HostEvent::kRestored, main});
    Pump();
    Pump();
    EXPECT_EQ(int(gScreenGeometry.mode.Maximised()), 0);
    EXPECT_EQ(gScreenGeometry.outputWidth, 640);
    EXPECT_EQ(gScreenGeometry.displayHeight, 480);
}

// Leaving the maximised mode puts the window back where it stood before the
// maximise, except when full screen ends it: the window then comes back
// centred on the work area.
TEST(WindowCommandsRun, MaximisedModeLeftDirectlyOrThroughFullScreen) {
    struct Case {
        const char* what;
        const char* leave;
        int x, y;
    };
    // The direct case must come back at the 50, 60 it was put at. The full-screen case is centred
    // on the 1920 × 1080 work area, at 800, 420 for the 320 × 240 window.
    const Case cases[] = {
        {"left directly", "SetWindow window=0 maximized=0", 50, 60},
        {"left through full screen", "SetWindow window=0 fullscreen=1\nWait frames=2\nSetWindow window=0 fullscreen=0",
         1920 / 2 - 320 / 2, 1080 / 2 - 240 / 2},
    };
    for (const Case& c : cases) {
        EngineSession session(kShownFramedConfig + ":SYSTEM_START\nSetWindow window=0 x=50 y=60\nWait frames=2\n" +
                              "SetWindow window=0 maximized=1\nWait frames=2\n" + c.leave + "\nWait frames=100\n");
        ASSERT_EQ(session.Start(), 0);
        // Each frame is followed by a pump, so the host events caused by the engine's own window
        // changes reach the window procedures before the next frame.
        for (int i = 0; i < 12; ++i) {
            session.RunFrames(1);
            Pump();
        }
        EXPECT_FALSE(session.QuitRequested()) << gErrorDialogBuffer;
        EXPECT_EQ(int(gScreenGeometry.mode.Maximised()), 0) << c.what;
        int x = -1, y = -1;
        ASSERT_TRUE(GetPlatformWindowFramePosition(gWindows[0]->window.load(), &x, &y));
        EXPECT_EQ(x, c.x) << c.what;
        EXPECT_EQ(y, c.y) << c.what;
    }
}

// The desktop maximises the window by itself (its frame button) and restores
// it, telling of the restore before it tells the place it gave the window back.
// Leaving the maximised mode changes the window's size limits (the framed
// window) or whether it may be sized (the frameless one, sized only while
// maximised), and SDL follows such a change with a move to the place it last
// heard of: still the maximised one. The window ends where it stood before the
// maximise all the same.
TEST(WindowCommandsRun, DesktopsRestoreToldBeforeItsPlaceBringsTheWindowBack) {
    struct Case {
        const char* what;
        std::string config;
    };
    const Case cases[] = {
        {"framed", kShownFramedConfig},
        {"frameless", "config width=320 height=240 shown=1 kind=0 title=\"t\" sound=0\n"},
    };
    for (const Case& c : cases) {
        EngineSession session(c.config + ":SYSTEM_START\nSetWindow window=0 x=50 y=60\nWait frames=100\n");
        ASSERT_EQ(session.Start(), 0);
        session.RunFrames(1);
        Pump();
        const WindowHandle main = gWindows[0]->window.load();
        // The frame extras are what the frame adds around the client area. Subtracting them from
        // the work area gives the client size the desktop hands a maximised window.
        int x = -1, y = -1, clientX = -1, clientY = -1, extraWidth = -1, extraHeight = -1;
        ASSERT_TRUE(GetPlatformWindowFramePosition(main, &x, &y));
        ASSERT_EQ(x, 50) << c.what;
        ASSERT_EQ(y, 60) << c.what;
        ASSERT_TRUE(GetPlatformWindowPosition(main, &clientX, &clientY));
        ASSERT_TRUE(GetPlatformWindowFrameExtra(main, &extraWidth, &extraHeight));

        // The maximise over the 1920 x 1080 work area: its state, place and size.
        InjectHostEvent({HostEvent::kMaximized, main});
        // The moved event gives the client's place as it would be with the frame at 0, 0, the work
        // area's top left corner.
        InjectHostEvent({HostEvent::kMoved, main, clientX - x, clientY - y});
        InjectHostEvent({HostEvent::kResized, main, 1920 - extraWidth, 1080 - extraHeight});
        Pump();
        session.RunFrames(1);
        ASSERT_EQ(int(gScreenGeometry.mode.Maximised()), 1) << c.what;
        ASSERT_EQ(gScreenGeometry.displayWidth, 1920 - extraWidth) << c.what;

        // The restore; the news of the place it gives back is late.
        InjectHostEvent({HostEvent::kRestored, main});
        // Four rounds of pumping and running a frame let the late news of the place arrive and be
        // handled before the frame position is checked against 50, 60.
        for (int i = 0; i < 4; ++i) {
            Pump();
            session.RunFrames(1);
        }
        EXPECT_FALSE(session.QuitRequested()) << gErrorDialogBuffer;
        EXPECT_EQ(int(gScreenGeometry.mode.Maximised()), 0) << c.what;
        EXPECT_EQ(gScreenGeometry.displayWidth, 320) << c.what;
        ASSERT_TRUE(GetPlatformWindowFramePosition(main, &x, &y));
        EXPECT_EQ(x, 50) << c.what;
        EXPECT_EQ(y, 60) << c.what;
    }
}

TEST(WindowCommandsRun, ScreenLayerDragLayerAndFlash) {
    // The drag layer's picture file is missing, yet the script goes on and the drag is enabled.
    // ":W0" makes window 1 share the main window's screen layer, and flash=3 leaves one flash
    // counted on the null window.
    EngineSession session(kShownFramedConfig + "int $1000 = -1\n:SYSTEM_START\n" + R"(
SetLayer path="knob" order=1 file="missing"
SetWindow window=1 title="s" screen=":W0" flash=3
SetWindow window=0 drag="knob"
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested()) << gErrorDialogBuffer;
    ASSERT_NE(gWindows[1]->screenLayer, nullptr);
    EXPECT_EQ(gWindows[1]->screenLayer, gWindows[0]->screenLayer);
    EXPECT_EQ(gDragLayer.enabled.load(), 1);
    NullWindowState state;
    ASSERT_TRUE(GetNullWindowState(gWindows[1]->window.load(), &state));
    EXPECT_EQ(state.flashes, 1);
}

}  // namespace
