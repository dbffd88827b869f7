// Full screen on an X server without a window manager. SDL asks the window
// manager to make a window fill the screen; with none running (a bare X
// session, a kiosk, a virtual display) nobody answers, the window keeps its
// size while SDL reports the screen's, and the scaled picture is cut off.
// There the window is moved and sized over the monitor directly, and put back
// where it was on the way out.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/window_x11.h"
#include "platform/window_x11_native.h"

#include <X11/Xlib.h>

X11WindowGeometry X11WindowPlace(SDL_Window* window) {
    auto [display, native] = X11NativeOf(window);
    XWindowAttributes attributes;
    if (display && XGetWindowAttributes(display, native, &attributes))
        return {false, attributes.x, attributes.y, attributes.width, attributes.height};
    return {};
}

bool X11FillScreenWhenUnmanaged(SDL_Window* window, int x, int y, int width, int height,
                                const X11WindowGeometry& before, X11WindowGeometry* saved) {
    auto [display, native] = X11NativeOf(window);
    if (!display || X11HasWindowManager(display) || width <= 0 || height <= 0)
        return false;
    // Only the first entry keeps the window's place: switching modes while in
    // full screen must not save the full-screen size as the way back. The
    // place is the one read before the switch moved the window, not the
    // monitor's corner it stands on now.
    if (!saved->active) {
        if (before.width <= 0 || before.height <= 0) return false;
        *saved = before;
        saved->active = true;
    }
    XMoveResizeWindow(display, native, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XRaiseWindow(display, native);
    XSync(display, False);
    return true;
}

void X11RestoreAfterUnmanagedFullScreen(SDL_Window* window, X11WindowGeometry* saved) {
    if (!saved->active) return;
    saved->active = false;
    auto [display, native] = X11NativeOf(window);
    if (!display || saved->width <= 0 || saved->height <= 0) return;
    XMoveResizeWindow(display, native, saved->x, saved->y, static_cast<unsigned>(saved->width),
                      static_cast<unsigned>(saved->height));
    XSync(display, False);
}
