// The X connection behind SDL's windows: its loss, and errors of requests
// nobody expected to fail, are noted instead of ending the process inside
// Xlib (see platform/display_loss.h).
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdio>
#include <cstring>

#include "platform/display_loss.h"
#include "platform/window_x11.h"
#include "platform/window_x11_native.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <poll.h>

namespace {

Display* gWatchedDisplay = nullptr;
// The handler that was in place before ours: errors on other connections (the
// dialog library's own) go on to it, so its traps keep working.
XErrorHandler gPreviousErrorHandler = nullptr;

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
// An X error nobody trapped: Xlib's default handler prints it and calls exit()
// while the engine's threads run (another program destroying the game's window
// is enough). Here it is described and noted, and the game ends in order.
// Requests the engine makes knowing they may fail are trapped around
// themselves and never get here. Only local tables are read: a handler may
// send nothing to the server.
int OnUnexpectedError(Display* display, XErrorEvent* event) {
    if (display != gWatchedDisplay && gPreviousErrorHandler) return gPreviousErrorHandler(display, event);
    if (X11ErrorIsALostRace(event->error_code, event->request_code)) return 0;
    char error[96] = "";
    XGetErrorText(display, event->error_code, error, sizeof error);
    // Core requests have names in Xlib's table; an extension's are numbered.
    char request[64] = "";
    if (event->request_code < 128) {
        char number[8];
        std::snprintf(number, sizeof number, "%d", event->request_code);
        XGetErrorDatabaseText(display, "XRequest", number, "", request, sizeof request);
    }
    char description[256];
    if (request[0])
        std::snprintf(description, sizeof description, "%s, request %s, resource 0x%lx", error, request,
                      event->resourceid);
    else
        std::snprintf(description, sizeof description, "%s, request %d.%d, resource 0x%lx", error,
                      event->request_code, event->minor_code, event->resourceid);
    NoteUnexpectedDisplayError(description);
    return 0;
}

}  // namespace

bool X11ErrorIsALostRace(int errorCode, int requestCode) {
    // The server refuses the keyboard for a window that is not viewable when
    // the request arrives; the focus stays where it was.
    return errorCode == BadMatch && requestCode == X_SetInputFocus;
}

bool X11NativeWindowGone(SDL_Window* window) {
    auto [display, native] = X11NativeOf(window);
    if (!display) return false;
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    XWindowAttributes attributes;
    const bool exists = XGetWindowAttributes(display, native, &attributes) != 0;
    return EndX11ErrorTrap(display, previous) != 0 || !exists;
}

void X11WatchDisplayConnection(SDL_Window* window) {
    Display* display = X11NativeOf(window).display;
    if (!display || display == gWatchedDisplay) return;
    XSetIOErrorHandler(OnConnectionError);
    XSetIOErrorExitHandler(display, OnConnectionLost, nullptr);
    // Taken over from whichever handler is in place (SDL's, which ends up in
    // Xlib's exit, or the dialog library's, which hands on to what it found).
    // Handlers set for a while afterwards and put back, SDL's own traps and
    // the engine's, keep working on top of it.
    const XErrorHandler previous = XSetErrorHandler(OnUnexpectedError);
    if (previous != OnUnexpectedError) gPreviousErrorHandler = previous;
    gWatchedDisplay = display;
}

bool X11DisplayAnswers() {
    if (gWatchedDisplay && !DisplayConnectionLost()) XSync(gWatchedDisplay, False);
    return !DisplayConnectionLost();
}

void X11WatchToolkitConnection(void* toolkit) {
    // Opening its display, GTK put in handlers of its own for every
    // connection: its error handler passes over the errors of connections it
    // did not open (the game's window destroyed by another program would go
    // unnoticed), its handler of a lost connection ends the process on the
    // spot. The engine's come back on top; GTK's errors go on to its handler.
    const XErrorHandler previous = XSetErrorHandler(OnUnexpectedError);
    if (previous != OnUnexpectedError) gPreviousErrorHandler = previous;
    XSetIOErrorHandler(OnConnectionError);
    // GTK's own connection lost ends the game in order like the game's.
    if (toolkit) XSetIOErrorExitHandler(static_cast<Display*>(toolkit), OnConnectionLost, nullptr);
}

bool X11WindowDestroyedFromOutside(SDL_Window* window) {
    if (!X11NativeWindowGone(window)) return false;
    // The error that any request about the window meets from now on, said
    // once, so the game ends as after any such error.
    if (!UnexpectedDisplayErrorSeen())
        NoteUnexpectedDisplayError("BadWindow, the game's window was destroyed by another program");
    return true;
}

bool X11ConnectionMayHaveNews() {
    Display* display = gReadDisplay;
    if (!display || DisplayConnectionLost()) return true;
    if (XNextRequest(display) != gNextRequestWhenRead || XEventsQueued(display, QueuedAlready) > 0) return true;
    pollfd connection{ConnectionNumber(display), POLLIN, 0};
    return poll(&connection, 1, 0) != 0;
}

void X11FollowConnection(SDL_Window* window) {
    Display* display = X11NativeOf(window).display;
    if (!display) return;
    if (display != gReadDisplay) X11ForgetConnectionReads();
    gReadDisplay = display;
}

void X11NoteConnectionRead() {
    if (gReadDisplay) gNextRequestWhenRead = XNextRequest(gReadDisplay);
}

void X11ForgetConnectionReads() {
    gReadDisplay = nullptr;
    gNextRequestWhenRead = 0;
}

void X11ForgetDisplayConnection() {
    // Errors still on their way (of the windows just destroyed) reach the
    // handler above before SDL closes the connection and puts Xlib's back.
    if (gWatchedDisplay && !DisplayConnectionLost()) XSync(gWatchedDisplay, False);
    gWatchedDisplay = nullptr;
}
