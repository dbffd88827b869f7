#include "engine/window_sizing.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "engine/window_mode.h"
#include "core/screen_geometry.h"
#include "core/window_config.h"
#include "media/embedded_player.h"
#include "media/movie_state.h"
#include "platform/window_system.h"

std::atomic<int32_t> gCurrentMonitor{0};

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

}  // namespace

void ResetWindowSizing() {
    gCurrentMonitor = 0;
    gNormalWindow = {};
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

namespace {

// The normal windowed mode's client: the game's aspect, within the screen.
void FollowClient(WindowHandle window, int32_t clientWidth, int32_t clientHeight) {
    const ScreenGeometry& g = gScreenGeometry;
    const ClientSize size =
        AspectKeepingClient(g.gameWidth, g.gameHeight, clientWidth, clientHeight, g.screenWidth, g.screenHeight);
    if (size.width <= 0 || size.height <= 0) return;
    if (size.width != clientWidth || size.height != clientHeight)
        SetPlatformWindowClientSize(window, size.width, size.height);
    gNormalWindow.width = size.width;
    gNormalWindow.height = size.height;
    ApplyMainWindowMode();
}

}  // namespace

// A windowed client larger than the new screen is made to fit it. Windows
// asks a window for its limits as each drag begins; here they are told ahead.
void FollowMainWindowScreen(WindowRecord* record) {
    ScreenGeometry& g = gScreenGeometry;
    if (record->index != 0 || g.mode.FullScreen()) return;
    const int32_t width = g.screenWidth, height = g.screenHeight;
    const int monitor = TakeScreenUnderWindow(record->window.load());
    if (gCurrentMonitor.exchange(monitor) == monitor && width == g.screenWidth && height == g.screenHeight) return;
    if (g.mode.layout == WindowLayout::kNormal)
        FollowClient(record->window.load(), gNormalWindow.width, gNormalWindow.height);
    else
        ApplyMainWindowMode();
}

void HandleSize(WindowRecord* record, uintptr_t kind, int32_t clientWidth, int32_t clientHeight) {
    ScreenGeometry& g = gScreenGeometry;
    const WindowHandle window = record->window.load();
    if (!window || kind == kSizeMinimized) return;
    if (record->index != 0) {
        // A sub window keeps its game size.
        if ((clientWidth != record->gameWidth || clientHeight != record->gameHeight) && record->gameWidth > 0 &&
            record->gameHeight > 0)
            SetPlatformWindowClientSize(window, record->gameWidth, record->gameHeight);
        return;
    }
    const WindowMode m = g.mode;
    // The maximised mode and full screen show the picture fitted to the
    // client the desktop gives.
    if (m.layout != WindowLayout::kNormal) {
        if (clientWidth == g.displayWidth && clientHeight == g.displayHeight) return;
        g.displayWidth = clientWidth;
        g.displayHeight = clientHeight;
        FitOutputToDisplay();
        PositionChildWindows();
        return;
    }
    // A size of another state than the normal one is the desktop's on its
    // way to the state the mode asks for.
    if (kind == kSizeRestored) FollowClient(window, clientWidth, clientHeight);
}

void PositionChildWindows() {
    PositionMovieWindow();
    PositionEmbeddedPlayerWindow();
}
