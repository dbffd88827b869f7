// What a window manager reads and writes about a window's frame beyond SDL:
// which of its functions the frame offers, and where the frame stands.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/window_x11.h"
#include "platform/window_x11_native.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// The frame hints window managers have long read from this property: which
// functions the frame offers and which decorations it draws.
struct FrameHints {
    unsigned long flags;
    unsigned long functions;
    unsigned long decorations;
    long inputMode;
    unsigned long status;
};
constexpr unsigned long kHintFunctions = 1, kHintDecorations = 2;
constexpr unsigned long kFunctionResize = 2, kFunctionMove = 4, kFunctionMinimize = 8, kFunctionMaximize = 16,
                        kFunctionClose = 32;
constexpr unsigned long kDecorateAll = 1, kDecorateBorder = 2, kDecorateTitle = 8, kDecorateMenu = 16,
                        kDecorateMinimize = 32, kDecorateMaximize = 64;

}  // namespace

bool X11OutermostWindow(Display* display, Window window, Window* top) {
    *top = window;
    for (int depth = 0; depth < 16; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const bool read = XQueryTree(display, *top, &root, &parent, &children, &count) != 0;
        if (children) XFree(children);
        if (!read) return false;
        if (parent == root || parent == 0) break;
        *top = parent;
    }
    return true;
}

bool X11SetFrameFunctions(SDL_Window* window, bool resizable, bool maximizable) {
    auto [display, native] = X11NativeOf(window);
    if (!display) return false;
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    // Window managers maximise only what they may resize: a window that may
    // be maximised keeps the resize function, but its frame gets no handle
    // to drag unless it is resizable itself.
    FrameHints hints{kHintFunctions | kHintDecorations,
                     kFunctionMove | kFunctionMinimize | kFunctionClose |
                         (resizable || maximizable ? kFunctionResize : 0) | (maximizable ? kFunctionMaximize : 0),
                     resizable ? kDecorateAll
                               : kDecorateBorder | kDecorateTitle | kDecorateMenu | kDecorateMinimize |
                                     (maximizable ? kDecorateMaximize : 0),
                     0, 0};
    XChangeProperty(display, native, property, property, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&hints),
                    5);
    XFlush(display);
    return true;
}

bool X11ReadFramePlace(SDL_Window* window, bool normalOnly, bool* known, int* x, int* y) {
    auto [display, native] = X11NativeOf(window);
    if (!display) return false;
    *known = false;
    // The window manager's frame may go away at any moment (the manager
    // stops, or lets the window go): an error then only means "not known".
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    XWindowAttributes attributes;
    Window top = native;
    bool found = XGetWindowAttributes(display, native, &attributes) && (!normalOnly || attributes.map_state == IsViewable);
    found = found && X11OutermostWindow(display, native, &top);
    XWindowAttributes frame;
    found = found && XGetWindowAttributes(display, top, &frame);
    // Read after the place: a window manager marks a window maximised or full
    // screen before it moves it there, so a place read before the mark is the
    // normal one.
    found = found && (!normalOnly || X11NetWmState(display, native) == 0);
    if (EndX11ErrorTrap(display, previous) != 0 || !found) return true;
    *known = true;
    *x = frame.x;
    *y = frame.y;
    return true;
}
