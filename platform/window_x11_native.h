// The X11 display and window behind an SDL window, for the calls SDL has none
// for. The build needs X11, and an SDL with its X11 driver: at run time SDL
// may still choose another driver, which every call here answers.
#pragma once
#include <SDL2/SDL.h>
#include <X11/Xlib.h>

#if !defined(SDL_VIDEO_DRIVER_X11)
#error "the window code needs an SDL built with its X11 driver"
#endif

struct X11Window {
    Display* display = nullptr;
    Window window = 0;
};
// Both null when `sdl` is null or not an X11 window.
X11Window X11NativeOf(SDL_Window* sdl);

// X errors about windows that may vanish while they are looked at (a foreign
// window, the window manager's frame) are expected: between the two calls
// they are noted instead of reaching the handler that ends the game. Both
// sync with the server, so what is noted is exactly the calls in between.
XErrorHandler BeginX11ErrorTrap(Display* display);
// Puts `previous` back; the code of the last error trapped, 0 for none.
int EndX11ErrorTrap(Display* display, XErrorHandler previous);

// The window manager's state list of the window, as bits.
enum NetWmStateBit : unsigned { kNetMaximizedVert = 1, kNetMaximizedHorz = 2, kNetFullScreen = 4, kNetHidden = 8 };
unsigned X11NetWmState(Display* display, Window window);
// Whether a window manager runs on the display (it names itself on the root
// window, the desktop's standard for it).
bool X11HasWindowManager(Display* display);
// The outermost window that holds `window`, a child of the root: the window
// manager's frame, or the window itself where nothing framed it. False when
// the server cannot tell (a window on the way out).
bool X11OutermostWindow(Display* display, Window window, Window* top);
