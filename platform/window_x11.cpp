/*
 * Finds the X11 display and window behind an SDL window and does what SDL has no call for:
 * restacking, shaping the bounding region, mapping and withdrawing, polling whether the server
 * shows a window, and checking a raw window id. Most calls resolve the window through X11NativeOf
 * first and answer false when that yields no display. Requests that may meet a window already gone
 * run between BeginX11ErrorTrap and EndX11ErrorTrap, which share one static error code and must be
 * called as a pair around them. Changes are flushed so they leave Xlib's buffer at once.
 */
#include "platform/window_x11.h"
#include "platform/window_x11_native.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

// Gives an empty pair (null display) when the window is null, SDL cannot report its system data,
// or it is not on X11; callers test only the display.
X11Window X11NativeOf(SDL_Window* sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display ||
        !info.info.x11.window)
        return {};
    return {info.info.x11.display, info.info.x11.window};
}

// Shared by every trap: a trap begun inside another resets the outer one's code to 0.
static int gTrappedError = 0;
// Returning 0 lets the request fail quietly; only the code of the latest error is kept.
static int TrapError(Display*, XErrorEvent* event) {
    gTrappedError = event->error_code;
    return 0;
}

XErrorHandler BeginX11ErrorTrap(Display* display) {
    // The sync first lets errors of earlier requests reach the old handler instead of this trap.
    XSync(display, False);
    gTrappedError = 0;
    return XSetErrorHandler(TrapError);
}

int EndX11ErrorTrap(Display* display, XErrorHandler previous) {
    // The sync makes the server answer every request sent during the trap before the old handler
    // comes back.
    XSync(display, False);
    XSetErrorHandler(previous);
    return gTrappedError;
}

namespace {

// The display SDL talks to, found through any SDL window; without one a
// connection of our own, kept open for the rest of the run.
Display* AnyDisplay() {
    static Display* own = nullptr;
    if (SDL_GetCurrentVideoDriver() == nullptr || SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") != 0)
        return nullptr;
    if (!own) own = XOpenDisplay(nullptr);
    return own;
}

}  // namespace

bool X11RestackWindow(SDL_Window* window, WindowStacking stacking, SDL_Window* reference) {
    const X11Window w = X11NativeOf(window);
    if (!w.display) return false;
    if (stacking == WindowStacking::kBottom) {
        XLowerWindow(w.display, w.window);
    } else if (stacking == WindowStacking::kBehind) {
        const X11Window r = X11NativeOf(reference);
        if (!r.display) return false;
        XWindowChanges changes{};
        changes.sibling = r.window;
        changes.stack_mode = Below;
        // Through the window manager when there is one (it owns the frames).
        XReconfigureWMWindow(w.display, w.window, XDefaultScreen(w.display), CWSibling | CWStackMode, &changes);
    } else {
        XRaiseWindow(w.display, w.window);
    }
    XFlush(w.display);
    return true;
}

bool X11ShapeWindow(SDL_Window* window, const std::vector<ShapeRect>& rects) {
    const X11Window w = X11NativeOf(window);
    if (!w.display) return false;
    int eventBase = 0, errorBase = 0;
    if (!XShapeQueryExtension(w.display, &eventBase, &errorBase)) return false;
    std::vector<XRectangle> xr;
    xr.reserve(rects.size());
    for (const ShapeRect& r : rects) {
        // Empty or inverted rectangles are skipped, e.g. left 10, right 30, top 5, bottom 5 has
        // height 0; if none remain, the shape is set from an empty list.
        if (r.right <= r.left || r.bottom <= r.top) continue;
        xr.push_back({static_cast<short>(r.left), static_cast<short>(r.top), static_cast<unsigned short>(r.right - r.left),
                      static_cast<unsigned short>(r.bottom - r.top)});
    }
    XShapeCombineRectangles(w.display, w.window, ShapeBounding, 0, 0, xr.data(), static_cast<int>(xr.size()), ShapeSet,
                            Unsorted);
    XFlush(w.display);
    return true;
}

bool X11MapWindow(SDL_Window* window) {
    const X11Window w = X11NativeOf(window);
    if (!w.display) return false;
    XMapRaised(w.display, w.window);
    XFlush(w.display);
    return true;
}

bool X11WithdrawWindow(SDL_Window* window) {
    const X11Window w = X11NativeOf(window);
    if (!w.display) return false;
    XWithdrawWindow(w.display, w.window, DefaultScreen(w.display));
    XFlush(w.display);
    return true;
}

bool X11WindowViewable(SDL_Window* window, bool* viewable) {
    const X11Window w = X11NativeOf(window);
    if (!w.display) return false;
    // A failed query counts as not viewable, while the call still answers true.
    XWindowAttributes attributes;
    *viewable = XGetWindowAttributes(w.display, w.window, &attributes) && attributes.map_state == IsViewable;
    return true;
}

bool X11AwaitViewable(SDL_Window* window, int milliseconds) {
    bool viewable = false;
    // The loop polls every 2 ms until the deadline, and stops early when the window cannot be
    // resolved.
    const uint64_t end = SDL_GetTicks64() + static_cast<uint64_t>(milliseconds);
    while (X11WindowViewable(window, &viewable) && !viewable && SDL_GetTicks64() < end) SDL_Delay(2);
    return viewable;
}

bool X11WindowExists(uint64_t nativeId) {
    Display* display = AnyDisplay();
    // Zero and ids wider than 32 bits are refused before any request is sent.
    if (!display || nativeId == 0 || nativeId > 0xFFFFFFFFu) return false;
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    XWindowAttributes attributes;
    const Status status = XGetWindowAttributes(display, static_cast<Window>(nativeId), &attributes);
    // An error for a destroyed id is trapped; the id counts as existing only when no error came
    // and the query succeeded.
    return EndX11ErrorTrap(display, previous) == 0 && status != 0;
}

void X11DestroyForeignWrapper(SDL_Window* window) {
    const X11Window w = X11NativeOf(window);
    if (!w.display) {
        SDL_DestroyWindow(window);
        return;
    }
    const XErrorHandler previous = BeginX11ErrorTrap(w.display);
    // SDL's teardown requests on a window another program already destroyed would otherwise reach
    // the error handler in place.
    SDL_DestroyWindow(window);
    EndX11ErrorTrap(w.display, previous);
}
