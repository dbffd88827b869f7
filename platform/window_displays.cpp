// The window calls beyond plain windows: monitors and their modes, full screen,
// size limits, stacking, attention, shapes and the wrapping of another program's
// window. Each runs on the window thread, like every backend call.
#include <algorithm>
#include <utility>

#include "platform/window_desktop_state.h"
#include "platform/window_internal.h"

namespace {

template <class R, class F>
R OnWindowThreadOr(R fallback, F&& body) {
    if (!IsWindowSystemRunning()) return fallback;
    R result = fallback;
    std::function<void()> call = [&] { result = body(); };
    if (!RunOnWindowThread(call)) return fallback;
    return result;
}

}  // namespace

int GetDisplayCount() {
    return OnWindowThreadOr(0, [] { return CurrentWindowOps().displayCount(); });
}

bool GetDisplayBounds(int display, DisplayBounds* out) {
    return OnWindowThreadOr(false, [&] { return display >= 0 && CurrentWindowOps().displayBounds(display, out); });
}

std::vector<DisplayMode> GetDisplayModes(int display) {
    return OnWindowThreadOr(std::vector<DisplayMode>(), [&] {
        std::vector<DisplayMode> modes;
        if (display >= 0) CurrentWindowOps().displayModes(display, modes);
        return modes;
    });
}

FullScreenResult EnterPlatformFullScreen(WindowHandle handle, int display, const DisplayMode* mode) {
    return OnWindowThreadOr(FullScreenResult::kFailed, [&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window || window->destroying || display < 0) return FullScreenResult::kFailed;
        // The way back: kept on the first entry only, a change of mode while
        // in full screen must not keep the full-screen place.
        const bool keep = !window->fullScreen;
        int x = 0, y = 0;
        RecordedFramePlace(*window, &x, &y);
        const int width = window->clientWidth, height = window->clientHeight;
        FullScreenResult result = CurrentWindowOps().enterFullScreen(*window, display, mode);
        if (result != FullScreenResult::kFailed) {
            // A hidden window stands on the monitor's corner all the same.
            if (!window->shown && window->withdrawnFrameKnown) {
                window->withdrawnFrameX = window->x;
                window->withdrawnFrameY = window->y;
            }
            if (keep) {
                window->keptBeforeFullScreen = true;
                window->frameXBefore = x;
                window->frameYBefore = y;
                window->widthBefore = width;
                window->heightBefore = height;
            }
            window->fullScreen = true;
        }
        return result;
    });
}

void LeavePlatformFullScreen(WindowHandle handle) {
    OnWindowThreadOr(0, [&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (window && window->fullScreen) {
            CurrentWindowOps().leaveFullScreen(*window);
            window->fullScreen = false;
            if (window->keptBeforeFullScreen) {
                window->keptBeforeFullScreen = false;
                window->clientWidth = window->widthBefore;
                window->clientHeight = window->heightBefore;
                // Full screen moved the window since anything asked before
                // it (a place asked while minimised waits for the normal
                // state): the way back is asked anew, not taken as on its way.
                window->ask.size = {};
                window->ask.frame = {};
                AskClientSize(*window);
                AskFramePlace(*window, window->frameXBefore, window->frameYBefore);
            }
        }
        return 0;
    });
}

bool IsPlatformWindowFullScreen(WindowHandle handle) {
    return OnWindowThreadOr(false, [&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        return window && window->fullScreen;
    });
}

void SetPlatformWindowSizeLimits(WindowHandle handle, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    OnWindowThreadOr(0, [&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window) return 0;
        const int limits[4] = {std::max(0, minWidth), std::max(0, minHeight), std::max(0, maxWidth),
                               std::max(0, maxHeight)};
        // (SDL follows each change of a window's limits with a move.)
        if (limits[0] == window->minWidth && limits[1] == window->minHeight && limits[2] == window->maxWidth &&
            limits[3] == window->maxHeight)
            return 0;
        window->minWidth = limits[0];
        window->minHeight = limits[1];
        window->maxWidth = limits[2];
        window->maxHeight = limits[3];
        CurrentWindowOps().applySizeLimits(*window);
        return 0;
    });
}

bool RestackPlatformWindow(WindowHandle handle, WindowStacking stacking, WindowHandle reference) {
    return OnWindowThreadOr(false, [&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window) return false;
        PlatformWindow* other = stacking == WindowStacking::kBehind ? FindPlatformWindow(reference) : nullptr;
        if (stacking == WindowStacking::kBehind && (!other || other == window)) return false;
        return CurrentWindowOps().restack(*window, stacking, other);
    });
}

bool FlashPlatformWindow(WindowHandle handle, int count, int intervalMs) {
    return OnWindowThreadOr(false, [&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        return window && CurrentWindowOps().flash(*window, count, intervalMs);
    });
}

bool SetPlatformWindowShape(WindowHandle handle, const std::vector<ShapeRect>& rects) {
    return OnWindowThreadOr(false, [&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window) return false;
        std::vector<ShapeRect> previous = std::exchange(window->shape, rects);
        if (CurrentWindowOps().applyShape(*window)) return true;
        window->shape = std::move(previous);
        return false;
    });
}

WindowHandle AdoptForeignWindow(uint64_t nativeId, WindowProc proc, void* userData) {
    if (nativeId == 0) return 0;
    return OnWindowThreadOr<WindowHandle>(0, [&]() -> WindowHandle {
        return AddPlatformWindow(proc, userData, [&](PlatformWindow& window) {
            window.foreignId = nativeId;
            window.className = "foreign";
            return CurrentWindowOps().adoptForeign(window, nativeId);
        });
    });
}

void ReleaseVanishedForeignWindows() {
    std::vector<WindowHandle> gone;
    for (PlatformWindow* window : AllPlatformWindows())
        if (window->foreignId && !window->destroying && !CurrentWindowOps().foreignAlive(*window)) gone.push_back(window->handle);
    for (WindowHandle handle : gone) DestroyPlatformWindow(handle);
}
