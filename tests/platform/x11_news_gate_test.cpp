// The gate that lets a waiting game skip reading SDL's X connection: it may
// say "nothing new" only when nothing can be there. Each of its ways to know
// that news may wait is tested alone, from a quiet connection, with the other
// ways shown to say nothing:
// - events Xlib has read already: something read the connection without a
//   request of its own (a look into the queue), so the socket is empty again
//   and no request went out, but the events wait in Xlib's queue;
// - requests sent since the last read: a request still in Xlib's buffer has
//   reached neither the server nor the socket, and the news it causes comes
//   only once a read sends it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/window_system.h"
#include "platform/window_x11.h"
#include "tests/support/virtual_display.h"

namespace {

struct SdlConnection {
    Display* display = nullptr;
    Window window = 0;
};

SdlConnection FindSdlConnection() {
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
            return {info.info.x11.display, info.info.x11.window};
    }
    return {};
}

bool SocketHasData(Display* display, int waitMs) {
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    return poll(&connection, 1, waitMs) > 0;
}

// Pumps until the gate says the connection holds nothing (bounded by time:
// the window's start brings news for a while).
bool PumpUntilQuiet() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp) {
        PumpWindowMessages();
        if (!X11ConnectionMayHaveNews()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void GateChecks() {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kSdl));
    WindowCreateInfo info;
    info.title = "news-gate";
    info.clientWidth = 64;
    info.clientHeight = 48;
    const WindowHandle handle = CreatePlatformWindow(info);
    ASSERT_NE(handle, 0u);
    ShowPlatformWindow(handle);
    const SdlConnection sdl = FindSdlConnection();
    ASSERT_NE(sdl.display, nullptr);
    Display* other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    // Asked for now, on both connections: a look-up is a request and a reply.
    const Atom mark = XInternAtom(sdl.display, "QORVEL_NEWS_GATE_MARK", False);
    ASSERT_EQ(XInternAtom(other, "QORVEL_NEWS_GATE_MARK", False), mark);
    const long value = 1;
    ASSERT_TRUE(PumpUntilQuiet()) << "the new window's news never ended";

    {
        SCOPED_TRACE("events Xlib has read already");
        // Another program changes a property of the window: SDL hears of every
        // property change of its windows.
        XChangeProperty(other, sdl.window, mark, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        XSync(other, False);
        ASSERT_TRUE(SocketHasData(sdl.display, 10000)) << "the property's news never came";
        const unsigned long requests = XNextRequest(sdl.display);
        ASSERT_GE(XEventsQueued(sdl.display, QueuedAfterReading), 1);
        ASSERT_EQ(XNextRequest(sdl.display), requests) << "the read sent a request";
        ASSERT_FALSE(SocketHasData(sdl.display, 0)) << "the socket still holds news";
        EXPECT_TRUE(X11ConnectionMayHaveNews()) << "an event waits in Xlib's queue";
        ASSERT_TRUE(PumpUntilQuiet());
    }
    {
        SCOPED_TRACE("requests sent since the last read");
        XChangeProperty(sdl.display, sdl.window, mark, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&value), 1);
        ASSERT_EQ(XEventsQueued(sdl.display, QueuedAlready), 0);
        ASSERT_FALSE(SocketHasData(sdl.display, 100)) << "the request went out before the read";
        EXPECT_TRUE(X11ConnectionMayHaveNews()) << "a request waits in Xlib's buffer";
        // Once read, its news comes and is taken.
        ASSERT_TRUE(PumpUntilQuiet());
    }
    XCloseDisplay(other);
    DestroyPlatformWindow(handle);
    ShutdownWindowSystem();
}

TEST(X11NewsGate, EachWayNewsMayWaitIsSeenAlone) {
    if (RunTestOnVirtualDisplay("X11NewsGate.EachWayNewsMayWaitIsSeenAlone", "QORVEL_NEWS_GATE_CHILD")) GateChecks();
}

}  // namespace
