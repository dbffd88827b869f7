// The window's menu bar around a full-screen game on the null backend: the bar
// moves to the bar window, which shows at the top edge while the cursor is
// there and takes clicks there; back in a window, the bar is above the picture
// again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/screen_geometry.h"
#include "core/window_records.h"
#include "engine/engine_windows.h"
#include "engine/input_sampling.h"
#include "platform/glyph_rasterizer.h"
#include "platform/host_input.h"
#include "platform/menu_painting.h"
#include "platform/menus.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"
#include "tests/support/menu_chooser_reset.h"

namespace {

// One frame as the main loop runs it: the window messages, the cursor, the frame.
void Frame(EngineSession& session, int count = 1) {
    for (int i = 0; i < count; ++i) {
        DispatchWaitingMessages();
        PollKeyboardAndMouse();
        session.RunFrames(1);
    }
}

TEST(MenuBarFullScreen, TheBarShowsAtTheTopEdgeAndTakesClicksThere) {
    ChooserReset reset;
    EngineSession session("config width=320 height=240 shown=1 kind=1 title=\"t\" sound=0\n:SYSTEM_START\n" R"(
SetMenuItem path="bar/" caption="Bar" order=1
SetMenuItem path="bar/game/" caption="Game" order=1
SetMenuItem path="bar/game/skip" caption="Skip" order=1 id=21
SetWindow window=0 menu="bar/"
SetWindow window=0 fullscreen=1
Wait frames=100000
)");
    ASSERT_EQ(session.Start(), 0);
    Frame(session, 2);
    const WindowHandle main = gWindows[0]->window.load();
    const WindowHandle bar = gMenuBarWindow.window;
    ASSERT_NE(bar, 0u);
    ASSERT_EQ(int(gScreenGeometry.mode.FullScreen()), 1);
    EXPECT_EQ(GetPlatformWindowMenu(main), 0u) << "a full-screen picture has no bar above it";
    EXPECT_NE(GetPlatformWindowMenu(bar), 0u);
    EXPECT_EQ(gMenuBarWindow.height, GetPlatformMenuBarHeight());
    InjectHostEvent({HostEvent::kFocusGained, main});

    // The cursor in the middle of the screen: no bar.
    Frame(session, 1);
    EXPECT_FALSE(IsPlatformWindowShown(bar));

    // At the top edge: the bar, as wide as the monitor, as high as a bar.
    SetHostCursorPosition(300, 3);
    Frame(session, 1);
    ASSERT_TRUE(IsPlatformWindowShown(bar));
    int x = -1, y = -1, w = 0, h = 0;
    GetPlatformWindowPosition(bar, &x, &y);
    GetPlatformWindowClientSize(bar, &w, &h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, gScreenGeometry.screenWidth);

    // A click on its first item opens that menu under it; the choice is the menu command.
    std::vector<ShownPopupMenu> shown;
    SetNullMenuChooser([&](const ShownPopupMenu& popup) {
        shown.push_back(popup);
        return 21u;
    });
    HostEvent click{HostEvent::kMouseDown, bar, 1};
    click.x = 4;
    click.y = 3;
    InjectHostEvent(click);
    Frame(session, 2);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].y, GetPlatformMenuBarHeight()) << "under the bar at the top of the screen";
    EXPECT_EQ(gWindowEvents.menuCommand.load(), 21);

    // The cursor leaves the edge: the bar goes.
    SetHostCursorPosition(300, 500);
    Frame(session, 1);
    EXPECT_FALSE(IsPlatformWindowShown(bar));
    EXPECT_FALSE(session.QuitRequested());
}

TEST(MenuBarFullScreen, BackInAWindowTheBarIsAboveThePictureAgain) {
    EngineSession session("config width=320 height=240 shown=1 kind=1 title=\"t\" sound=0\n:SYSTEM_START\n" R"(
SetMenuItem path="bar/" caption="Bar" order=1
SetMenuItem path="bar/help" caption="Help" order=1 id=41
SetWindow window=0 menu="bar/"
SetWindow window=0 fullscreen=1
Wait frames=2
SetWindow window=0 fullscreen=0
Wait frames=100000
)");
    ASSERT_EQ(session.Start(), 0);
    Frame(session, 5);
    const WindowHandle main = gWindows[0]->window.load();
    ASSERT_EQ(int(gScreenGeometry.mode.FullScreen()), 0);
    EXPECT_NE(GetPlatformWindowMenu(main), 0u);
    EXPECT_EQ(GetPlatformWindowMenu(gMenuBarWindow.window), 0u);
    EXPECT_EQ(GetPlatformWindowMenuHeight(main), GetPlatformMenuBarHeight());
    int w = 0, h = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(main, &w, &h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240) << "the picture keeps the game's size below the bar";
    EXPECT_FALSE(session.QuitRequested());
}

}  // namespace
