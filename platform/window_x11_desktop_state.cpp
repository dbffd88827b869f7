// What the desktop holds of a window, asked of the X server itself, and the
// engine's state requests sent to the window manager as any client sends
// them. SDL's own idea of a window's state follows the order of the server's
// news and its own guesses, and SDL drops a request its idea says is done
// already; the window manager's answer is the only truth there is.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <vector>

#include "platform/window_x11.h"
#include "platform/window_x11_native.h"

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

// The atoms asked of the server once per display connection.
enum AtomIndex { kNetWmState, kMaximizedVert, kMaximizedHorz, kFullScreen, kHidden, kWmState, kFrameExtents, kAtoms };

const Atom* Atoms(Display* display) {
    static Display* askedOf = nullptr;
    static Atom atoms[kAtoms] = {};
    static const char* names[kAtoms] = {"_NET_WM_STATE",           "_NET_WM_STATE_MAXIMIZED_VERT",
                                        "_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_FULLSCREEN",
                                        "_NET_WM_STATE_HIDDEN",    "WM_STATE",
                                        "_NET_FRAME_EXTENTS"};
    if (display != askedOf) {
        if (!XInternAtoms(display, const_cast<char**>(names), kAtoms, False, atoms)) return nullptr;
        askedOf = display;
    }
    return atoms;
}

// The window manager's record of the window: Normal, Iconic, or Withdrawn
// (also where no window manager looks after it).
long WmState(Display* display, Window window) {
    const Atom* atoms = Atoms(display);
    if (!atoms) return WithdrawnState;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long state = WithdrawnState;
    if (XGetWindowProperty(display, window, atoms[kWmState], 0, 2, False, atoms[kWmState], &type, &format, &count,
                           &after, &data) == Success &&
        type == atoms[kWmState] && format == 32 && count >= 1)
        state = reinterpret_cast<long*>(data)[0];
    if (data) XFree(data);
    return state;
}

bool Maximized(unsigned bits) {
    return (bits & (kNetMaximizedVert | kNetMaximizedHorz)) == (kNetMaximizedVert | kNetMaximizedHorz);
}

// Asks the window manager to add or remove states of the window's (the
// desktop's standard for it).
void AskNetWmState(Display* display, Window window, bool add, Atom first, Atom second) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = Atoms(display)[kNetWmState];
    e.xclient.format = 32;
    e.xclient.data.l[0] = add ? 1 : 0;
    e.xclient.data.l[1] = static_cast<long>(first);
    e.xclient.data.l[2] = static_cast<long>(second);
    e.xclient.data.l[3] = 1;  // a normal application asks
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

// The maximised state of a window the window manager does not manage is the
// window's own property, read as it maps the window; of a managed one a
// request to the window manager.
void AskMaximized(Display* display, Window window, bool managed, bool maximized) {
    const Atom* atoms = Atoms(display);
    if (managed) {
        AskNetWmState(display, window, maximized, atoms[kMaximizedVert], atoms[kMaximizedHorz]);
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Atom> kept;
    if (XGetWindowProperty(display, window, atoms[kNetWmState], 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_ATOM && format == 32) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (states[i] != atoms[kMaximizedVert] && states[i] != atoms[kMaximizedHorz]) kept.push_back(states[i]);
    }
    if (data) XFree(data);
    if (maximized) kept.insert(kept.end(), {atoms[kMaximizedVert], atoms[kMaximizedHorz]});
    XChangeProperty(display, window, atoms[kNetWmState], XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(kept.data()), static_cast<int>(kept.size()));
}

// The state a window not shown yet is mapped in: minimised or normal.
void AskInitialState(Display* display, Window window, bool minimized) {
    XWMHints* hints = XGetWMHints(display, window);
    XWMHints fresh{};
    XWMHints* h = hints ? hints : &fresh;
    h->flags |= StateHint;
    h->initial_state = minimized ? IconicState : NormalState;
    XSetWMHints(display, window, h);
    if (hints) XFree(hints);
}

}  // namespace

unsigned X11NetWmState(Display* display, Window window) {
    const Atom* atoms = Atoms(display);
    if (!atoms) return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    unsigned bits = 0;
    if (XGetWindowProperty(display, window, atoms[kNetWmState], 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        type == XA_ATOM && format == 32) {
        const Atom* states = reinterpret_cast<const Atom*>(data);
        for (unsigned long i = 0; i < count; ++i)
            for (int k = kMaximizedVert; k <= kHidden; ++k)
                if (states[i] == atoms[k]) bits |= 1u << (k - kMaximizedVert);
    }
    if (data) XFree(data);
    return bits;
}

bool X11HasWindowManager(Display* display) {
    // Asked once per connection: a desktop's window manager does not come
    // and go while a game runs.
    static Display* askedOf = nullptr;
    static bool present = false;
    if (display == askedOf) return present;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    present = check != None &&
              XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type, &format,
                                 &count, &after, &data) == Success &&
              type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    askedOf = display;
    return present;
}

#endif

bool X11ReadState(SDL_Window* window, bool* maximized, bool* minimized) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native)) return false;
    *maximized = Maximized(X11NetWmState(display, native));
    *minimized = WmState(display, native) == IconicState;
    return true;
#else
    (void)window, (void)maximized, (void)minimized;
    return false;
#endif
}

bool X11AskState(SDL_Window* window, bool maximized, bool minimized) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native)) return false;
    // Without a window manager nothing takes a state.
    if (!X11HasWindowManager(display)) return true;
    const long state = WmState(display, native);
    const bool managed = state != WithdrawnState;
    AskMaximized(display, native, managed, maximized);
    if (!managed) {
        AskInitialState(display, native, minimized);
    } else if (minimized && state != IconicState) {
        XIconifyWindow(display, native, DefaultScreen(display));
    } else if (!minimized && state == IconicState) {
        // Back from the taskbar: a client maps its minimised window again.
        XMapRaised(display, native);
    }
    XFlush(display);
    return true;
#else
    (void)window, (void)maximized, (void)minimized;
    return false;
#endif
}

void X11LeaveFullScreenState(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    // Whatever the state property says: SDL rewrites it without full screen
    // as the window is minimised, without a word to the window manager,
    // which holds the window in full screen all the same.
    if (!X11NativeWindow(window, &display, &native) || !X11HasWindowManager(display) ||
        WmState(display, native) != IconicState)
        return;
    AskNetWmState(display, native, false, Atoms(display)[kFullScreen], None);
    XFlush(display);
#else
    (void)window;
#endif
}

bool X11LeaveFullScreenStateShown(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native) || !X11HasWindowManager(display) ||
        WmState(display, native) != NormalState || !(X11NetWmState(display, native) & kNetFullScreen))
        return false;
    AskNetWmState(display, native, false, Atoms(display)[kFullScreen], None);
    XFlush(display);
    return true;
#else
    (void)window;
    return false;
#endif
}

bool X11ManagesState(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    return X11NativeWindow(window, &display, &native) && X11HasWindowManager(display);
#else
    (void)window;
    return false;
#endif
}

uint64_t X11NextRequest(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    return X11NativeWindow(window, &display, &native) ? XNextRequest(display) : 0;
#else
    (void)window;
    return 0;
#endif
}

bool X11PointerButtonHeld(SDL_Window* window, bool* overWindow) {
    *overWindow = false;
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native)) return false;
    const Window root = DefaultRootWindow(display);
    Window pointerRoot = 0, under = 0;
    int rootX = 0, rootY = 0, x = 0, y = 0;
    unsigned int buttons = 0;
    // `under`: the child of the root the pointer is in, a frame or an
    // unframed window, whoever holds the pointer meanwhile.
    XQueryPointer(display, root, &pointerRoot, &under, &rootX, &rootY, &x, &y, &buttons);
    const bool held = (buttons & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
    if (!held || under == 0) return held;
    // The window's own child of the root; the frame may go away meanwhile,
    // which only means the pointer is not over it.
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    Window top = native;
    for (int depth = 0; depth < 16; ++depth) {
        Window treeRoot = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        const bool found = XQueryTree(display, top, &treeRoot, &parent, &children, &count) != 0;
        if (children) XFree(children);
        if (!found || parent == treeRoot || parent == 0) break;
        top = parent;
    }
    *overWindow = EndX11ErrorTrap(display, previous) == 0 && top == under;
    return held;
#else
    (void)window;
    return false;
#endif
}

bool X11ReadClientSize(SDL_Window* window, int* width, int* height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    XWindowAttributes attributes;
    if (!X11NativeWindow(window, &display, &native) || !XGetWindowAttributes(display, native, &attributes) ||
        attributes.map_state != IsViewable)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
#else
    (void)window, (void)width, (void)height;
    return false;
#endif
}

bool X11TellOwnSize(SDL_Window* window, int width, int height) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native)) return false;
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(display, native, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    // SDL takes a size only when it differs from the last it was told: a
    // size no window can have comes first (the backend drops its news).
    for (const int told : {0, width}) {
        XEvent e{};
        e.xconfigure.type = ConfigureNotify;
        e.xconfigure.send_event = True;
        e.xconfigure.event = e.xconfigure.window = native;
        e.xconfigure.x = x;
        e.xconfigure.y = y;
        e.xconfigure.width = told;
        e.xconfigure.height = height;
        XSendEvent(display, native, False, StructureNotifyMask, &e);
    }
    XFlush(display);
    return true;
#else
    (void)window, (void)width, (void)height;
    return false;
#endif
}

bool X11WindowNews(const SDL_SysWMmsg* message, X11News* news) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (!message || message->subsystem != SDL_SYSWM_X11) return false;
    const XEvent& event = message->msg.x11.event;
    *news = {};
    news->configured = event.type == ConfigureNotify;
    news->reframed = event.type == MapNotify || event.type == ReparentNotify;
    switch (event.type) {
        case ConfigureNotify:
        case MapNotify:
        case UnmapNotify:
        case ReparentNotify: break;
        case PropertyNotify: {
            const Atom* atoms = Atoms(event.xproperty.display);
            if (!atoms) return false;
            const Atom atom = event.xproperty.atom;
            if (atom != atoms[kNetWmState] && atom != atoms[kWmState] && atom != atoms[kFrameExtents]) return false;
            news->stateChanged = atom != atoms[kFrameExtents];
            break;
        }
        default: return false;
    }
    news->window = event.xany.window;
    news->serial = event.xany.serial;
    return true;
#else
    (void)message, (void)news;
    return false;
#endif
}

uint64_t X11FollowFrame(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0;
    if (!X11NativeWindow(window, &display, &native)) return 0;
    // The frame may go away at any moment (the window manager lets the
    // window go): an error then only means there is none to follow.
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    Window top = native;
    bool found = true;
    for (int depth = 0; found && depth < 16; ++depth) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        found = XQueryTree(display, top, &root, &parent, &children, &count) != 0;
        if (children) XFree(children);
        if (!found || parent == root || parent == 0) break;
        top = parent;
    }
    // (Only this program's own choice of events on the frame is set: the
    // window manager's stay as they are.)
    if (found && top != native) XSelectInput(display, top, StructureNotifyMask);
    if (EndX11ErrorTrap(display, previous) != 0 || !found || top == native) return 0;
    return top;
#else
    (void)window;
    return 0;
#endif
}

bool X11ReadClientPlace(SDL_Window* window, int* x, int* y) {
#if defined(SDL_VIDEO_DRIVER_X11)
    Display* display = nullptr;
    Window native = 0, child = 0;
    if (!X11NativeWindow(window, &display, &native)) return false;
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    const bool read = XTranslateCoordinates(display, native, DefaultRootWindow(display), 0, 0, x, y, &child);
    return EndX11ErrorTrap(display, previous) == 0 && read;
#else
    (void)window, (void)x, (void)y;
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
