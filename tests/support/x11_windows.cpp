/*
 * Looks at and steers X server windows from a test. Most functions open a short-lived Connection,
 * find windows by title with a depth-first search of the tree, and read EWMH and ICCCM properties
 * through x11_reading's helpers. Requests to a window manager are client messages sent to the
 * root. Three parts keep global state across calls: SDL's own connection, found through its
 * windows; a connection that redirects the root so that maps wait (StartHoldingMaps first,
 * StopHoldingMaps last); and a framing connection that reparents windows until
 * ReleaseServerFrames.
 */
#include "tests/support/x11_windows.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/x11_reading.h"

namespace {

// Windows come and go while they are looked at (boxes, menus): an X error
// about one that is gone must not end the test program, whose default
// handler would. The handler is the process's: it is put back afterwards.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

// A connection of the test's own, closed (after the errors it caused are
// ignored) when it goes out of scope.
class Connection {
public:
    // The error handler is process-wide, so it is swapped only once a display is open, and the old
    // one is kept for the destructor.
    Connection() : display_(XOpenDisplay(nullptr)) {
        if (display_) previous_ = XSetErrorHandler(IgnoreError);
    }
    ~Connection() {
        if (!display_) return;
        // Synced first so that errors from requests still queued reach IgnoreError before the
        // previous handler comes back.
        XSync(display_, False);
        XSetErrorHandler(previous_);
        XCloseDisplay(display_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    Display* get() const { return display_; }

private:
    Display* display_;
    XErrorHandler previous_ = nullptr;
};

// Whether a mapped top-level window matches: a negative x or y matches any place.
bool ServerShowsTopLevelMatching(int x, int y, int width, int height) {
    Connection connection;
    Display* display = connection.get();
    if (!display) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    // Only the root's direct children are compared; a window reparented into a frame is not among
    // them, and the first match ends the scan.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            // A child that vanished makes XGetWindowAttributes fail, IgnoreError swallows the
            // error, and the child simply does not match.
            found = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                    a.width == width && a.height == height && (x < 0 || a.x == x) && (y < 0 || a.y == y);
        }
        if (children) XFree(children);
    }
    return found;
}

// Depth-first over the whole tree below parent; returns the first window whose title equals title,
// or 0.
Window FindByTitle(Display* display, Window parent, const char* title) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) {
        char* name = nullptr;
        // WM_NAME wins when it is set: _NET_WM_NAME is checked only for windows without a WM_NAME,
        // so a differing WM_NAME hides a matching UTF-8 title.
        if (XFetchName(display, children[i], &name) && name) {
            if (std::strcmp(name, title) == 0) found = children[i];
            XFree(name);
        } else if (NetWmName(display, children[i]) == title) {
            found = children[i];  // a title in UTF-8 alone (SDL's boxes give no other)
        }
        if (!found) found = FindByTitle(display, children[i], title);
    }
    if (children) XFree(children);
    return found;
}

bool Holds(Display* display, const std::vector<long>& atoms, const char* name) {
    // A name that was never interned on the server gives None, so nothing matches.
    const Atom atom = XInternAtom(display, name, True);
    for (long a : atoms)
        if (atom != None && static_cast<Atom>(a) == atom) return true;
    return false;
}

}  // namespace

bool ServerShowsTopLevelOfSize(int width, int height) { return ServerShowsTopLevelMatching(-1, -1, width, height); }

bool ServerShowsTopLevelAt(int x, int y, int width, int height) {
    return ServerShowsTopLevelMatching(x, y, width, height);
}

bool ReadServerWindow(const char* title, ServerWindowState* out) {
    *out = {};
    Connection connection;
    Display* display = connection.get();
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    const Window window = FindByTitle(display, root, title);
    XWindowAttributes a;
    if (window && XGetWindowAttributes(display, window, &a)) {
        out->found = true;
        out->mapped = a.map_state == IsViewable;
        Window child = 0;
        // The origin (0,0) of the window in root coordinates, which is where its client area sits
        // on the screen, without any frame.
        XTranslateCoordinates(display, window, root, 0, 0, &out->clientX, &out->clientY, &child);
        out->clientWidth = a.width;
        out->clientHeight = a.height;
        const std::vector<long> extents = LongsOf(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
        if (extents.size() == 4) {
            out->hasFrameExtents = true;
            out->frameLeft = static_cast<int>(extents[0]);
            out->frameRight = static_cast<int>(extents[1]);
            out->frameTop = static_cast<int>(extents[2]);
            out->frameBottom = static_cast<int>(extents[3]);
        }
        const Atom wmState = XInternAtom(display, "WM_STATE", True);
        if (wmState != None) {
            // WM_STATE is typed by its own atom; its first value is the ICCCM state, such as
            // NormalState or IconicState.
            const std::vector<long> state = LongsOf(display, window, "WM_STATE", wmState);
            if (!state.empty()) out->wmState = static_cast<int>(state[0]);
        }
        const std::vector<long> states = LongsOf(display, window, "_NET_WM_STATE", XA_ATOM);
        // Maximised counts only when both directions are set; one alone reads false.
        out->maximized = Holds(display, states, "_NET_WM_STATE_MAXIMIZED_VERT") &&
                         Holds(display, states, "_NET_WM_STATE_MAXIMIZED_HORZ");
        out->fullScreen = Holds(display, states, "_NET_WM_STATE_FULLSCREEN");
        XSizeHints hints{};
        long supplied = 0;
        // Minimum and maximum sizes are copied only when their flag was supplied; otherwise the
        // defaults stay.
        if (XGetWMNormalHints(display, window, &hints, &supplied)) {
            if (hints.flags & PMinSize) out->minWidth = hints.min_width, out->minHeight = hints.min_height;
            if (hints.flags & PMaxSize) out->maxWidth = hints.max_width, out->maxHeight = hints.max_height;
        }
        const std::vector<long> actions = LongsOf(display, window, "_NET_WM_ALLOWED_ACTIONS", XA_ATOM);
        out->maximizeOffered = Holds(display, actions, "_NET_WM_ACTION_MAXIMIZE_HORZ") &&
                               Holds(display, actions, "_NET_WM_ACTION_MAXIMIZE_VERT");
    }
    return out->found;
}

bool AskWindowManagerToMaximize(const char* title, bool maximize) {
    Connection connection;
    Display* display = connection.get();
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    const Window window = FindByTitle(display, root, title);
    if (window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = maximize ? 1 : 0;  // add or remove
        e.xclient.data.l[1] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False));
        e.xclient.data.l[2] = static_cast<long>(XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
        e.xclient.data.l[3] = 2;  // asked for by the user, through a desktop tool
        // Sent to the root with the substructure masks, where a window manager that redirects the
        // root receives it; XSync makes sure the message has left before the connection closes.
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(display, False);
    }
    // True only means the window was found; whether the manager obeyed must be read back
    // afterwards.
    return window != 0;
}

bool AskWindowManagerToMinimize(const char* title, bool minimize) {
    Connection connection;
    Display* display = connection.get();
    if (!display) return false;
    const Window root = DefaultRootWindow(display);
    const Window window = FindByTitle(display, root, title);
    if (window) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.format = 32;
        if (minimize) {
            // Minimising uses the ICCCM WM_CHANGE_STATE request, while restoring asks for the
            // window to be activated.
            e.xclient.message_type = XInternAtom(display, "WM_CHANGE_STATE", False);
            e.xclient.data.l[0] = IconicState;
        } else {
            e.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            e.xclient.data.l[0] = 2;  // asked for by the user, through a desktop tool
            e.xclient.data.l[1] = CurrentTime;
        }
        XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(display, False);
    }
    return window != 0;
}

namespace {

Display* SdlDisplay() {
    // Window IDs 1 to 255 are tried in order; the first one SDL runs over X11 gives the Display,
    // and nullptr comes back when none does.
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) return info.info.x11.display;
    }
    return nullptr;
}

}  // namespace

unsigned long SdlConnectionRequests() {
    Display* display = SdlDisplay();
    // XNextRequest is the serial the next request will get, so minus one counts the requests
    // already issued; 0 without an SDL window.
    return display ? XNextRequest(display) - 1 : 0;
}

int SdlConnectionDescriptor() {
    Display* display = SdlDisplay();
    return display ? ConnectionNumber(display) : -1;
}

void SyncSdlConnection() {
    // XSync flushes SDL's queued requests and waits until the server has handled them.
    if (Display* display = SdlDisplay()) XSync(display, False);
}

bool ReadWorkArea(int* x, int* y, int* width, int* height) {
    Connection connection;
    Display* display = connection.get();
    if (!display) return false;
    const ScreenArea area = WorkAreaOf(display);
    *x = area.x;
    *y = area.y;
    *width = area.width;
    *height = area.height;
    return true;
}

unsigned long FindServerWindow(const char* title) {
    Connection connection;
    Display* display = connection.get();
    return display ? FindByTitle(display, DefaultRootWindow(display), title) : 0;
}

unsigned long ReadTransientFor(unsigned long window) {
    Connection connection;
    Display* display = connection.get();
    Window owner = 0;
    // 0 both without a display and when the window carries no WM_TRANSIENT_FOR.
    if (!display || !XGetTransientForHint(display, static_cast<Window>(window), &owner)) owner = 0;
    return owner;
}

bool ServerFocusIsIn(unsigned long window) {
    Connection connection;
    Display* display = connection.get();
    return display && FocusIsIn(display, static_cast<Window>(window));
}

bool SdlCountsWindowShown(const char* title) {
    for (Uint32 id = 1; id < 256; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        // Reports SDL's own shown flag for the first window with that title, not what the server
        // maps.
        if (window && std::strcmp(SDL_GetWindowTitle(window), title) == 0)
            return (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
    }
    return false;
}

bool ServerWindowMapped(unsigned long window) {
    Connection connection;
    Display* display = connection.get();
    XWindowAttributes attributes;
    return display && XGetWindowAttributes(display, static_cast<Window>(window), &attributes) &&
           attributes.map_state == IsViewable;
}

namespace {

// The map-holding connection, the MapRequests it holds (a window may appear twice), and the error
// code its redirect attempt got.
Display* gMapHolder = nullptr;
std::vector<Window> gHeldMaps;
int gRedirectRefused = 0;

int NoteRedirectRefused(Display*, XErrorEvent* event) {
    gRedirectRefused = event->error_code;
    return 0;
}

// Takes what came: maps are held, sizes and places carried out.
void TakeHolderRequests() {
    // XPending flushes output and counts the events already received, so only those are taken,
    // without waiting for new ones.
    while (XPending(gMapHolder) > 0) {
        XEvent event;
        XNextEvent(gMapHolder, &event);
        if (event.type == MapRequest) {
            // Under the redirect the server did not map the window; it stays unmapped until
            // LetHeldMapThrough maps it.
            gHeldMaps.push_back(event.xmaprequest.window);
        } else if (event.type == ConfigureRequest) {
            const XConfigureRequestEvent& asked = event.xconfigurerequest;
            XWindowChanges changes{};
            changes.x = asked.x;
            changes.y = asked.y;
            changes.width = asked.width;
            changes.height = asked.height;
            changes.border_width = asked.border_width;
            changes.sibling = asked.above;
            changes.stack_mode = asked.detail;
            // value_mask limits the change to the fields the client asked for, so a plain resize
            // leaves the position as it is.
            XConfigureWindow(gMapHolder, asked.window, static_cast<unsigned>(asked.value_mask), &changes);
            XFlush(gMapHolder);
        }
    }
}

}  // namespace

bool StartHoldingMaps() {
    if (gMapHolder) return true;
    gMapHolder = XOpenDisplay(nullptr);
    if (!gMapHolder) return false;
    // Synced before the handler is swapped, so only the redirect's own error can land in
    // gRedirectRefused.
    XSync(gMapHolder, False);
    gRedirectRefused = 0;
    const XErrorHandler previous = XSetErrorHandler(NoteRedirectRefused);
    // Only one client may select SubstructureRedirectMask on the root; if a window manager already
    // holds it, the server answers with an error, which the sync below collects.
    XSelectInput(gMapHolder, DefaultRootWindow(gMapHolder), SubstructureRedirectMask);
    XSync(gMapHolder, False);
    XSetErrorHandler(previous);
    if (gRedirectRefused == 0) return true;
    XCloseDisplay(gMapHolder);
    gMapHolder = nullptr;
    return false;
}

bool MapHeld(unsigned long window) {
    if (!gMapHolder) return false;
    // Held maps are gathered first, so a MapRequest that has only just come in still counts.
    TakeHolderRequests();
    return std::find(gHeldMaps.begin(), gHeldMaps.end(), static_cast<Window>(window)) != gHeldMaps.end();
}

void LetHeldMapThrough(unsigned long window) {
    if (!gMapHolder) return;
    TakeHolderRequests();
    // Every entry for the window is removed, even if its map was requested twice.
    gHeldMaps.erase(std::remove(gHeldMaps.begin(), gHeldMaps.end(), static_cast<Window>(window)), gHeldMaps.end());
    // The redirecting client's own map is not redirected.
    XMapWindow(gMapHolder, static_cast<Window>(window));
    XFlush(gMapHolder);
}

void StopHoldingMaps() {
    if (!gMapHolder) return;
    // Closing the connection ends the redirect; windows still held are not mapped by this.
    XCloseDisplay(gMapHolder);
    gMapHolder = nullptr;
    gHeldMaps.clear();
}

namespace {
Display* gFramer = nullptr;
}  // namespace

unsigned long FrameServerWindow(unsigned long window, int x, int y, int left, int top) {
    if (!gFramer && !(gFramer = XOpenDisplay(nullptr))) return 0;
    XWindowAttributes a;
    if (!XGetWindowAttributes(gFramer, static_cast<Window>(window), &a)) return 0;
    const Window root = DefaultRootWindow(gFramer);
    // The frame is left pixels wider on each side and top plus left pixels taller. For a 640x480
    // window with left 4 and top 24 it is 648x508, with the window at (4, 24) inside.
    const Window frame = XCreateSimpleWindow(gFramer, root, x, y, static_cast<unsigned>(a.width + 2 * left),
                                             static_cast<unsigned>(a.height + top + left), 0, 0, 0);
    XMapWindow(gFramer, frame);
    // In the save set, when this connection closes, the window is put back under an ancestor this
    // connection did not create and is mapped, instead of being destroyed with its frame.
    XAddToSaveSet(gFramer, static_cast<Window>(window));
    XReparentWindow(gFramer, static_cast<Window>(window), frame, left, top);
    XSync(gFramer, False);
    return frame;
}

bool MoveServerFrame(unsigned long frame, int x, int y) {
    if (!gFramer) return false;
    // Returns true whenever the framing connection exists; the move itself is not checked.
    XMoveWindow(gFramer, static_cast<Window>(frame), x, y);
    XSync(gFramer, False);
    return true;
}

void ReleaseServerFrames() {
    if (!gFramer) return;
    // Closing destroys every frame created here and hands the saved windows back to the root.
    XCloseDisplay(gFramer);
    gFramer = nullptr;
}

bool ReadServerWindowPlace(unsigned long window, int* x, int* y) {
    Connection connection;
    Display* display = connection.get();
    Window child = 0;
    // The window's origin in root coordinates; false when no display opens or the translation
    // fails.
    return display && XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), 0, 0,
                                            x, y, &child);
}
