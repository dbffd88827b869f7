#include "tests/support/x11_windows.h"

#include <X11/Xlib.h>

namespace {

// Whether a mapped top-level window matches: a negative x or y matches any place.
bool ServerShowsTopLevelMatching(int x, int y, int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            found = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                    a.width == width && a.height == height && (x < 0 || a.x == x) && (y < 0 || a.y == y);
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

}  // namespace

bool ServerShowsTopLevelOfSize(int width, int height) { return ServerShowsTopLevelMatching(-1, -1, width, height); }

bool ServerShowsTopLevelAt(int x, int y, int width, int height) {
    return ServerShowsTopLevelMatching(x, y, width, height);
}
