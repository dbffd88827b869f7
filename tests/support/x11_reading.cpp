/*
 * Reads window properties and the focus on a Display the caller owns. Both property readers intern
 * atoms with only_if_exists True, so a name the server has never seen gives None and an empty
 * result instead of a new atom. WorkAreaOf builds on LongsOf, and each reader frees the returned
 * data itself.
 */
#include "tests/support/x11_reading.h"

#include <X11/Xatom.h>

std::string NetWmName(Display* display, Window window) {
    const Atom property = XInternAtom(display, "_NET_WM_NAME", True);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", True);
    if (property == None || utf8 == None) return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    // The length is counted in 32-bit units, so at most 1024 bytes of title are read, and only
    // UTF8_STRING data of format 8 is taken.
    if (XGetWindowProperty(display, window, property, 0, 256, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        type == utf8 && format == 8 && data)
        name.assign(reinterpret_cast<const char*>(data), count);
    if (data) XFree(data);
    return name;
}

std::vector<long> LongsOf(Display* display, Window window, const char* name, Atom type) {
    std::vector<long> values;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Up to 64 values; Xlib hands format-32 data back as an array of C long whatever long's size,
    // which the cast relies on.
    if (XGetWindowProperty(display, window, property, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        format == 32 && data)
        values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
    if (data) XFree(data);
    return values;
}

ScreenArea WorkAreaOf(Display* display) {
    const std::vector<long> area = LongsOf(display, DefaultRootWindow(display), "_NET_WORKAREA", XA_CARDINAL);
    // The first four values are the first desktop's x, y, width and height.
    if (area.size() >= 4)
        return {static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                static_cast<int>(area[3])};
    return {0, 0, DisplayWidth(display, DefaultScreen(display)), DisplayHeight(display, DefaultScreen(display))};
}

bool FocusIsIn(Display* display, Window window) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    const Window root = DefaultRootWindow(display);
    // Up from the focus to the root: the window itself or one of its ancestors.
    for (int depth = 0; focus != None && focus != PointerRoot && focus != root && depth < 32; ++depth) {
        if (focus == window) return true;
        Window up = 0, top = 0, *children = nullptr;
        unsigned count = 0;
        // A failed query ends the walk as not focused, and the bound of 32 steps caps the climb.
        if (!XQueryTree(display, focus, &top, &up, &children, &count)) return false;
        if (children) XFree(children);
        focus = up;
    }
    return false;
}
