// The X connection behind SDL's windows: its loss is noted instead of ending
// the process inside Xlib (see platform/display_loss.h).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/display_loss.h"
#include "platform/window_x11.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <poll.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)
Display* gWatchedDisplay = nullptr;

// Xlib calls this first on a broken connection; the engine says what happened
// in its own words once it notices, so nothing is printed here.
int OnConnectionError(Display*) { return 0; }

// Called instead of Xlib's exit(). Returning marks the connection dead: every
// later call on it returns at once, so the window thread runs on to the
// engine's shutdown.
void OnConnectionLost(Display*, void*) { NoteDisplayConnectionLost(); }

// The connection SDL last read empty, and the number its next request was to
// have then.
Display* gReadDisplay = nullptr;
unsigned long gNextRequestWhenRead = 0;
#endif

}  // namespace

void X11WatchDisplayConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    if (!display || display == gWatchedDisplay) return;
    XSetIOErrorHandler(OnConnectionError);
    XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
    gWatchedDisplay = display;
#else
    (void)window;
#endif
}

bool X11ConnectionMayHaveNews() {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = gReadDisplay;
    if (!display || DisplayConnectionLost()) return true;
    if (XNextRequest(display) != gNextRequestWhenRead || XEventsQueued(display, QueuedAlready) > 0) return true;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    return poll(&connection, 1, 0) != 0;
#else
    return true;
#endif
}

void X11FollowConnection(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    if (info.info.x11.display != gReadDisplay) X11ForgetConnection();
    gReadDisplay = info.info.x11.display;
#else
    (void)window;
#endif
}

void X11NoteConnectionRead() {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (gReadDisplay) gNextRequestWhenRead = XNextRequest(gReadDisplay);
#endif
}

void X11ForgetConnection() {
#if defined(SDL_VIDEO_DRIVER_X11)
    gReadDisplay = nullptr;
    gNextRequestWhenRead = 0;
#endif
}
