// The window calls beyond plain windows: monitors and their modes, full screen,
// size limits, stacking, attention, shapes and the wrapping of another program's
// window. Each runs on the window thread, like every backend call.
#include <algorithm>
#include <utility>

#include "platform/window_desktop_state.h"
#include "platform/window_internal.h"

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
    if (display < 0) return FullScreenResult::kFailed;
    return OnPlatformWindowOr(handle, FullScreenResult::kFailed, [&](PlatformWindow& window) {
        if (window.destroying) return FullScreenResult::kFailed;
        // The way back: kept on the first entry only, a change of mode while
        // in full screen must not keep the full-screen place.
        const bool keep = !window.fullScreen;
        int x = 0, y = 0;
        RecordedFramePlace(window, &x, &y);
        const int width = window.clientWidth, height = window.clientHeight;
        FullScreenResult result = CurrentWindowOps().enterFullScreen(window, display, mode);
        if (result != FullScreenResult::kFailed) {
            // A hidden window stands on the monitor's corner all the same.
            if (!window.shown && window.withdrawnFrame) window.withdrawnFrame = FramePlace{window.x, window.y};
            if (keep) window.beforeFullScreen = BeforeFullScreen{{x, y}, width, height};
            window.fullScreen = true;
        }
        return result;
    });
}

void LeavePlatformFullScreen(WindowHandle handle) {
    OnPlatformWindow(handle, [](PlatformWindow& window) {
        if (!window.fullScreen) return;
        CurrentWindowOps().leaveFullScreen(window);
        window.fullScreen = false;
        const std::optional<BeforeFullScreen> before = std::exchange(window.beforeFullScreen, std::nullopt);
        if (!before) return;
        window.clientWidth = before->width;
        window.clientHeight = before->height;
        // Full screen moved the window since anything asked before it (a
        // place asked while minimised waits for the normal state): the way
        // back is asked anew, not taken as on its way.
        window.ask.size = {};
        window.ask.frame = {};
        AskClientSize(window);
        AskFramePlace(window, before->frame.x, before->frame.y);
    });
}

bool IsPlatformWindowFullScreen(WindowHandle handle) {
    return OnPlatformWindowOr(handle, false, [](PlatformWindow& window) { return window.fullScreen; });
}

void SetPlatformWindowSizeLimits(WindowHandle handle, int minWidth, int minHeight, int maxWidth, int maxHeight) {
    OnPlatformWindow(handle, [&](PlatformWindow& window) {
        minWidth = std::max(0, minWidth);
        minHeight = std::max(0, minHeight);
        maxWidth = std::max(0, maxWidth);
        maxHeight = std::max(0, maxHeight);
        // (SDL follows each change of a window's limits with a move.)
        if (minWidth == window.minWidth && minHeight == window.minHeight && maxWidth == window.maxWidth &&
            maxHeight == window.maxHeight)
            return;
        window.minWidth = minWidth;
        window.minHeight = minHeight;
        window.maxWidth = maxWidth;
        window.maxHeight = maxHeight;
        CurrentWindowOps().applySizeLimits(window);
    });
}

bool RestackPlatformWindow(WindowHandle handle, WindowStacking stacking, WindowHandle reference) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        PlatformWindow* other = stacking == WindowStacking::kBehind ? FindPlatformWindow(reference) : nullptr;
        if (stacking == WindowStacking::kBehind && (!other || other == &window)) return false;
        return CurrentWindowOps().restack(window, stacking, other);
    });
}

bool FlashPlatformWindow(WindowHandle handle, int count, int intervalMs) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        return CurrentWindowOps().flash(window, count, intervalMs);
    });
}

bool SetPlatformWindowShape(WindowHandle handle, const std::vector<ShapeRect>& rects) {
    return OnPlatformWindowOr(handle, false, [&](PlatformWindow& window) {
        std::vector<ShapeRect> previous = std::exchange(window.shape, rects);
        if (CurrentWindowOps().applyShape(window)) return true;
        window.shape = std::move(previous);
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
