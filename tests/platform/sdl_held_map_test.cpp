// A window manager that holds the game's window back: it takes the request to
// map the window and carries it out late, or never (a desktop that keeps the
// window as a taskbar item, or one too busy to answer). Showing the window must
// return at once all the same, the game running on meanwhile; the window
// counts as shown to SDL and has the keyboard only once the server maps it.
// Nor may a change of the frame wait for a window just hidden to be shown.
// A desktop may also move its frame without a word to the window inside: the
// engine's record of the place follows the frame all the same.
// Each call that once waited for ever runs under a watchdog, so that it fails
// the test instead of hanging it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <utility>

#include "platform/window_system.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x11_windows.h"

namespace {

constexpr const char* kHeldTitle = "held-map";
// Far more than a show takes on a loaded machine; it only ends a show that
// waits for the desktop.
constexpr auto kShowBound = std::chrono::seconds(30);
// The bound of every wait for the server or the engine's record.
constexpr auto kNewsBound = std::chrono::seconds(20);

// Runs `call`; one that has not returned after kShowBound ends the process
// as failed, saying `what` (the thread that called cannot be taken back).
void WithinBound(const char* what, const std::function<void()>& call) {
    std::atomic<bool> returned{false};
    std::thread watchdog([&returned, what] {
        const auto end = std::chrono::steady_clock::now() + kShowBound;
        while (!returned.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (returned.load()) return;
        std::fprintf(stderr, "FAILED: %s did not return within %d s\n", what, static_cast<int>(kShowBound.count()));
        std::fflush(stderr);
        _exit(1);
    });
    call();
    returned = true;
    watchdog.join();
}

void ShowWithinBound(WindowHandle window) {
    WithinBound("the show, while the window manager held the map back", [&] { ShowPlatformWindow(window); });
}

// Pumps the window system until `done` holds, at least once; false after the bound.
bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kNewsBound;
    do {
        PumpWindowMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

// One show held back and then let through: the engine runs on while the
// window is held, its record saying what the server says (not mapped, no
// keyboard, not shown to SDL), and follows once the map comes.
void ShowHeldThenLetThrough(WindowHandle window, unsigned long native, const char* when) {
    SCOPED_TRACE(when);
    ShowWithinBound(window);
    ASSERT_TRUE(PumpUntil([&] { return MapHeld(native); })) << "the map request never reached the window manager";
    // The news of a hide just before may still be on its way.
    EXPECT_TRUE(PumpUntil([&] {
        return !SdlCountsWindowShown(kHeldTitle) && !PlatformWindowHasFocus(window) && !ServerFocusIsIn(native);
    })) << "shown to SDL: " << SdlCountsWindowShown(kHeldTitle)
        << ", the engine's record of the focus: " << PlatformWindowHasFocus(window)
        << ", the server's: " << ServerFocusIsIn(native);
    EXPECT_FALSE(ServerWindowMapped(native));
    EXPECT_TRUE(IsPlatformWindowShown(window));  // what the engine asked for

    LetHeldMapThrough(native);
    EXPECT_TRUE(PumpUntil([&] { return ServerWindowMapped(native) && SdlCountsWindowShown(kHeldTitle); }))
        << "mapped on the server: " << ServerWindowMapped(native)
        << ", shown to SDL: " << SdlCountsWindowShown(kHeldTitle);
    // The keyboard, which a shown window takes, once it can.
    EXPECT_TRUE(PumpUntil([&] { return PlatformWindowHasFocus(window) && ServerFocusIsIn(native); }))
        << "the engine's record of the focus: " << PlatformWindowHasFocus(window)
        << ", the server's: " << ServerFocusIsIn(native);
}

void RunHeldMapChecksInsideDisplay() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    ASSERT_TRUE(StartHoldingMaps()) << "the display's maps could not be taken";
    WindowCreateInfo info;
    info.title = kHeldTitle;
    info.x = 40;
    info.y = 30;
    info.clientWidth = 64;
    info.clientHeight = 48;
    const WindowHandle window = CreatePlatformWindow(info);
    ASSERT_NE(window, 0u);
    const unsigned long native = FindServerWindow(kHeldTitle);
    ASSERT_NE(native, 0u);

    ShowHeldThenLetThrough(window, native, "the first show");
    // Hidden (as after a box or the close key) and shown again: SDL may still
    // count it shown when the second show comes.
    HidePlatformWindow(window);
    ShowHeldThenLetThrough(window, native, "shown again at once after a hide");
    HidePlatformWindow(window);
    EXPECT_TRUE(PumpUntil([&] { return !ServerWindowMapped(native) && !SdlCountsWindowShown(kHeldTitle); }));
    ShowHeldThenLetThrough(window, native, "shown again after the hide was seen");

    DestroyPlatformWindow(window);
    StopHoldingMaps();
    ShutdownWindowSystem();
}

// The frame taken off or given back just after a hide, before the server's
// news of the hide has come: SDL, still counting the window shown, would wait
// for it to be mapped again.
void RunStyleAfterHideChecksInsideDisplay() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    WindowCreateInfo info;
    info.title = kHeldTitle;
    info.clientWidth = 64;
    info.clientHeight = 48;
    const WindowHandle window = CreatePlatformWindow(info);
    ASSERT_NE(window, 0u);
    const unsigned long native = FindServerWindow(kHeldTitle);
    ShowPlatformWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return ServerWindowMapped(native) && SdlCountsWindowShown(kHeldTitle); }));
    for (const bool bordered : {false, true}) {
        HidePlatformWindow(window);
        WindowStyle style = GetPlatformWindowStyle(window);
        style.bordered = bordered;
        WithinBound("a change of the frame just after a hide", [&] { SetPlatformWindowStyle(window, style); });
        EXPECT_EQ(GetPlatformWindowStyle(window).bordered, bordered);
        EXPECT_TRUE(PumpUntil([&] { return !ServerWindowMapped(native) && !SdlCountsWindowShown(kHeldTitle); }));
        ShowPlatformWindow(window);
        EXPECT_TRUE(PumpUntil([&] { return ServerWindowMapped(native) && SdlCountsWindowShown(kHeldTitle); }));
    }
    DestroyPlatformWindow(window);
    ShutdownWindowSystem();
}

// The window put into a frame of the test's own, shown, and the frame then
// moved with nothing told to the window (openbox ends its animation of a
// window coming back from the taskbar so, SDL then telling no move).
void RunQuietFrameMoveChecksInsideDisplay() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    WindowCreateInfo info;
    info.title = kHeldTitle;
    info.x = 40;
    info.y = 30;
    info.clientWidth = 64;
    info.clientHeight = 48;
    const WindowHandle window = CreatePlatformWindow(info);
    ASSERT_NE(window, 0u);
    const unsigned long native = FindServerWindow(kHeldTitle);
    ASSERT_NE(native, 0u);
    constexpr int kLeft = 4, kTop = 20;
    const unsigned long frame = FrameServerWindow(native, 100, 80, kLeft, kTop);
    ASSERT_NE(frame, 0u);
    ShowPlatformWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return ServerWindowMapped(native); }));
    int x = 0, y = 0, serverX = 0, serverY = 0;
    auto recordIsServers = [&] {
        GetPlatformWindowPosition(window, &x, &y);
        return ReadServerWindowPlace(native, &serverX, &serverY) && x == serverX && y == serverY;
    };
    EXPECT_TRUE(PumpUntil(recordIsServers)) << "shown in the frame: the record " << x << "," << y
                                            << ", the server " << serverX << "," << serverY;
    for (const auto& [frameX, frameY] : {std::pair{300, 250}, std::pair{20, 10}, std::pair{21, 10}}) {
        ASSERT_TRUE(MoveServerFrame(frame, frameX, frameY));
        EXPECT_TRUE(PumpUntil([&] { return recordIsServers() && x == frameX + kLeft && y == frameY + kTop; }))
            << "the frame moved to " << frameX << "," << frameY << ": the record " << x << "," << y
            << ", the server " << serverX << "," << serverY;
    }
    DestroyPlatformWindow(window);
    ReleaseServerFrames();
    ShutdownWindowSystem();
}

TEST(SdlHeldMap, RecordFollowsAFrameMovedWithoutAWord) {
    if (RunTestOnVirtualDisplay("SdlHeldMap.RecordFollowsAFrameMovedWithoutAWord", "QORVEL_SDL_HELD_MAP_CHILD"))
        RunQuietFrameMoveChecksInsideDisplay();
}

TEST(SdlHeldMap, FrameChangedJustAfterAHide) {
    if (RunTestOnVirtualDisplay("SdlHeldMap.FrameChangedJustAfterAHide", "QORVEL_SDL_HELD_MAP_CHILD"))
        RunStyleAfterHideChecksInsideDisplay();
}

TEST(SdlHeldMap, ShowReturnsWhileTheWindowManagerHoldsTheMapBack) {
    if (RunTestOnVirtualDisplay("SdlHeldMap.ShowReturnsWhileTheWindowManagerHoldsTheMapBack",
                                "QORVEL_SDL_HELD_MAP_CHILD"))
        RunHeldMapChecksInsideDisplay();
}

}  // namespace
