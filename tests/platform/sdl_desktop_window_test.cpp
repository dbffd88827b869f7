// Real SDL windows on a virtual X display: full screen and back, size limits,
// title and position, a second window stacked and shaped through X11.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/window_system.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x11_windows.h"

namespace {

WindowHandle MakeWindow(int x, int y, int width, int height) {
    WindowCreateInfo info;
    info.title = "w";
    info.x = x;
    info.y = y;
    info.clientWidth = width;
    info.clientHeight = height;
    WindowHandle window = CreatePlatformWindow(info);
    ShowPlatformWindow(window);
    return window;
}

// Pumps until the window reports the client size (the X server answers in its
// own time); false when it never does.
bool PumpUntilClientSize(WindowHandle window, int width, int height) {
    for (int i = 0; i < 2000; ++i) {
        PumpWindowMessages();
        int w = 0, h = 0;
        if (GetPlatformWindowClientSize(window, &w, &h) && w == width && h == height) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool PumpUntilServerShows(int width, int height) {
    for (int i = 0; i < 2000; ++i) {
        PumpWindowMessages();
        if (ServerShowsTopLevelOfSize(width, height)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool PumpUntilServerShowsAt(int x, int y, int width, int height) {
    for (int i = 0; i < 2000; ++i) {
        PumpWindowMessages();
        if (ServerShowsTopLevelAt(x, y, width, height)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void FullScreenAndBack() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    ASSERT_GE(GetDisplayCount(), 1);
    DisplayBounds bounds;
    DisplayBounds none;
    EXPECT_FALSE(GetDisplayBounds(99, &none)) << "a monitor that is not there";
    ASSERT_TRUE(GetDisplayBounds(0, &bounds));
    EXPECT_FALSE(GetDisplayModes(0).empty());

    const WindowHandle window = MakeWindow(20, 30, 64, 48);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(PumpUntilClientSize(window, 64, 48));
    ASSERT_TRUE(PumpUntilServerShowsAt(20, 30, 64, 48)) << "the window is not where it was made";
    const std::vector<DisplayMode> modes = GetDisplayModes(0);
    const FullScreenResult result = EnterPlatformFullScreen(window, 0, &modes.front());
    EXPECT_NE(result, FullScreenResult::kFailed);
    EXPECT_TRUE(IsPlatformWindowFullScreen(window));
    // Xvfb runs no window manager to answer SDL's request: the window is
    // sized over the monitor all the same, and put back on the way out.
    EXPECT_TRUE(PumpUntilServerShows(modes.front().width, modes.front().height))
        << "the window does not fill the screen";

    LeavePlatformFullScreen(window);
    EXPECT_FALSE(IsPlatformWindowFullScreen(window));
    EXPECT_TRUE(PumpUntilServerShowsAt(20, 30, 64, 48)) << "the window did not get its place and size back";
    SetPlatformWindowClientSize(window, 64, 48);
    EXPECT_TRUE(PumpUntilClientSize(window, 64, 48));
    ShutdownWindowSystem();
}

void LimitsTitleAndPosition() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    const WindowHandle window = MakeWindow(10, 10, 200, 100);
    ASSERT_TRUE(PumpUntilClientSize(window, 200, 100));
    SetPlatformWindowSizeLimits(window, 100, 50, 300, 150);
    SetPlatformWindowClientSize(window, 600, 600);
    EXPECT_TRUE(PumpUntilClientSize(window, 300, 150)) << "held to the largest client of the game's aspect";

    SetPlatformWindowTitle(window, "\x83\x65\x83\x58\x83\x67");
    EXPECT_EQ(GetPlatformWindowTitle(window), "\x83\x65\x83\x58\x83\x67");
    SetPlatformWindowPosition(window, 33, 44);
    int x = 0, y = 0;
    ASSERT_TRUE(GetPlatformWindowPosition(window, &x, &y));
    EXPECT_EQ(x, 33);
    EXPECT_EQ(y, 44);
    ShutdownWindowSystem();
}

void SecondWindowStackedAndShaped() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    const WindowHandle main = MakeWindow(0, 0, 80, 60);
    const WindowHandle sub = MakeWindow(10, 10, 40, 30);
    ASSERT_TRUE(PumpUntilClientSize(sub, 40, 30));
    EXPECT_TRUE(RestackPlatformWindow(sub, WindowStacking::kBehind, main));
    EXPECT_TRUE(RestackPlatformWindow(sub, WindowStacking::kBottom, 0));
    EXPECT_FALSE(RestackPlatformWindow(sub, WindowStacking::kBehind, sub)) << "not behind itself";
    EXPECT_TRUE(SetPlatformWindowShape(main, {{0, 0, 40, 30}, {40, 30, 80, 60}}));
    EXPECT_TRUE(SetPlatformWindowShape(main, {})) << "nothing visible, the window stays";
    EXPECT_TRUE(PlatformWindowExists(main));
    EXPECT_EQ(AdoptForeignWindow(0x7FFFFFF0u, nullptr, nullptr), 0u) << "no such window on the display";
    ShutdownWindowSystem();
}

TEST(SdlDesktopWindow, FullScreenAndBack) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.FullScreenAndBack", "QORVEL_SDL_DESKTOP_CHILD")) FullScreenAndBack();
}

TEST(SdlDesktopWindow, LimitsTitleAndPosition) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.LimitsTitleAndPosition", "QORVEL_SDL_DESKTOP_CHILD"))
        LimitsTitleAndPosition();
}

TEST(SdlDesktopWindow, SecondWindowStackedAndShaped) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.SecondWindowStackedAndShaped", "QORVEL_SDL_DESKTOP_CHILD"))
        SecondWindowStackedAndShaped();
}

}  // namespace
