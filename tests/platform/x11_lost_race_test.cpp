// X errors that only say a request lost a race with the window manager pass
// without ending the game: SDL gives the keyboard to a window it has just seen
// mapped, and the desktop may unmap it (minimise, hide) before the request
// arrives. Every other refused request still ends the game (the error of a
// window destroyed by another program is played end to end in
// tests/e2e/process_exit_test.cpp).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/display_loss.h"
#include "platform/window_system.h"
#include "platform/window_x11.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x11_windows.h"

namespace {

TEST(X11LostRace, OnlyAFocusRefusedForAWindowNotShownPasses) {
    struct Case {
        int error, request;
        bool passes;
    };
    const Case cases[] = {
        {BadMatch, X_SetInputFocus, true},
        // The focus asked for a window that no longer exists: the window was
        // destroyed, which ends the game.
        {BadWindow, X_SetInputFocus, false},
        {BadValue, X_SetInputFocus, false},
        // The same error of any other request is a fault of the request.
        {BadMatch, X_ConfigureWindow, false},
        {BadMatch, X_ChangeWindowAttributes, false},
        {BadWindow, X_MapWindow, false},
        {BadMatch, 140, false},  // an extension's request
    };
    for (const Case& c : cases)
        EXPECT_EQ(X11ErrorIsALostRace(c.error, c.request), c.passes) << "error " << c.error << ", request " << c.request;
}

Display* SdlDisplay() {
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
    }
    return nullptr;
}

// The errors that reach the engine's handler, counted on their way to it.
XErrorHandler gEngineHandler = nullptr;
int gErrorsSeen = 0;
int gLastError = 0, gLastRequest = 0;
int CountThenHandOn(Display* display, XErrorEvent* event) {
    ++gErrorsSeen;
    gLastError = event->error_code;
    gLastRequest = event->request_code;
    return gEngineHandler(display, event);
}

// Asks the keyboard for `native` on the engine's own connection, as SDL does,
// and waits for the server's answer; the error, if any, goes through the
// engine's handler.
void AskFocusOnTheEnginesConnection(Display* display, unsigned long native) {
    gErrorsSeen = 0;
    gEngineHandler = XSetErrorHandler(CountThenHandOn);
    XSetInputFocus(display, native, RevertToParent, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(gEngineHandler);
}

bool PumpUntil(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        PumpWindowMessages();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}

void FocusRaceChecks() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    WindowCreateInfo info;
    info.title = "lost-race";
    info.clientWidth = 64;
    info.clientHeight = 48;
    const WindowHandle window = CreatePlatformWindow(info);
    ASSERT_NE(window, 0u);
    Display* display = SdlDisplay();
    ASSERT_NE(display, nullptr);
    const unsigned long native = FindServerWindow(info.title);
    ASSERT_NE(native, 0u);

    auto focusRefusedAndGameRuns = [&](const char* when) {
        SCOPED_TRACE(when);
        AskFocusOnTheEnginesConnection(display, native);
        EXPECT_EQ(gErrorsSeen, 1) << "the server did not refuse the focus";
        EXPECT_EQ(gLastError, BadMatch);
        EXPECT_EQ(gLastRequest, X_SetInputFocus);
        PumpWindowMessages();
        EXPECT_FALSE(UnexpectedDisplayErrorSeen()) << "the refused focus ends the game";
        EXPECT_FALSE(DisplayConnectionLost());
    };
    focusRefusedAndGameRuns("a window never shown");
    // Shown, then unmapped as a desktop minimising or hiding it does.
    ShowPlatformWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return ServerWindowMapped(native); }));
    HidePlatformWindow(window);
    ASSERT_TRUE(PumpUntil([&] { return !ServerWindowMapped(native); }));
    focusRefusedAndGameRuns("a window hidden again");
    // The window still answers as before: shown again, it takes the keyboard.
    ShowPlatformWindow(window);
    EXPECT_TRUE(PumpUntil([&] { return ServerWindowMapped(native) && ServerFocusIsIn(native); }));
    EXPECT_FALSE(UnexpectedDisplayErrorSeen());

    DestroyPlatformWindow(window);
    ShutdownWindowSystem();
}

TEST(X11LostRace, AFocusAskedForAnUnmappedWindowLeavesTheGameRunning) {
    if (RunTestOnVirtualDisplay("X11LostRace.AFocusAskedForAnUnmappedWindowLeavesTheGameRunning",
                                "QORVEL_LOST_RACE_CHILD"))
        FocusRaceChecks();
}

}  // namespace
