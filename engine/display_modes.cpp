/*
 * Moves the main window between full screen and windowed mode, chooses a display mode for full
 * screen, works out the size the game picture is shown at, and keeps a table of monitor
 * rectangles. SwitchToFullScreen and SwitchToWindowedMode both re-read the monitors through
 * TakeScreenUnderWindow, which writes the screen size into gScreenGeometry. In full screen,
 * FitOutputToDisplay then turns the game and display sizes into an output size through
 * ComputeOutputFit and resizes the scale buffer. gMonitorTable, gCurrentMonitor and gMenuBarWindow
 * are shared with the per-frame UpdateFullScreenMenuBar, which places the bar on the current
 * monitor.
 */
#include "engine/display_modes.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "core/screen_geometry.h"
#include "core/window_config.h"
#include "engine/menus.h"
#include "engine/window_mode.h"
#include "engine/window_sizing.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "graphics/presentation.h"
#include "graphics/texture_path.h"
#include "platform/host_input.h"

// Filled from entry 0 by EnumerateMonitors and zeroed by InitDisplayModes; entries past the
// current monitor count keep what they last held, so FindMonitorAt and TakeScreenUnderWindow pass
// over entries of zero size.
MonitorRect gMonitorTable[kMonitorTableSize];

namespace {

void MoveCursorToMonitorCentre(int monitor) {
    // monitor must lie in 0..15, since the table is indexed directly; a monitor at (1920, 0) of
    // 1280x1024 puts the cursor at (2560, 512).
    const MonitorRect& m = gMonitorTable[monitor];
    SetHostCursorPosition(m.left + m.width / 2, m.top + m.height / 2);
}

void HideFullScreenMenuBar() {
    // Does nothing when the bar window was never created or is already hidden, so it can be called
    // every frame.
    if (!gMenuBarWindow.window || !gMenuBarWindow.shown) return;
    HidePlatformWindow(gMenuBarWindow.window);
    gMenuBarWindow.shown = 0;
}

// Back to a framed window after full screen (or a failed switch to it): the
// frame with its caption (a popup kind of main window gains it too), the menu
// bar on the window again.
void RestoreWindowedMode(WindowRecord* record) {
    const WindowHandle window = record->window.load();
    // The exclusive display objects are released before full screen is left, the same order
    // SwitchToFullScreen keeps before entering it.
    if (gExclusiveDisplayInUse) ReleaseExclusiveDisplayObjects();
    LeavePlatformFullScreen(window);
    // With a quit pending, only full screen is left; the frame, the menu and the exclusive mode
    // are not brought back.
    if (gQuitRequested.load()) return;
    WindowStyle style = GetPlatformWindowStyle(window);
    style.bordered = true;
    SetPlatformWindowStyle(window, style);
    SetWindowMenuByPath(record);
    // Retried after every return to a window; a failure only clears gExclusiveDisplayInUse.
    TryExclusiveDisplayMode();
}

}  // namespace

void TryExclusiveDisplayMode() {
    // A negative result clears the in-use flag; any other result leaves the flag as it was.
    if (EnterExclusiveDisplayMode(0) < 0) gExclusiveDisplayInUse = 0;
}

OutputFit ComputeOutputFit(int32_t gw, int32_t gh, int32_t dw, int32_t dh, uint8_t scaleMode, bool fitForced,
                           int32_t screenWidth, int32_t screenHeight) {
    // q is the height the game would have at the display's full width: a 640x480 game in a
    // 1920x1080 display gives q = 1440, so dh > q fails, fitting picks byHeight (1440x1080) and
    // covering picks byWidth (1920x1440). A zero game side is replaced to avoid dividing by zero.
    const double q = static_cast<double>(dw) * gh / (gw != 0 ? gw : 1);
    const int64_t widthByHeight = gh != 0 ? int64_t{dh} * gw / gh : dh;
    const int64_t heightByWidth = gw != 0 ? int64_t{dw} * gh / gw : dw;
    auto clamp = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, 0, std::numeric_limits<int32_t>::max()));
    };
    // The whole width or the whole height: fitting takes the one that shows the
    // whole picture, covering the one that fills the display.
    const OutputFit byWidth{kFitFullWidth, dw, clamp(heightByWidth)};
    const OutputFit byHeight{kFitFullHeight, clamp(widthByHeight), dh};
    // Covering returns before the screen-size check, so its oversized result is never halved.
    if (scaleMode == kScaleCover && !fitForced) return dh > q ? byHeight : byWidth;
    OutputFit fit;
    if (scaleMode == kScaleFit || fitForced) {
        fit = dh > q ? byWidth : byHeight;
    } else if (scaleMode == kScaleStretch) {
        fit = {kFitStretched, dw, dh};
    } else {
        fit = {kFitCentred, gw, gh};
    }
    // An unscaled 2560x1440 game on a 1920x1080 screen becomes 960x540.
    if (fit.width > screenWidth || fit.height > screenHeight) {
        fit.width = screenWidth / 2;
        fit.height = screenHeight / 2;
    }
    return fit;
}

void MarkScreenLayerWhollyDirty(WindowRecord* record) {
    LayerImage* screen = record ? LayerImageOf(record->screenLayer) : nullptr;
    if (!screen) return;
    // The parents are marked before the image flags are set; the rectangle is inclusive, so a
    // 640x480 image gets (0, 0, 639, 479).
    MarkLayerDirtyUpward(record->screenLayer);
    screen->dirtyFlag = 1;
    screen->wholeImageFlag = 1;
    screen->changedFlag = 1;
    screen->dirtyRect = {0, 0, screen->width - 1, screen->height - 1};
}

int ReallocScaleBufferForOutput() {
    const int32_t w = gScreenGeometry.outputWidth, h = gScreenGeometry.outputHeight;
    const bool tooWide = w > kMaxScaleBufferWidth;
    // An output wider than the limit skips this, so it is still reported when its height is 0.
    if (!tooWide && (w < 1 || h < 1)) return 0;  // nothing to scale into yet
    // A true result from FitScaleBufferToOutput means the buffer holds the new size and nothing is
    // reported.
    if (!tooWide && FitScaleBufferToOutput()) return 0;
    // Either way the buffer goes, not left at a size the output no longer has.
    gScreenGeometry.scaleBuffer.clear();
    gScreenGeometry.scaleBuffer.shrink_to_fit();
    if (tooWide) ShowImageTooLargeBox(w, h);
    ReportErrorNoArgs(tooWide ? kErrorOutOfMemory : kErrorFileOutOfMemory, kFatal);
    return -1;
}

int FitOutputToDisplay() {
    ScreenGeometry& g = gScreenGeometry;
    // The maximised layout forces fitting whatever scale mode the settings hold.
    const bool fitForced = g.mode.layout == WindowLayout::kMaximised;
    const OutputFit fit = ComputeOutputFit(g.gameWidth, g.gameHeight, g.displayWidth, g.displayHeight,
                                           gSettings.scaleMode, fitForced, g.screenWidth, g.screenHeight);
    g.fitMode = fit.fitMode;
    // fitMode is stored before this, so it changes even when an unchanged output size keeps the
    // existing buffer.
    if (fit.width == g.outputWidth && fit.height == g.outputHeight) return 0;
    g.outputWidth = fit.width;
    g.outputHeight = fit.height;
    return ReallocScaleBufferForOutput();
}

bool ChooseFullScreenMode(const std::vector<DisplayMode>& modes, int32_t screenWidth, int32_t screenHeight,
                          int32_t gameWidth, int32_t gameHeight, int32_t bitsPerPixel, DisplayMode* chosen) {
    if (screenHeight <= 0) return false;
    // Aspects are compared as integer width x 1000 / height: a 1920x1080 screen gives 1777, which
    // 1280x720 matches but 854x480 (1779) does not.
    const int64_t key = int64_t{screenWidth} * 1000 / screenHeight;
    int32_t bestWidth = std::numeric_limits<int32_t>::max(), bestHeight = std::numeric_limits<int32_t>::max();
    bool found = false;
    for (const DisplayMode& m : modes) {
        if (m.height <= 0 || int64_t{m.width} * 1000 / m.height != key) continue;
        if (m.width < gameWidth || m.height < gameHeight || m.bitsPerPixel != bitsPerPixel) continue;
        // A mode replaces the best only when smaller on both sides; with a 640x480 game and modes
        // 1920x1080 and 1280x720 at the asked depth, 1280x720 is chosen in either order.
        if (m.width >= bestWidth || m.height >= bestHeight) continue;
        bestWidth = m.width;
        bestHeight = m.height;
        *chosen = m;
        found = true;
    }
    return found;
}

void EnumerateMonitors() {
    // A display whose bounds cannot be read leaves its entry unchanged.
    const int count = std::min(GetDisplayCount(), kMonitorTableSize);
    for (int i = 0; i < count; ++i) {
        DisplayBounds b;
        if (GetDisplayBounds(i, &b)) gMonitorTable[i] = {b.x, b.y, b.width, b.height};
    }
    // With no display reported, entry 0 falls back to the desktop size at the origin.
    if (count == 0) {
        DesktopDisplayInfo desktop;
        if (GetDesktopDisplayInfo(&desktop)) gMonitorTable[0] = {0, 0, desktop.width, desktop.height};
    }
}

int FindMonitorAt(const MonitorRect* table, int count, int32_t x, int32_t y) {
    count = std::clamp(count, 0, kMonitorTableSize);
    // The first monitor at the least distance: one that contains the point
    // lies at none.
    int result = -1;
    int64_t nearest = std::numeric_limits<int64_t>::max();
    for (int i = 0; i < count; ++i) {
        const MonitorRect& m = table[i];
        if (m.width <= 0 || m.height <= 0) continue;
        // Distance runs to the rectangle's nearest pixel: monitors (0,0,1920,1080) and
        // (1920,0,1280,1024) with point (2000, 1100) give 81²+21² = 7002 and 0²+77² = 5929, so
        // index 1 wins.
        const int64_t dx = x < m.left ? int64_t{m.left} - x : x >= m.left + m.width ? int64_t{x} - (m.left + m.width - 1) : 0;
        const int64_t dy = y < m.top ? int64_t{m.top} - y : y >= m.top + m.height ? int64_t{y} - (m.top + m.height - 1) : 0;
        // The strict comparison keeps the first monitor on a tie.
        if (dx * dx + dy * dy < nearest) {
            nearest = dx * dx + dy * dy;
            result = i;
        }
    }
    // With no usable monitor among count, entry 0 is taken; the search below then runs over all 16
    // entries, not just count, so table must hold that many.
    if (result < 0) result = 0;
    if (table[result].width == 0 || table[result].height == 0) {
        for (int i = 0; i < kMonitorTableSize; ++i)
            if (table[i].width != 0 && table[i].height != 0) return i;
    }
    return result;
}

int TakeScreenUnderWindow(WindowHandle window) {
    EnumerateMonitors();
    int x = 0, y = 0, w = 0, h = 0, monitor = 0;
    if (window && GetPlatformWindowPosition(window, &x, &y) && GetPlatformWindowClientSize(window, &w, &h)) {
        // At least one entry is searched, matching the entry 0 EnumerateMonitors writes when no
        // display is reported.
        const int count = std::min(std::max(GetDisplayCount(), 1), kMonitorTableSize);
        monitor = FindMonitorAt(gMonitorTable, count, x + w / 2, y + h / 2);
    }
    const MonitorRect& m = gMonitorTable[monitor];
    // A monitor entry of zero size leaves the previous screen size in place.
    if (m.width > 0 && m.height > 0) {
        gScreenGeometry.screenWidth = m.width;
        gScreenGeometry.screenHeight = m.height;
    }
    return monitor;
}

void SwitchToFullScreen(WindowRecord* record) {
    ScreenGeometry& g = gScreenGeometry;
    const WindowHandle window = record->window.load();
    // Taken first so g.screenWidth and g.screenHeight are the target monitor's before a mode is
    // chosen against them.
    const int monitor = TakeScreenUnderWindow(window);
    // Other programs' window placements cannot be reached from here; the
    // desktop keeps them across a mode change itself.
    DisplayMode mode;
    bool haveMode = false;
    if (gSettings.displayModeChoice) {
        haveMode = ChooseFullScreenMode(GetDisplayModes(monitor), g.screenWidth, g.screenHeight, g.gameWidth,
                                        g.gameHeight, g.fullScreenBitsPerPixel, &mode);
    }
    // Without a chosen mode the display keeps the monitor's current size.
    g.displayWidth = haveMode ? mode.width : g.screenWidth;
    g.displayHeight = haveMode ? mode.height : g.screenHeight;

    WindowStyle style = GetPlatformWindowStyle(window);
    style.bordered = false;
    style.resizable = false;
    SetPlatformWindowStyle(window, style);
    // The display changes hands: an exclusive hold on it goes first.
    if (gExclusiveDisplayInUse) ReleaseExclusiveDisplayObjects();
    // A null mode asks for full screen at the monitor's current mode.
    const FullScreenResult result = EnterPlatformFullScreen(window, monitor, haveMode ? &mode : nullptr);
    if (result == FullScreenResult::kFailed) {
        // Back in the normal windowed mode, at the game's size where it stood.
        g.mode.layout = WindowLayout::kNormal;
        // The layout is reset before the frame comes back; the game size and any stored place are
        // applied after it.
        RestoreWindowedMode(record);
        gNormalWindow.width = g.gameWidth;
        gNormalWindow.height = g.gameHeight;
        SetPlatformWindowClientSize(window, g.gameWidth, g.gameHeight);
        if (gNormalWindow.placeKnown) SetPlatformWindowFramePosition(window, gNormalWindow.x, gNormalWindow.y);
        ReportErrorNoArgs(kErrorDisplayModeRefused, kNonFatal);
        return;
    }
    if (result == FullScreenResult::kDesktopMode) {
        // The mode was refused: the monitor keeps its own mode and the picture
        // is scaled and centred in it.
        int w = 0, h = 0;
        // The client size the platform actually gave becomes the display; without one, the monitor
        // size is used.
        if (GetPlatformWindowClientSize(window, &w, &h) && w > 0 && h > 0) {
            g.displayWidth = w;
            g.displayHeight = h;
        } else {
            g.displayWidth = g.screenWidth;
            g.displayHeight = g.screenHeight;
        }
    }
    // A nonzero result has already been reported as fatal, so the cursor, the current monitor and
    // the menu stay as they were.
    if (FitOutputToDisplay() != 0) return;
    MoveCursorToMonitorCentre(monitor);
    gCurrentMonitor = monitor;
    SetWindowMenuByPath(record);
}

void SwitchToWindowedMode(WindowRecord* record, bool centred) {
    ScreenGeometry& g = gScreenGeometry;
    const WindowHandle window = record->window.load();
    HideFullScreenMenuBar();
    RestoreWindowedMode(record);
    // The game's size, in the screen the window is back on (its size may
    // have changed meanwhile: the limits follow it).
    gNormalWindow.width = g.outputWidth = g.displayWidth = record->gameWidth;
    gNormalWindow.height = g.outputHeight = g.displayHeight = record->gameHeight;
    SetPlatformWindowClientSize(window, record->gameWidth, record->gameHeight);
    // Read after resizing, so the monitor is the one under the resized window's centre.
    const int monitor = TakeScreenUnderWindow(window);
    gCurrentMonitor = monitor;
    // Where it stood before, with its frame; from the maximised mode, centred
    // on the work area.
    int x = 0, y = 0, w = 0, h = 0;
    if (centred) {
        if (!GetDesktopWorkArea(&x, &y, &w, &h)) x = y = w = h = 0;
        gNormalWindow.placeKnown = true;
        // A work area at (0, 0) of 1920x1040 and a 640x480 game place the frame at (640, 280); an
        // unreadable work area counts as all zero.
        gNormalWindow.x = x + w / 2 - g.gameWidth / 2;
        gNormalWindow.y = y + h / 2 - g.gameHeight / 2;
    }
    // Without centring and without a known place, the window stays where the platform left it.
    if (gNormalWindow.placeKnown) SetPlatformWindowFramePosition(window, gNormalWindow.x, gNormalWindow.y);
    MoveCursorToMonitorCentre(monitor);
}

int SetFullScreen(uint8_t requested) {
    if (!ChangeMainWindowMode(requested != 0 ? ModeEvent::kFullScreenOn : ModeEvent::kFullScreenOff)) return 0;
    // Only a reported change marks the screen layer.
    MarkScreenLayerWhollyDirty(gWindows[0]);
    return 1;
}

void UpdateFullScreenMenuBar() {
    MenuBarWindowState& bar = gMenuBarWindow;
    if (!bar.window) return;
    WindowRecord* main = gWindows[0];
    if (!gScreenGeometry.mode.FullScreen() || !main) {
        HideFullScreenMenuBar();
        return;
    }
    // Starts from the main window's last stored mouse Y, in client coordinates.
    int32_t testedY = main->mouseY.load();
    if (testedY < bar.height) {
        // The bar shows only when the main window has a menu path, at the top-left of the current
        // monitor and as wide as it (at least 1); gCurrentMonitor is clamped into the table.
        if (!bar.shown && main->menuPath[0] != 0) {
            const MonitorRect& m = gMonitorTable[std::clamp<int32_t>(gCurrentMonitor, 0, kMonitorTableSize - 1)];
            SetPlatformWindowPosition(bar.window, m.left, m.top);
            SetPlatformWindowClientSize(bar.window, std::max(1, m.width), bar.height);
            ShowPlatformWindow(bar.window);
            bar.shown = 1;
        }
        int x = 0, y = 0;
        // Inside the band, the host cursor's position replaces the stored Y when it can be read
        // and converted, so hiding goes by where the cursor is now.
        if (GetHostCursorPosition(&x, &y) && ScreenToClientPosition(main->window.load(), &x, &y)) testedY = y;
    }
    if (testedY >= bar.height && bar.shown) {
        HideFullScreenMenuBar();
        // The whole screen layer is marked so the area the bar covered is presented again.
        MarkScreenLayerWhollyDirty(main);
    }
}

void LeaveFullScreenForShutdown() {
    WindowRecord* main = gWindows[0];
    if (!gScreenGeometry.mode.FullScreen() || !main) return;
    // Only the layout is reset after leaving full screen; the frame and the menu are not restored.
    LeavePlatformFullScreen(main->window.load());
    gScreenGeometry.mode.layout = WindowLayout::kNormal;
}

void InitDisplayModes() {
    ScreenGeometry& g = gScreenGeometry;
    g.mode = {};
    g.fitMode = kFitCentred;
    // The table is cleared because EnumerateMonitors leaves entries past the monitor count
    // untouched.
    for (MonitorRect& m : gMonitorTable) m = {};
    ResetWindowSizing();
    // The normal window size starts as the output size left by ResetWindowSizing.
    gNormalWindow.width = g.outputWidth;
    gNormalWindow.height = g.outputHeight;
    DesktopDisplayInfo desktop;
    // The desktop size serves as the screen size until a monitor under the main window replaces
    // it.
    if (GetDesktopDisplayInfo(&desktop)) {
        g.screenWidth = desktop.width;
        g.screenHeight = desktop.height;
    }
    WindowRecord* main = gWindows[0];
    // With window 0 created (its slot not -1), the screen comes from the monitor under it and the
    // window limits follow; otherwise only the table is filled.
    if (main && gWindowSlots[0] != -1) {
        gCurrentMonitor = TakeScreenUnderWindow(main->window.load());
        ApplyMainWindowLimits();
    } else {
        EnumerateMonitors();
    }
}
