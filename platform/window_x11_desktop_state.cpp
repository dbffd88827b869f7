// What the desktop holds of a window at this moment, asked of the X server
// itself: whether the window manager keeps it maximised, and the size it gave
// the window once the player has let go of its frame. SDL's own idea of both
// follows the order of the server's news and its own guesses, and some window
// managers send a maximise's size before its state, or keep their own size
// after a drag without a word.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include "platform/window_x11.h"
#include "platform/window_x11_native.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#endif

namespace {

#if defined(SDL_VIDEO_DRIVER_X11)

enum StateBit : unsigned { kMaximizedVert = 1, kMaximizedHorz = 2, kFullScreen = 4, kHidden = 8 };

// The window manager's state list as bits. Its atoms are asked of the server
// once per display connection.
unsigned NetWmState(Display* display, Window window) {
    static Display* askedOf = nullptr;
    static Atom atoms[5] = {};
    static const char* names[5] = {"_NET_WM_STATE", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ",
                                   "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN"};
    if (display != askedOf) {
        if (!XInternAtoms(display, const_cast<char**>(names), 5, False, atoms)) return 0;
        askedOf = display;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned bits = 0;
    if (XGetWindowProperty(display, window, atoms[0], 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_ATOM && format == 32) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            for (unsigned k = 1; k < 5; ++k)
                if (states[i] == atoms[k]) bits |= 1u << (k - 1);
    }
    if (data) XFree(data);
    return bits;
}
#endif

}  // namespace

bool X11ReadMaximized(SDL_Window* window, bool* maximized) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native)) return false;
    const unsigned bits = NetWmState(display, native);
    *maximized = (bits & (kMaximizedVert | kMaximizedHorz)) == (kMaximizedVert | kMaximizedHorz);
    return true;
#else
    (void)window, (void)maximized;
    return false;
#endif
}

bool X11ReadSettledClientSize(SDL_Window* window, bool* dragging, bool* known, int* width, int* height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native)) return false;
    *dragging = false;
    *known = false;
    // A held button may be the player still dragging the frame: the window
    // manager has the last word on the size only once it is let go.
    Window root = 0, child = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    XQueryPointer(display, native, &root, &child, &rootX, &rootY, &x, &y, &buttons);
    *dragging = (buttons & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
    if (*dragging) return true;
    if (NetWmState(display, native) != 0) return true;  // the desktop sizes it in that state
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, native, &attributes) || attributes.map_state != IsViewable) return true;
    *known = true;
    *width = attributes.width;
    *height = attributes.height;
    return true;
#else
    (void)window, (void)dragging, (void)known, (void)width, (void)height;
    return false;
#endif
}

uint64_t X11NativeWindowId(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    return X11NativeWindow(window, &display, &native) ? static_cast<uint64_t>(native) : 0;
#else
    (void)window;
    return 0;
#endif
}
