// Reading what the X server holds, on a connection the caller opened: for the
// tests' own looks (x11_windows.h) and for the box tests' player
// (press_box_keys.cpp), a program of its own that links Xlib alone.
#pragma once
#include <X11/Xlib.h>

#include <string>
#include <vector>

// The window's UTF-8 title (_NET_WM_NAME); empty when it has none.
std::string NetWmName(Display* display, Window window);
// The 32-bit values of the window's property `name` of type `type`; none when
// it has no such property.
std::vector<long> LongsOf(Display* display, Window window, const char* name, Atom type);

struct ScreenArea {
    int x = 0, y = 0, width = 0, height = 0;
};
// The work area the window manager announces (_NET_WORKAREA, its first
// desktop), or the whole screen where none is announced.
ScreenArea WorkAreaOf(Display* display);
// Whether the keyboard focus lies on `window` or on a window inside it (GTK
// gives it to a small window of its own within its top level).
bool FocusIsIn(Display* display, Window window);
