// The main window's mode (WindowMode, core/screen_geometry.h) and its one
// table of changes. Every change goes through ChangeMainWindowMode; the size
// limits, the sizes, the sizing frame, the aspect correction and the
// picture's fit all follow from the mode the change leaves (see
// ApplyMainWindowMode). Frame thread (see RunOnFrameThread).
#pragma once
#include <cstdint>

#include "core/screen_geometry.h"

struct WindowRecord;

enum class ModeEvent : uint8_t {
    kMaximise,      // SC_MAXIMIZE taken: the script's (id 15), the desktop's
    kRestore,       // SC_RESTORE: the script's (id 15), the desktop's, the taskbar's
    kMinimise,      // SC_MINIMIZE taken (the desktop's), or the script's id 14 = 2
    kHide,          // the script's id 14 = 1 or above 2: minimised, then hidden
    kShowRestored,  // the script's id 14 = 0: shown again, out of the maximised mode
    kFullScreenOn,  // the script's id 13 = 1
    kFullScreenOff,  // the script's id 13 = 0
};

// The table: the mode after `event` in `mode`.
WindowMode NextWindowMode(WindowMode mode, ModeEvent event);

// Changes the main window's mode by the table and carries the change out:
// full screen entered or left, the windowed size and place brought back,
// the window shown or hidden; then ApplyMainWindowMode. False when the mode
// stays as it was.
bool ChangeMainWindowMode(ModeEvent event);

// Makes everything that follows from the main window's mode so: the state
// the desktop shows the window in, its sizing frame, its size limits (the
// normal windowed mode's, exactly, and none in the other modes), the display
// and output sizes and the fit (the windowed client, the maximised client
// fitted, full screen fitted), the ScaleBuffer, and the movie and embedded
// player windows. Asks the desktop nothing it shows already.
void ApplyMainWindowMode();
// The size limits alone: the client sizes the player may drag the window to
// in the normal windowed mode, from the game's and the screen's size.
void ApplyMainWindowLimits();

// The client size of the normal windowed mode (the sizes the maximised mode
// and full screen keep for the way back), and where its frame stood.
struct NormalWindow {
    int32_t width = 0, height = 0;
    bool placeKnown = false;
    int32_t x = 0, y = 0;
};
extern NormalWindow gNormalWindow;
