// The null backend: windows that exist only in memory. It needs no display, so
// tests and headless runs use it; InjectHostEvent plays the user, and the last
// frame presented to each window is kept for inspection.
#include <cstring>
#include <mutex>

#include "platform/host_input.h"
#include "platform/window_internal.h"

namespace {

struct NullWindowData {
    PresentedFrame frame;
};

std::mutex gInjectedLock;
std::vector<HostEvent> gInjected;

std::mutex gDesktopLock;
DesktopDisplayInfo gDesktop{1920, 1080, 32, 60};
int gWorkArea[4] = {0, 0, 1920, 1080};

// Frame extras of a bordered window: a plausible frame and caption, so sizing
// code sees a difference between window and client size.
constexpr int kNullFrameWidth = 16;
constexpr int kNullFrameHeight = 39;

void Queue(HostEvent event) {
    std::lock_guard lock(gInjectedLock);
    gInjected.push_back(std::move(event));
}

NullWindowData& Data(PlatformWindow& window) { return *static_cast<NullWindowData*>(window.backendData); }

bool Start() {
    // A fresh start has no key down, no joystick and the cursor at the origin,
    // whatever an earlier start left.
    ResetNullHostInput();
    std::lock_guard lock(gInjectedLock);
    gInjected.clear();
    return true;
}

void Stop() {
    std::lock_guard lock(gInjectedLock);
    gInjected.clear();
}

bool CreateWindow(PlatformWindow& window) {
    window.backendData = new NullWindowData;
    return true;
}

void DestroyWindow(PlatformWindow& window) {
    delete static_cast<NullWindowData*>(window.backendData);
    window.backendData = nullptr;
}

void SetShown(PlatformWindow&, bool) {}
void ApplyTitle(PlatformWindow&) {}
void ApplyPosition(PlatformWindow&) {}
void ApplyStyle(PlatformWindow&) {}

void ApplyClientSize(PlatformWindow& window) {
    // A real desktop reports the new size back; so does this one.
    Queue({HostEvent::kResized, window.handle, window.clientWidth, window.clientHeight});
}

bool FrameExtra(PlatformWindow& window, int* width, int* height) {
    *width = window.style.bordered ? kNullFrameWidth : 0;
    *height = window.style.bordered ? kNullFrameHeight : 0;
    return true;
}

void Raise(PlatformWindow& window) {
    if (window.focused) return;
    for (PlatformWindow* other : AllPlatformWindows())
        if (other->focused && other != &window) Queue({HostEvent::kFocusLost, other->handle});
    Queue({HostEvent::kFocusGained, window.handle});
}

void Minimize(PlatformWindow& window) { Queue({HostEvent::kMinimized, window.handle}); }
void Maximize(PlatformWindow& window) { Queue({HostEvent::kMaximized, window.handle}); }
void Restore(PlatformWindow& window) { Queue({HostEvent::kRestored, window.handle}); }

bool Present(PlatformWindow& window, const FrameView& frame, int destX, int destY) {
    PresentedFrame& kept = Data(window).frame;
    kept.width = frame.width;
    kept.height = frame.height;
    kept.destX = destX;
    kept.destY = destY;
    kept.black = false;
    ++kept.presentCount;
    size_t rowBytes = static_cast<size_t>(frame.width) * 4;
    kept.pixels.resize(rowBytes * static_cast<size_t>(frame.height));
    for (int row = 0; row < frame.height; ++row)
        std::memcpy(kept.pixels.data() + rowBytes * static_cast<size_t>(row),
                    frame.pixels + static_cast<size_t>(frame.pitch) * static_cast<size_t>(row), rowBytes);
    return true;
}

bool FillBlack(PlatformWindow& window) {
    PresentedFrame& kept = Data(window).frame;
    kept.black = true;
    kept.width = kept.height = 0;
    kept.pixels.clear();
    return true;
}

void TakeEvents(std::vector<HostEvent>& out) {
    std::lock_guard lock(gInjectedLock);
    for (HostEvent& event : gInjected) out.push_back(std::move(event));
    gInjected.clear();
}

bool DesktopInfo(DesktopDisplayInfo* info) {
    std::lock_guard lock(gDesktopLock);
    *info = gDesktop;
    return true;
}

bool WorkArea(int* x, int* y, int* width, int* height) {
    std::lock_guard lock(gDesktopLock);
    *x = gWorkArea[0];
    *y = gWorkArea[1];
    *width = gWorkArea[2];
    *height = gWorkArea[3];
    return true;
}

void AllowScreenSaver(bool) {}

const WindowBackendOps kNullOps = {
    Start,         Stop,          CreateWindow, DestroyWindow, SetShown, ApplyTitle, ApplyClientSize,
    ApplyPosition, ApplyStyle,    FrameExtra,   Raise,         Minimize, Maximize,   Restore,
    Present,       FillBlack,     TakeEvents,   DesktopInfo,   WorkArea,      AllowScreenSaver,
};

}  // namespace

const WindowBackendOps& NullWindowBackend() { return kNullOps; }

void InjectHostEvent(const HostEvent& event) {
    if (!IsWindowSystemRunning() || CurrentWindowBackend() != WindowBackend::kNull) return;
    Queue(event);
}

bool GetPresentedFrame(WindowHandle handle, PresentedFrame* out) {
    if (!IsWindowSystemRunning() || CurrentWindowBackend() != WindowBackend::kNull) return false;
    bool found = false;
    RunOnWindowThread([&] {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window) return;
        *out = Data(*window).frame;
        found = true;
    });
    return found;
}

void SetNullDesktop(const DesktopDisplayInfo& info, int workX, int workY, int workWidth, int workHeight) {
    std::lock_guard lock(gDesktopLock);
    gDesktop = info;
    gWorkArea[0] = workX;
    gWorkArea[1] = workY;
    gWorkArea[2] = workWidth;
    gWorkArea[3] = workHeight;
}
