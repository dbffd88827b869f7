#include "tests/support/x11_windows.h"

#include <X11/Xlib.h>

bool ServerShowsTopLevelOfSize(int width, int height) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    bool found = false;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            found = XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable &&
                    a.width == width && a.height == height;
        }
        if (children) XFree(children);
    }
    XCloseDisplay(display);
    return found;
}
