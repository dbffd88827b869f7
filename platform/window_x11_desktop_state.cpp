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

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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

// A property of the window made of 32-bit items of `type`, at most `most` of
// them (empty where it cannot be read).
std::vector<long> ReadProperty(Display* display, Window window, Atom property, Atom type, long most) {
    Atom typeRead = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &typeRead, &format, &count, &after,
                           &data) == Success &&
        typeRead == type && format == 32)
        items.assign(reinterpret_cast<const long*>(data), reinterpret_cast<const long*>(data) + count);
    if (data) XFree(data);
    return items;
}

// The window manager's record of the window: Normal, Iconic, or Withdrawn
// (also where no window manager looks after it).
long WmState(Display* display, Window window) {
    const Atom* atoms = Atoms(display);
    const std::vector<long> state =
        atoms ? ReadProperty(display, window, atoms[kWmState], atoms[kWmState], 2) : std::vector<long>{};
    return state.empty() ? WithdrawnState : state[0];
}

// The window's list of states as the window manager keeps it (empty where
// it cannot be read).
std::vector<Atom> StateList(Display* display, Window window) {
    const Atom* atoms = Atoms(display);
    if (!atoms) return {};
    const std::vector<long> states = ReadProperty(display, window, atoms[kNetWmState], XA_ATOM, 64);
    return {states.begin(), states.end()};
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
    std::vector<Atom> kept;
    for (Atom state : StateList(display, window))
        if (state != atoms[kMaximizedVert] && state != atoms[kMaximizedHorz]) kept.push_back(state);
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
    unsigned bits = 0;
    for (Atom state : StateList(display, window))
        for (int k = kMaximizedVert; k <= kHidden; ++k)
            if (state == atoms[k]) bits |= 1u << (k - kMaximizedVert);
    return bits;
}

bool X11HasWindowManager(Display* display) {
    // Asked once per connection: a desktop's window manager does not come
    // and go while a game runs.
    static Display* askedOf = nullptr;
    static bool present = false;
    if (display == askedOf) return present;
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    present = check != None && ReadProperty(display, DefaultRootWindow(display), check, XA_WINDOW, 1).size() == 1;
    askedOf = display;
    return present;
}

bool X11ReadState(SDL_Window* window, bool* maximized, bool* minimized) {
    auto [display, native] = X11NativeOf(window);
    if (!display) return false;
    *maximized = Maximized(X11NetWmState(display, native));
    *minimized = WmState(display, native) == IconicState;
    return true;
}

bool X11AskState(SDL_Window* window, bool maximized, bool minimized) {
    auto [display, native] = X11NativeOf(window);
    if (!display) return false;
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
}

void X11LeaveFullScreenState(SDL_Window* window) {
    auto [display, native] = X11NativeOf(window);
    // Whatever the state property says: SDL rewrites it without full screen
    // as the window is minimised, without a word to the window manager,
    // which holds the window in full screen all the same.
    if (!display || !X11HasWindowManager(display) ||
        WmState(display, native) != IconicState)
        return;
    AskNetWmState(display, native, false, Atoms(display)[kFullScreen], None);
    XFlush(display);
}

bool X11LeaveFullScreenStateShown(SDL_Window* window) {
    auto [display, native] = X11NativeOf(window);
    if (!display || !X11HasWindowManager(display) ||
        WmState(display, native) != NormalState || !(X11NetWmState(display, native) & kNetFullScreen))
        return false;
    AskNetWmState(display, native, false, Atoms(display)[kFullScreen], None);
    XFlush(display);
    return true;
}

bool X11ManagesState(SDL_Window* window) {
    auto [display, native] = X11NativeOf(window);
    return display && X11HasWindowManager(display);
}

uint64_t X11NextRequest(SDL_Window* window) {
    auto [display, native] = X11NativeOf(window);
    return display ? XNextRequest(display) : 0;
}

bool X11PointerButtonHeld(SDL_Window* window, bool* overWindow) {
    *overWindow = false;
    auto [display, native] = X11NativeOf(window);
    if (!display) return false;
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
    const bool climbed = X11OutermostWindow(display, native, &top);
    *overWindow = EndX11ErrorTrap(display, previous) == 0 && climbed && top == under;
    return held;
}

bool X11ReadClientSize(SDL_Window* window, int* width, int* height) {
    auto [display, native] = X11NativeOf(window);
    XWindowAttributes attributes;
    if (!display || !XGetWindowAttributes(display, native, &attributes) ||
        attributes.map_state != IsViewable)
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

bool X11TellOwnSize(SDL_Window* window, int width, int height) {
    auto [display, native] = X11NativeOf(window);
    if (!display) return false;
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
}

bool X11WindowNews(const SDL_SysWMmsg* message, X11News* news) {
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
}

uint64_t X11FollowFrame(SDL_Window* window) {
    auto [display, native] = X11NativeOf(window);
    if (!display) return 0;
    // The frame may go away at any moment (the window manager lets the
    // window go): an error then only means there is none to follow.
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    Window top = native;
    const bool found = X11OutermostWindow(display, native, &top);
    // (Only this program's own choice of events on the frame is set: the
    // window manager's stay as they are.)
    if (found && top != native) XSelectInput(display, top, StructureNotifyMask);
    if (EndX11ErrorTrap(display, previous) != 0 || !found || top == native) return 0;
    return top;
}

bool X11ReadClientPlace(SDL_Window* window, int* x, int* y) {
    auto [display, native] = X11NativeOf(window);
    Window child = 0;
    if (!display) return false;
    const XErrorHandler previous = BeginX11ErrorTrap(display);
    const bool read = XTranslateCoordinates(display, native, DefaultRootWindow(display), 0, 0, x, y, &child);
    return EndX11ErrorTrap(display, previous) == 0 && read;
}

uint64_t X11NativeWindowId(SDL_Window* window) { return X11NativeOf(window).window; }
