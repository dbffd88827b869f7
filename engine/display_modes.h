// Full screen and back, the display mode chosen for it, the size the frame is
// shown at (OutputSize and FitMode), and the monitors.
//
// Everything here runs on the thread that runs the frames (script commands and
// the deferred window sizing), so the screen geometry and the ScaleBuffer are
// never changed while a frame is presented.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/window_system.h"

struct WindowRecord;

// How the output fills the display.
enum FitMode : uint8_t {
    kFitCentred = 0,     // unscaled, centred
    kFitFullWidth = 1,   // letterbox
    kFitFullHeight = 2,  // pillarbox
    kFitStretched = 3,
};
// The settings file's scale modes.
enum ScaleMode : uint8_t { kScaleNone = 0, kScaleFit = 1, kScaleCover = 2, kScaleStretch = 3 };

inline constexpr int32_t kMaxScaleBufferWidth = 8192;

struct OutputFit {
    uint8_t fitMode = kFitCentred;
    int32_t width = 0, height = 0;
};
// The output size of a game of gw x gh in a display of dw x dh. Fitting is
// forced in the maximised-window mode outside full screen; an output larger
// than the screen is halved (the screen's size, each side halved), except
// when covering.
OutputFit ComputeOutputFit(int32_t gw, int32_t gh, int32_t dw, int32_t dh, uint8_t scaleMode, bool fitForced,
                           int32_t screenWidth, int32_t screenHeight);
// Fits the game into the display size of the screen geometry: applies
// ComputeOutputFit with the settings' scale mode and makes the ScaleBuffer fit
// a changed output size. 0, or -1 after a fatal report (the buffer could not
// be made).
int FitOutputToDisplay();
// Makes the ScaleBuffer hold the current output size: an output wider than
// 8192 shows the box and reports 100010, no memory reports 104030 (both fatal).
int ReallocScaleBufferForOutput();

// The smallest mode of the screen's aspect (width x 1000 / height, integer)
// that holds the game, at the given depth; false when none qualifies.
bool ChooseFullScreenMode(const std::vector<DisplayMode>& modes, int32_t screenWidth, int32_t screenHeight,
                          int32_t gameWidth, int32_t gameHeight, int32_t bitsPerPixel, DisplayMode* chosen);

struct MonitorRect {
    int32_t left = 0, top = 0, width = 0, height = 0;
};
inline constexpr int kMonitorTableSize = 16;
extern MonitorRect gMonitorTable[kMonitorTableSize];
// Writes the monitors from entry 0 on (at most 16); later entries keep what they held.
void EnumerateMonitors();
// The table index of the monitor under (x, y): the first that contains it,
// else the nearest of the `count` monitors listed; an entry of zero width or
// height gives way to the first entry that has both.
int FindMonitorAt(const MonitorRect* table, int count, int32_t x, int32_t y);
// Lists the monitors again and takes the screen size from the one under the
// centre of the window (where that one has a size); gives its index, 0
// without a window.
int TakeScreenUnderWindow(WindowHandle window);

// Switches window 0: 1 full screen, 0 windowed (any other value counts as 1),
// its screen layer then presented whole. 1 when it switched (also when full
// screen could not be had: the flag is then clear again), 0 when the window
// is already in that mode.
int SetFullScreen(uint8_t requested);
// The switches themselves (see ChangeMainWindowMode): full screen on the
// monitor under the window (where it cannot be had, the window is back in
// the normal windowed mode); back to the game's size where the window
// stood, or `centred` on the work area.
void SwitchToFullScreen(WindowRecord* record);
void SwitchToWindowedMode(WindowRecord* record, bool centred);

// The window's screen layer is recomposed and presented whole by the next frame.
void MarkScreenLayerWhollyDirty(WindowRecord* record);

// Every frame: the menu-bar window shows at the top edge of the full screen
// while the cursor is there and the main window has a menu bar.
void UpdateFullScreenMenuBar();
// The shutdown gives the monitor its own mode back.
void LeaveFullScreenForShutdown();

// The exclusive full-screen path, tried without a mode switch at start-up and
// after every return to windowed mode; when it cannot be had it is marked not
// in use and the ordinary display modes carry on.
void TryExclusiveDisplayMode();

// Start-up: the screen size from the monitor under the main window, the
// monitor table, and windowed mode.
void InitDisplayModes();
