// The X11 display and window behind an SDL window, for the calls SDL has none
// for. Only files built with SDL's X11 driver use it.
#pragma once
#include <SDL2/SDL.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>

// False, with nothing set, when `sdl` is null or not an X11 window.
bool X11NativeWindow(SDL_Window* sdl, Display** display, Window* window);
#endif
