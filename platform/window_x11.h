// What SDL has no call for, done through the X11 window behind an SDL window:
// stacking below other windows, window shapes and windows of other programs.
// Every function answers false when the window system is not X11.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window_system.h"

struct SDL_Window;

bool X11RestackWindow(SDL_Window* window, WindowStacking stacking, SDL_Window* reference);
bool X11ShapeWindow(SDL_Window* window, const std::vector<ShapeRect>& rects);
// Whether `nativeId` names an existing X11 window on SDL's display.
bool X11WindowExists(uint64_t nativeId);
// Destroys the SDL wrapper of another program's window; X errors from a window
// that is already gone are swallowed instead of ending the process.
void X11DestroyForeignWrapper(SDL_Window* window);
