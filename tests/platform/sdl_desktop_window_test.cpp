// Real SDL windows on a virtual X display: full screen and back, size limits,
// title and position, a second window stacked and shaped through X11; places
// by the frame and maximising from the frame, also under a window manager; the
// engine's own minimise, maximise and restore as the window manager does them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window_system.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x11_windows.h"

namespace {

WindowHandle MakeWindow(int x, int y, int width, int height, bool maximizeBox = false) {
    WindowCreateInfo info;
    info.title = "w";
    info.x = x;
    info.y = y;
    info.clientWidth = width;
    info.clientHeight = height;
    info.style.maximizeBox = maximizeBox;
    WindowHandle window = CreatePlatformWindow(info);
    ShowPlatformWindow(window);
    return window;
}

// The longest a test waits for the X server or the window manager to answer:
// far beyond the seconds a window manager takes on a loaded two-core machine;
// only an answer that never comes reaches it.
constexpr std::chrono::seconds kDesktopAnswerLimit{30};

// The client size the window reports, as "WxH", for a failure's message.
std::string ClientSizeOf(WindowHandle window) {
    int w = 0, h = 0;
    if (!GetPlatformWindowClientSize(window, &w, &h)) return "none";
    return std::to_string(w) + "x" + std::to_string(h);
}

// Pumps until the window reports the client size, which it takes from the
// server's answer; false when none comes. Bounded by time, not by a count of
// pumps: a window manager on a loaded machine answered after 2000 pumps.
bool PumpUntilClientSize(WindowHandle window, int width, int height) {
    const auto giveUp = std::chrono::steady_clock::now() + kDesktopAnswerLimit;
    while (std::chrono::steady_clock::now() < giveUp) {
        PumpWindowMessages();
        int w = 0, h = 0;
        if (GetPlatformWindowClientSize(window, &w, &h) && w == width && h == height) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Pumps until the X server shows the window titled "w" as `holds` wants it.
// Bounded by time, not by a count of reads: each read opens a connection to
// the server, which on a loaded machine can take long enough that a count
// outlasts the run's time limit and the failure is never reported.
template <class Holds>
bool PumpUntilServerWindow(ServerWindowState* state, Holds holds) {
    const auto giveUp = std::chrono::steady_clock::now() + kDesktopAnswerLimit;
    while (std::chrono::steady_clock::now() < giveUp) {
        PumpWindowMessages();
        if (ReadServerWindow("w", state) && holds(*state)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Waits, without pumping the engine's messages, until the X server shows the
// window titled "w" as `holds` wants it: what the desktop does while the game
// is busy, heard by the engine only later.
template <class Holds>
bool WaitForServerWindow(ServerWindowState* state, Holds holds) {
    const auto giveUp = std::chrono::steady_clock::now() + kDesktopAnswerLimit;
    while (std::chrono::steady_clock::now() < giveUp) {
        if (ReadServerWindow("w", state) && holds(*state)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// A window is put and read by its frame's corner: under a window manager the
// client lies inside the frame (below the title bar), on the bare server the
// two corners are one. The full-screen round trip brings the frame back there.
void FramePlacesAndFullScreenBack() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    const bool managed = VirtualDisplayHasWindowManager();
    const WindowHandle window = MakeWindow(40, 50, 64, 48);
    ServerWindowState s;
    auto framedAt = [&](int x, int y) {
        return [=](const ServerWindowState& s) {
            return s.mapped && s.hasFrameExtents == managed && s.FrameX() == x && s.FrameY() == y &&
                   s.clientWidth == 64 && s.clientHeight == 48;
        };
    };
    ASSERT_TRUE(PumpUntilServerWindow(&s, framedAt(40, 50))) << "made with its frame at 40,50; frame at "
                                                             << s.FrameX() << "," << s.FrameY();
    EXPECT_EQ(s.frameTop > 0, managed) << "a title bar exists exactly under the window manager";
    SetPlatformWindowFramePosition(window, 0, 0);
    ASSERT_TRUE(PumpUntilServerWindow(&s, framedAt(0, 0))) << "frame at " << s.FrameX() << "," << s.FrameY();
    int x = -1, y = -1;
    ASSERT_TRUE(PumpUntilServerWindow(&s, [&](const ServerWindowState& s) {
        return GetPlatformWindowFramePosition(window, &x, &y) && x == 0 && y == 0 &&
               GetPlatformWindowPosition(window, &x, &y) && x == s.clientX && y == s.clientY;
    })) << "read back: client " << x << "," << y;
    EXPECT_EQ(y, s.frameTop) << "the client lies below the title bar";

    SetPlatformWindowFramePosition(window, 50, 60);
    ASSERT_TRUE(PumpUntilServerWindow(&s, framedAt(50, 60)));
    const std::vector<DisplayMode> modes = GetDisplayModes(0);
    ASSERT_FALSE(modes.empty());
    ASSERT_NE(EnterPlatformFullScreen(window, 0, &modes.front()), FullScreenResult::kFailed);
    ASSERT_TRUE(PumpUntilServerWindow(&s, [&](const ServerWindowState& s) {
        return s.mapped && s.clientX == 0 && s.clientY == 0 && s.clientWidth == modes.front().width;
    })) << "full screen does not cover the monitor";
    ASSERT_TRUE(GetPlatformWindowPosition(window, &x, &y));
    EXPECT_EQ(x, 0) << "the place read in full screen is where the window is";
    EXPECT_EQ(y, 0);
    LeavePlatformFullScreen(window);
    EXPECT_TRUE(PumpUntilServerWindow(&s, framedAt(50, 60)))
        << "back at " << s.FrameX() << "," << s.FrameY() << " " << s.clientWidth << "x" << s.clientHeight;
    ShutdownWindowSystem();
}

// A window the user cannot drag to a size is still offered maximising by the
// window manager when its frame has a maximise box, and only then.
void MaximiseBoxWithoutSizingFrame() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    WindowCreateInfo info;
    info.title = "w";
    info.clientWidth = 64;
    info.clientHeight = 48;
    info.style.maximizeBox = true;
    const WindowHandle window = CreatePlatformWindow(info);
    SetPlatformWindowSizeLimits(window, 16, 12, 640, 480);
    ShowPlatformWindow(window);
    ServerWindowState s;
    EXPECT_TRUE(PumpUntilServerWindow(&s, [](const ServerWindowState& s) { return s.mapped && s.maximizeOffered; }))
        << "maximising is not offered";
    WindowStyle style = GetPlatformWindowStyle(window);
    style.maximizeBox = false;
    SetPlatformWindowStyle(window, style);
    EXPECT_TRUE(PumpUntilServerWindow(&s, [](const ServerWindowState& s) { return s.mapped && !s.maximizeOffered; }))
        << "maximising is offered without a maximise box";
    ShutdownWindowSystem();
}

// The frame's place in the normal state is read from the desktop as it placed
// the window, and while the desktop holds the window maximised it stays the
// place of before: the way back from a maximise the desktop began itself.
void NormalPlaceThroughTheDesktopsMaximise() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    const WindowHandle window = MakeWindow(40, 50, 64, 48, /*maximizeBox=*/true);
    ServerWindowState s;
    int x = -1, y = -1;
    auto normalAt = [&](int wantX, int wantY) {
        return [&, wantX, wantY](const ServerWindowState& s) {
            return s.mapped && !s.maximized && s.FrameX() == wantX && s.FrameY() == wantY &&
                   GetPlatformWindowNormalFramePosition(window, &x, &y) && x == wantX && y == wantY;
        };
    };
    ASSERT_TRUE(PumpUntilServerWindow(&s, normalAt(40, 50))) << "normal place " << x << "," << y;
    SetPlatformWindowFramePosition(window, 50, 60);
    ASSERT_TRUE(PumpUntilServerWindow(&s, normalAt(50, 60))) << "normal place " << x << "," << y;

    ASSERT_TRUE(AskWindowManagerToMaximize("w", true));
    int clientX = -1, clientY = -1;
    ASSERT_TRUE(PumpUntilServerWindow(&s, [&](const ServerWindowState& s) {
        return s.mapped && s.maximized && IsPlatformWindowMaximized(window) &&
               GetPlatformWindowPosition(window, &clientX, &clientY) && clientX == s.clientX && clientY == s.clientY;
    })) << "the window was not maximised";
    ASSERT_TRUE(GetPlatformWindowNormalFramePosition(window, &x, &y));
    EXPECT_EQ(x, 50) << "the place of before the maximise";
    EXPECT_EQ(y, 60);

    ASSERT_TRUE(AskWindowManagerToMaximize("w", false));
    EXPECT_TRUE(PumpUntilServerWindow(&s, normalAt(50, 60)))
        << "restored to frame " << s.FrameX() << "," << s.FrameY() << ", normal place " << x << "," << y;
    ShutdownWindowSystem();
}

// How often the engine heard that the desktop minimised its window (the
// news comes as WM_SIZE of the minimised kind). Window thread only.
int gMinimisedNews = 0;
// The kind of the last size it heard (minimised, maximised or restored).
uintptr_t gLastSizeKind = kSizeRestored;

intptr_t MinimiseCountingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == WM_SIZE && wParam == kSizeMinimized) ++gMinimisedNews;
    if (message == WM_SIZE) gLastSizeKind = wParam;
    return DefaultWindowProc(window, message, wParam, lParam);
}

// The engine's own minimise, maximise and restore reach the window manager as
// those very requests: each leaves the state that only it gives in the X
// server (WM_STATE, _NET_WM_STATE, the client's place and size), so a backend
// table that wires a request to another function's entry shows here. Each
// state is waited for until the engine has the desktop's news of it too: a
// request made before SDL heard of the state before it is one SDL may drop.
void MinimiseMaximiseAndRestoreThroughTheDesktop() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    gMinimisedNews = 0;
    gLastSizeKind = kSizeRestored;
    WindowCreateInfo info;
    info.title = "w";
    info.x = 40;
    info.y = 50;
    info.clientWidth = 64;
    info.clientHeight = 48;
    info.style.maximizeBox = true;  // a window that may change its size: one the desktop maximises
    info.proc = MinimiseCountingProc;
    const WindowHandle window = CreatePlatformWindow(info);
    ShowPlatformWindow(window);
    int workX = 0, workY = 0, workWidth = 0, workHeight = 0;
    ASSERT_TRUE(GetDesktopWorkArea(&workX, &workY, &workWidth, &workHeight));
    ServerWindowState s;
    int x = 0, y = 0, width = 0, height = 0;
    auto engineHas = [&](const ServerWindowState& s) {
        return GetPlatformWindowPosition(window, &x, &y) && x == s.clientX && y == s.clientY &&
               GetPlatformWindowClientSize(window, &width, &height) && width == s.clientWidth &&
               height == s.clientHeight;
    };
    auto normalAt4050 = [&](const ServerWindowState& s) {
        return s.mapped && s.wmState == 1 && !s.maximized && s.FrameX() == 40 && s.FrameY() == 50 &&
               s.clientWidth == 64 && s.clientHeight == 48 && engineHas(s) && !IsPlatformWindowMinimized(window);
    };
    auto describe = [&] {
        return "state " + std::to_string(s.wmState) + (s.mapped ? " mapped" : " unmapped") +
               (s.maximized ? " maximised" : "") + ", frame at " + std::to_string(s.FrameX()) + "," +
               std::to_string(s.FrameY()) + ", client " + std::to_string(s.clientWidth) + "x" +
               std::to_string(s.clientHeight) + "; the engine has the client at " + std::to_string(x) + "," +
               std::to_string(y) + " " + std::to_string(width) + "x" + std::to_string(height);
    };
    ASSERT_TRUE(PumpUntilServerWindow(&s, normalAt4050)) << describe();

    // Twice: a restore leaves the window ready to be maximised again.
    for (int round = 1; round <= 2; ++round) {
        MaximizePlatformWindow(window);
        ASSERT_TRUE(PumpUntilServerWindow(&s, [&](const ServerWindowState& s) {
            return s.mapped && s.wmState == 1 && s.maximized &&
                   s.frameLeft + s.clientWidth + s.frameRight == workWidth && s.clientHeight > 48 && engineHas(s);
        })) << "maximise " << round << " did not fill the work area's width " << workWidth << ": " << describe();
        RestorePlatformWindow(window);
        ASSERT_TRUE(PumpUntilServerWindow(&s, normalAt4050)) << "restore " << round << ": " << describe();
        EXPECT_FALSE(IsPlatformWindowMaximized(window)) << round;
    }

    MinimizePlatformWindow(window);
    ASSERT_TRUE(PumpUntilServerWindow(&s, [&](const ServerWindowState& s) {
        return !s.mapped && s.wmState == 3 && !s.maximized && gMinimisedNews == 1;
    })) << "not minimised: " << describe() << ", news of it " << gMinimisedNews;
    EXPECT_TRUE(IsPlatformWindowMinimized(window));
    RestorePlatformWindow(window);
    ASSERT_TRUE(PumpUntilServerWindow(&s, normalAt4050)) << "not restored from the minimise: " << describe();

    // A minimise restored at once (a script minimising and restoring in quick
    // succession), in each order the desktop may take the two requests in,
    // made on purpose. Either way the window ends shown and restored with the
    // engine's record the server's, and the last size the procedure heard is
    // of the restored kind: the game never believes it minimised when it is
    // not, nor the other way round.
    auto settledNormal = [&](const ServerWindowState& s) {
        return normalAt4050(s) && !PlatformWindowRequestsPending(window) && gLastSizeKind == kSizeRestored;
    };
    // The restore asked before the desktop took the minimise (the desktop
    // held still meanwhile): the window still shows, so the restore asks
    // nothing of the desktop, which then minimises the window and leaves it
    // so until the engine, not pumped meanwhile, asks again.
    const bool held = HoldWindowManager(true);
    MinimizePlatformWindow(window);
    RestorePlatformWindow(window);
    HoldWindowManager(false);
    ASSERT_TRUE(held) << "the window manager cannot be held";
    ASSERT_TRUE(WaitForServerWindow(&s, [](const ServerWindowState& s) { return !s.mapped && s.wmState == 3; }))
        << "the desktop did not take the minimise: " << describe();
    EXPECT_TRUE(PumpUntilServerWindow(&s, settledNormal))
        << "not restored from a minimise the desktop took after the restore: " << describe()
        << ", news of minimises " << gMinimisedNews << ", the last size heard of kind " << gLastSizeKind;

    // The desktop minimised the window and showed it again before the engine
    // looked (a game busy between its frames): the engine reads the state as
    // the desktop holds it now, so it may never hear of the minimise, and
    // need not; it must not be left minimised in its record.
    MinimizePlatformWindow(window);
    ASSERT_TRUE(WaitForServerWindow(&s, [](const ServerWindowState& s) { return !s.mapped && s.wmState == 3; }))
        << "the desktop did not minimise the window: " << describe();
    RestorePlatformWindow(window);
    ASSERT_TRUE(WaitForServerWindow(&s, [](const ServerWindowState& s) { return s.mapped && s.wmState == 1; }))
        << "the desktop did not show the window again: " << describe();
    EXPECT_TRUE(PumpUntilServerWindow(&s, settledNormal))
        << "not restored from a minimise restored before the engine looked: " << describe()
        << ", news of minimises " << gMinimisedNews << ", the last size heard of kind " << gLastSizeKind;
    ShutdownWindowSystem();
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
    // The place is the frame's corner (the client's own on the bare server,
    // where no frame exists).
    ServerWindowState s;
    auto framedAt2030 = [](const ServerWindowState& s) {
        return s.mapped && s.FrameX() == 20 && s.FrameY() == 30 && s.clientWidth == 64 && s.clientHeight == 48;
    };
    ASSERT_TRUE(PumpUntilServerWindow(&s, framedAt2030)) << "the window is not where it was made";
    const std::vector<DisplayMode> modes = GetDisplayModes(0);
    const FullScreenResult result = EnterPlatformFullScreen(window, 0, &modes.front());
    EXPECT_NE(result, FullScreenResult::kFailed);
    EXPECT_TRUE(IsPlatformWindowFullScreen(window));
    // Where no window manager answers SDL's request (the bare server) the
    // window is sized over the monitor all the same, and put back on the way out.
    EXPECT_TRUE(PumpUntilServerWindow(&s, [&](const ServerWindowState& s) {
        return s.mapped && s.clientX == 0 && s.clientY == 0 && s.clientWidth == modes.front().width &&
               s.clientHeight == modes.front().height;
    })) << "the window does not fill the screen";

    LeavePlatformFullScreen(window);
    EXPECT_FALSE(IsPlatformWindowFullScreen(window));
    EXPECT_TRUE(PumpUntilServerWindow(&s, framedAt2030)) << "the window did not get its place and size back";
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
    EXPECT_TRUE(PumpUntilClientSize(window, 300, 150))
        << "held to the largest client of the game's aspect; the window reports " << ClientSizeOf(window);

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

TEST(SdlDesktopWindow, FullScreenAndBackUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.FullScreenAndBackUnderAWindowManager", "QORVEL_SDL_DESKTOP_CHILD",
                                VirtualDesktop::kWindowManager))
        FullScreenAndBack();
}

TEST(SdlDesktopWindow, FramePlacesAndFullScreenBackOnTheBareServer) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.FramePlacesAndFullScreenBackOnTheBareServer",
                                "QORVEL_SDL_DESKTOP_CHILD"))
        FramePlacesAndFullScreenBack();
}

TEST(SdlDesktopWindow, FramePlacesAndFullScreenBackUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.FramePlacesAndFullScreenBackUnderAWindowManager",
                                "QORVEL_SDL_DESKTOP_CHILD", VirtualDesktop::kWindowManager))
        FramePlacesAndFullScreenBack();
}

// Only a window manager maximises a window by itself.
TEST(SdlDesktopWindow, NormalPlaceThroughTheDesktopsMaximiseUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.NormalPlaceThroughTheDesktopsMaximiseUnderAWindowManager",
                                "QORVEL_SDL_DESKTOP_CHILD", VirtualDesktop::kWindowManager))
        NormalPlaceThroughTheDesktopsMaximise();
}

// Only a window manager minimises, maximises and restores.
TEST(SdlDesktopWindow, MinimiseMaximiseAndRestoreUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.MinimiseMaximiseAndRestoreUnderAWindowManager",
                                "QORVEL_SDL_DESKTOP_CHILD", VirtualDesktop::kWindowManager))
        MinimiseMaximiseAndRestoreThroughTheDesktop();
}

// Only a window manager offers maximising: the bare server has no frame to offer it on.
TEST(SdlDesktopWindow, MaximiseBoxWithoutSizingFrameUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.MaximiseBoxWithoutSizingFrameUnderAWindowManager",
                                "QORVEL_SDL_DESKTOP_CHILD", VirtualDesktop::kWindowManager))
        MaximiseBoxWithoutSizingFrame();
}

TEST(SdlDesktopWindow, LimitsTitleAndPosition) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.LimitsTitleAndPosition", "QORVEL_SDL_DESKTOP_CHILD"))
        LimitsTitleAndPosition();
}

TEST(SdlDesktopWindow, SecondWindowStackedAndShaped) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.SecondWindowStackedAndShaped", "QORVEL_SDL_DESKTOP_CHILD"))
        SecondWindowStackedAndShaped();
}

TEST(SdlDesktopWindow, LimitsTitleAndPositionUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.LimitsTitleAndPositionUnderAWindowManager",
                                "QORVEL_SDL_DESKTOP_CHILD", VirtualDesktop::kWindowManager))
        LimitsTitleAndPosition();
}

TEST(SdlDesktopWindow, SecondWindowStackedAndShapedUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("SdlDesktopWindow.SecondWindowStackedAndShapedUnderAWindowManager",
                                "QORVEL_SDL_DESKTOP_CHILD", VirtualDesktop::kWindowManager))
        SecondWindowStackedAndShaped();
}

}  // namespace
