#include "engine/window_mode.h"

#include <optional>

#include "core/window_config.h"
#include "core/window_records.h"
#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "engine/window_sizing.h"
#include "platform/window_system.h"

NormalWindow gNormalWindow;

namespace {

using L = WindowLayout;
using V = WindowVisibility;

constexpr uint8_t Bit(L layout) { return static_cast<uint8_t>(1u << static_cast<unsigned>(layout)); }
constexpr uint8_t Bit(V visibility) { return static_cast<uint8_t>(1u << static_cast<unsigned>(visibility)); }
constexpr uint8_t kAnyLayout = 0xF, kAnyVisibility = 0x7;
constexpr uint8_t kAway = Bit(V::kMinimised) | Bit(V::kHidden);
constexpr uint8_t kFull = Bit(L::kFullScreen) | Bit(L::kFullScreenFromMaximised);

// A change: in a layout of `layouts` with a visibility of `visibilities`,
// `event` leads to `layout` and `visibility` (unset: as they were). The
// first row that matches decides; where none matches, nothing changes.
struct Change {
    ModeEvent event;
    uint8_t layouts, visibilities;
    std::optional<L> layout;
    std::optional<V> visibility;
};

const Change kChanges[] = {
    // The maximised mode begins outside full screen, and shows a window
    // that was minimised or hidden.
    {ModeEvent::kMaximise, Bit(L::kNormal) | Bit(L::kMaximised), kAnyVisibility, L::kMaximised, V::kShown},
    // A restore brings a minimised window back in the layout it had (from
    // the taskbar into the maximised mode too); a shown one leaves the
    // maximised mode.
    {ModeEvent::kRestore, kAnyLayout, kAway, std::nullopt, V::kShown},
    {ModeEvent::kRestore, Bit(L::kMaximised), Bit(V::kShown), L::kNormal, std::nullopt},
    {ModeEvent::kMinimise, kAnyLayout, kAnyVisibility, std::nullopt, V::kMinimised},
    {ModeEvent::kHide, kAnyLayout, kAnyVisibility, std::nullopt, V::kHidden},
    // The script's restore ends the maximised mode, and full screen keeps no
    // maximised mode to go back to.
    {ModeEvent::kShowRestored, Bit(L::kMaximised), kAnyVisibility, L::kNormal, V::kShown},
    {ModeEvent::kShowRestored, Bit(L::kFullScreenFromMaximised), kAnyVisibility, L::kFullScreen, V::kShown},
    {ModeEvent::kShowRestored, kAnyLayout, kAnyVisibility, std::nullopt, V::kShown},
    {ModeEvent::kFullScreenOn, Bit(L::kNormal), kAnyVisibility, L::kFullScreen, std::nullopt},
    {ModeEvent::kFullScreenOn, Bit(L::kMaximised), kAnyVisibility, L::kFullScreenFromMaximised, std::nullopt},
    // Leaving full screen ends the maximised mode it was entered from.
    {ModeEvent::kFullScreenOff, kFull, kAnyVisibility, L::kNormal, std::nullopt},
};

WindowHandle MainWindow() {
    WindowRecord* main = gWindows[0];
    return main && gWindowSlots[0] != -1 ? main->window.load() : 0;
}

}  // namespace

WindowMode NextWindowMode(WindowMode mode, ModeEvent event) {
    for (const Change& c : kChanges) {
        if (c.event != event || !(c.layouts & Bit(mode.layout)) || !(c.visibilities & Bit(mode.visibility))) continue;
        return {c.layout.value_or(mode.layout), c.visibility.value_or(mode.visibility)};
    }
    return mode;
}

bool ChangeMainWindowMode(ModeEvent event) {
    const WindowHandle window = MainWindow();
    ScreenGeometry& g = gScreenGeometry;
    const WindowMode from = g.mode, to = NextWindowMode(from, event);
    if (!window || to == from) return false;
    // Leaving the normal windowed mode: where its frame stands is the way back.
    if (from.layout == L::kNormal && to.layout != L::kNormal) {
        gNormalWindow.placeKnown = GetPlatformWindowNormalFramePosition(window, &gNormalWindow.x, &gNormalWindow.y);
    }
    g.mode = to;
    if (!from.FullScreen() && to.FullScreen()) {
        SwitchToFullScreen(gWindows[0]);
    } else if (from.FullScreen() && !to.FullScreen()) {
        SwitchToWindowedMode(gWindows[0], from.layout == L::kFullScreenFromMaximised);
    }
    ApplyMainWindowMode();
    // Back in the normal windowed mode from the maximised mode: its size and
    // place of before, asked after the desktop's restore (a desktop gives a
    // restored window its own idea of them).
    if (from.layout == L::kMaximised && g.mode.layout == L::kNormal) {
        SetPlatformWindowClientSize(window, gNormalWindow.width, gNormalWindow.height);
        if (gNormalWindow.placeKnown) SetPlatformWindowFramePosition(window, gNormalWindow.x, gNormalWindow.y);
    }
    // Shown or hidden last: the state and the place are the window's as it
    // comes (a desktop reads them as it maps a window).
    if (to.visibility == V::kHidden && from.visibility != V::kHidden) HidePlatformWindow(window);
    if (to.visibility != V::kHidden && from.visibility == V::kHidden) ShowPlatformWindow(window);
    return true;
}

void ApplyMainWindowLimits() {
    const WindowHandle window = MainWindow();
    const ScreenGeometry& g = gScreenGeometry;
    const TrackingSizes t = g.mode.layout == L::kNormal && g.outputWidth > 0
                                ? ComputeTrackingSizes(g.gameWidth, g.gameHeight, g.screenWidth, g.screenHeight)
                                : TrackingSizes{};
    if (window) SetPlatformWindowSizeLimits(window, t.minWidth, t.minHeight, t.maxWidth, t.maxHeight);
}

void ApplyMainWindowMode() {
    const WindowHandle window = MainWindow();
    if (!window) return;
    ScreenGeometry& g = gScreenGeometry;
    const WindowMode m = g.mode;
    if (!m.FullScreen()) {
        SetPlatformWindowState(window, m.layout == L::kMaximised, m.Minimised());
        // The maximised mode gives the window its sizing frame.
        WindowStyle style = GetPlatformWindowStyle(window);
        style.resizable = m.layout == L::kMaximised || (style.bordered && ReadWindowConfig().sizingFrame);
        SetPlatformWindowStyle(window, style);
    } else if (m.Minimised()) {
        MinimizePlatformWindow(window);
    } else if (IsPlatformWindowMinimized(window)) {
        RestorePlatformWindow(window);
    }
    ApplyMainWindowLimits();
    if (m.layout == L::kNormal) {
        g.displayWidth = g.outputWidth = gNormalWindow.width;
        g.displayHeight = g.outputHeight = gNormalWindow.height;
        g.fitMode = kFitCentred;
        ReallocScaleBufferForOutput();
    } else if (m.layout == L::kMaximised) {
        int w = 0, h = 0;
        if (GetPlatformWindowClientSize(window, &w, &h) && w > 0 && h > 0) {
            g.displayWidth = w;
            g.displayHeight = h;
        }
        FitOutputToDisplay();
    }
    PositionChildWindows();
}
