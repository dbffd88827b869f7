#include "engine/window_sizing.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "core/screen_geometry.h"
#include "core/window_config.h"
#include "media/embedded_player.h"
#include "media/movie_state.h"
#include "platform/window_system.h"

WindowSizingState gWindowSizing;

namespace {

std::mutex gDeferredLock;
std::vector<std::function<void()>> gDeferred;

double GameAspect(int32_t gameWidth, int32_t gameHeight) {
    return gameHeight > 0 ? static_cast<double>(gameWidth) / gameHeight : 1.0;
}

int32_t Trunc(double v) {
    if (!(v > -2147483648.0 && v < 2147483647.0)) return 0;
    return static_cast<int32_t>(v);
}

bool IsMainWindowed() { return !gScreenGeometry.fullScreen && !gScreenGeometry.maximised; }

}  // namespace

void ResetWindowSizing() {
    WindowSizingState& s = gWindowSizing;
    s.savedDisplayWidth = s.savedDisplayHeight = s.savedOutputWidth = s.savedOutputHeight = 0;
    s.maximiseStyle = s.leaveMaximised = 0;
    s.currentMonitor = 0;
    s.placeKept = 0;
    s.placeX = s.placeY = 0;
    s.dropSizingFrame = 0;
    s.normalPlaceKept = 0;
    s.normalPlaceX = s.normalPlaceY = 0;
    gStyleCountdown = 0;
    std::lock_guard lock(gDeferredLock);
    gDeferred.clear();
}

TrackingSizes ComputeTrackingSizes(int32_t gameWidth, int32_t gameHeight, int32_t screenWidth, int32_t screenHeight) {
    TrackingSizes t;
    if (gameWidth <= 0 || gameHeight <= 0 || screenWidth <= 0 || screenHeight <= 0) return t;
    const double a = GameAspect(gameWidth, gameHeight);
    // The height of the largest client of the game's aspect on the screen.
    const int32_t largestHeight = screenWidth / a > screenHeight ? screenHeight : Trunc(screenWidth / a);
    const int32_t q = std::min(gameWidth, gameHeight) / 4;
    t.minWidth = std::max(1, Trunc(q * a));
    t.minHeight = std::max(1, q);
    t.maxWidth = std::max(t.minWidth, Trunc(largestHeight * a));
    t.maxHeight = std::max(t.minHeight, largestHeight);
    t.valid = true;
    return t;
}

ClientSize AspectKeepingClient(int32_t gameWidth, int32_t gameHeight, int32_t clientWidth, int32_t clientHeight,
                               int32_t screenWidth, int32_t screenHeight) {
    const double a = GameAspect(gameWidth, gameHeight);
    const int32_t w = std::min(clientWidth, screenWidth), h = std::min(clientHeight, screenHeight);
    const double r = h != 0 ? static_cast<double>(w) / h : 1.0;
    ClientSize size{w, h};
    if (r > a) {
        const int32_t followed = Trunc(a * h + 0.5);
        if (followed > 0) size.width = followed;
    } else {
        const int32_t followed = Trunc(w / a + 0.5);
        if (followed > 0) size.height = followed;
    }
    return size;
}

void RunOnFrameThread(std::function<void()> change) {
    if (!ReadWindowConfig().gameThreadMode) {
        change();
        return;
    }
    std::lock_guard lock(gDeferredLock);
    gDeferred.push_back(std::move(change));
}

void RunDeferredWindowChanges() {
    std::vector<std::function<void()>> changes;
    {
        std::lock_guard lock(gDeferredLock);
        changes.swap(gDeferred);
    }
    for (auto& change : changes) change();
}

void ApplyMainWindowSizeLimits() {
    WindowRecord* main = gWindows[0];
    if (!main || gWindowSlots[0] == -1) return;
    const WindowHandle window = main->window.load();
    const ScreenGeometry& g = gScreenGeometry;
    if (!IsMainWindowed() || g.outputWidth == 0 || g.outputHeight == 0) {
        SetPlatformWindowSizeLimits(window, 0, 0, 0, 0);
        return;
    }
    const TrackingSizes t = ComputeTrackingSizes(g.gameWidth, g.gameHeight, g.screenWidth, g.screenHeight);
    if (t.valid) SetPlatformWindowSizeLimits(window, t.minWidth, t.minHeight, t.maxWidth, t.maxHeight);
}

void HandleSize(WindowRecord* record, uintptr_t kind, int32_t clientWidth, int32_t clientHeight) {
    ScreenGeometry& g = gScreenGeometry;
    const WindowHandle window = record->window.load();
    if (!window || kind == kSizeMinimized) return;
    const bool main = record->index == 0;
    if (main && IsMainWindowed() && gStyleCountdown.load() > 0) return;

    if (g.fullScreen || g.maximised || !main) {
        // A sub window keeps its game size; the main window in full screen or
        // maximised is sized by the desktop.
        if (!main && (clientWidth != record->gameWidth || clientHeight != record->gameHeight) &&
            record->gameWidth > 0 && record->gameHeight > 0)
            SetPlatformWindowClientSize(window, record->gameWidth, record->gameHeight);
        if (main) PositionChildWindows();
        return;
    }

    const ClientSize size =
        AspectKeepingClient(g.gameWidth, g.gameHeight, clientWidth, clientHeight, g.screenWidth, g.screenHeight);
    if (size.width <= 0 || size.height <= 0) return;
    if (size.width != clientWidth || size.height != clientHeight)
        SetPlatformWindowClientSize(window, size.width, size.height);
    g.displayWidth = g.outputWidth = size.width;
    g.displayHeight = g.outputHeight = size.height;
    ReallocScaleBufferForOutput();
    PositionChildWindows();
}

void TakeMainWindowSizeAfterFullScreen() {
    WindowRecord* main = gWindows[0];
    if (!main || gWindowSlots[0] == -1 || !IsMainWindowed()) return;
    int w = 0, h = 0;
    if (!GetPlatformWindowClientSize(main->window.load(), &w, &h)) return;
    if (w != gScreenGeometry.displayWidth || h != gScreenGeometry.displayHeight) HandleSize(main, kSizeRestored, w, h);
}

void HandleWindowPosChanged(WindowRecord* record) {
    ScreenGeometry& g = gScreenGeometry;
    WindowSizingState& s = gWindowSizing;
    if (record->index != 0 || g.fullScreen) return;
    if (s.leaveMaximised) {
        s.leaveMaximised = 0;
        g.maximised = 0;
        g.outputWidth = s.savedOutputWidth;
        g.outputHeight = s.savedOutputHeight;
        g.displayWidth = s.savedDisplayWidth;
        g.displayHeight = s.savedDisplayHeight;
        s.savedOutputWidth = s.savedOutputHeight = s.savedDisplayWidth = s.savedDisplayHeight = 0;
        // The window itself goes back to the windowed size, then loses the
        // sizing frame the maximised mode gave it.
        const WindowHandle window = record->window.load();
        if (g.displayWidth > 0 && g.displayHeight > 0) SetPlatformWindowClientSize(window, g.displayWidth, g.displayHeight);
        if (s.dropSizingFrame) {
            s.dropSizingFrame = 0;
            WindowStyle style = GetPlatformWindowStyle(window);
            style.resizable = false;
            SetPlatformWindowStyle(window, style);
        }
        ReallocScaleBufferForOutput();
        ApplyMainWindowSizeLimits();
        // Last, so that it is the last word the desktop hears about the place.
        if (s.normalPlaceKept) {
            s.normalPlaceKept = 0;
            SetPlatformWindowFramePosition(window, s.normalPlaceX, s.normalPlaceY);
        }
        PositionChildWindows();
        return;
    }
    if (!g.maximised) return;
    int w = 0, h = 0;
    if (!GetPlatformWindowClientSize(record->window.load(), &w, &h)) return;
    if (w == g.displayWidth && h == g.displayHeight) return;
    g.displayWidth = w;
    g.displayHeight = h;
    ComputeFullScreenOutputSize(g.gameWidth, g.gameHeight, w, h);
    PositionChildWindows();
}

void PositionChildWindows() {
    PositionMovieWindow();
    PositionEmbeddedPlayerWindow();
}

void HandleMove(WindowRecord* record) {
    if (record->index != 0 || gScreenGeometry.fullScreen) return;
    EnumerateMonitors();
    const int monitor = FindWindowMonitor(record->window.load());
    const MonitorRect& m = gMonitorTable[monitor];
    if (m.width > 0 && m.height > 0) {
        gScreenGeometry.screenWidth = m.width;
        gScreenGeometry.screenHeight = m.height;
    }
    if (gWindowSizing.currentMonitor.exchange(monitor) != monitor) ApplyMainWindowSizeLimits();
}

void BeginMaximisedWindowMode(WindowRecord* record, bool placeKnown, int32_t placeX, int32_t placeY) {
    ScreenGeometry& g = gScreenGeometry;
    if (record->index != 0 || g.fullScreen || g.maximised) return;
    WindowSizingState& s = gWindowSizing;
    const WindowHandle window = record->window.load();
    s.maximiseStyle = 1;
    WindowStyle style = GetPlatformWindowStyle(window);
    style.resizable = true;
    SetPlatformWindowStyle(window, style);
    s.savedDisplayWidth = g.displayWidth;
    s.savedDisplayHeight = g.displayHeight;
    s.savedOutputWidth = g.outputWidth;
    s.savedOutputHeight = g.outputHeight;
    s.normalPlaceKept = placeKnown ? 1 : 0;
    s.normalPlaceX = placeX;
    s.normalPlaceY = placeY;
    g.maximised = 1;
    SetPlatformWindowSizeLimits(window, 0, 0, 0, 0);
}

void PrepareLeaveMaximisedWindowMode(WindowRecord* record, bool minimised) {
    if (record->index != 0 || gScreenGeometry.fullScreen) return;
    WindowSizingState& s = gWindowSizing;
    const WindowHandle window = record->window.load();
    const bool leaving = !minimised && gScreenGeometry.maximised;
    if (s.maximiseStyle) {
        s.maximiseStyle = 0;
        if (leaving) {
            s.dropSizingFrame = ReadWindowConfig().sizingFrame ? 0 : 1;
        } else if (!ReadWindowConfig().sizingFrame) {
            WindowStyle style = GetPlatformWindowStyle(window);
            style.resizable = false;
            SetPlatformWindowStyle(window, style);
        }
    }
    if (leaving) {
        s.leaveMaximised = 1;
        // The desktop may put the window back without a size change to report:
        // the sizes of the windowed mode come back all the same.
        PostWindowMessage(window, WM_WINDOWPOSCHANGED, 0, 0);
    }
}
