// The host input calls: each runs on the window thread with the backend of the
// running window system. The window drag and the coordinate conversions are
// the same for every backend.
#include "platform/host_input.h"

#include <atomic>
#include <cstring>

#include "platform/host_input_internal.h"
#include "platform/menu_tracking.h"
#include "platform/window_internal.h"

namespace {

// The table is chosen again on each call: kSdl gets the real devices, and every other backend gets
// the null one.
const HostInputOps& Ops() {
    return CurrentWindowBackend() == WindowBackend::kSdl ? SdlHostInput() : NullHostInput();
}

// Runs the body with the backend's table on the window thread, with the caller's locals captured
// by reference. With no window system the body never runs, so each caller's preset result is what
// it returns.
template <class F>
void OnWindowThread(F&& body) {
    if (!IsWindowSystemRunning()) return;
    RunOnWindowThread([&] { body(Ops()); });
}

// The window drag: where the cursor and the window were when it began.
struct WindowDrag {
    WindowHandle window = 0;
    int cursorX = 0, cursorY = 0;
    int windowX = 0, windowY = 0;
};
// Only the window thread reads or writes gDrag. gDragging is atomic, so IsHostWindowDragging and
// the early check in ContinueHostWindowDrag can read it from any thread.
WindowDrag gDrag;  // window thread only
std::atomic<bool> gDragging{false};
// Keys and buttons that were down when a menu closed were the menu's: the game
// sees them up until they are let go. Window thread only.
uint8_t gHeldByMenu[256] = {};

}  // namespace

// States are cleared first, so every key reads up when nothing runs.
void ReadHostKeyStates(uint8_t states[256]) {
    std::memset(states, 0, 256);
    OnWindowThread([&](const HostInputOps& ops) {
        ops.readKeyStates(states);
        // A key the menu held is hidden while it stays down, and the first read that sees it up
        // drops the mark. For example, after Enter closes a menu, reads give 0 for Enter until it
        // is released, and a later press reaches the game.
        for (int key = 0; key < 256; ++key) {
            if (!gHeldByMenu[key]) continue;
            if (states[key] & 0x80) states[key] = 0;
            else gHeldByMenu[key] = 0;
        }
    });
}

// Calls the backend table directly, not through OnWindowThread, and only ever sets marks;
// ReadHostKeyStates is what clears them.
void KeepMenuKeysFromGame() {
    uint8_t states[256] = {};
    Ops().readKeyStates(states);
    for (int key = 0; key < 256; ++key)
        if (states[key] & 0x80) gHeldByMenu[key] = 1;
}

bool GetHostCursorPosition(int* x, int* y) {
    bool read = false;
    *x = *y = 0;
    OnWindowThread([&](const HostInputOps& ops) { read = ops.cursorPosition(x, y); });
    return read;
}

void SetHostCursorPosition(int x, int y) {
    OnWindowThread([&](const HostInputOps& ops) { ops.setCursorPosition(x, y); });
}

// The client origin lies below the menu strip. For example, a window at (100, 50) with a 20-pixel
// strip turns desktop (130, 90) into (30, 20). An unknown window leaves x and y untouched and
// gives false.
bool ScreenToClientPosition(WindowHandle handle, int* x, int* y) {
    bool done = false;
    OnWindowThread([&](const HostInputOps&) {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window) return;
        *x -= window->x;
        *y -= window->y + MenuStripHeightOf(*window);
        done = true;
    });
    return done;
}

bool ClientToScreenPosition(WindowHandle handle, int* x, int* y) {
    bool done = false;
    OnWindowThread([&](const HostInputOps&) {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window) return;
        *x += window->x;
        *y += window->y + MenuStripHeightOf(*window);
        done = true;
    });
    return done;
}

void ShowHostCursor(bool shown) {
    OnWindowThread([&](const HostInputOps& ops) { ops.showCursor(shown); });
}

void SetHostSystemCursor(SystemCursorShape shape) {
    OnWindowThread([&](const HostInputOps& ops) { ops.setSystemCursor(shape); });
}

HostCursor CreateHostColorCursor(const uint8_t* pixels, int width, int height, int pitch, int hotX, int hotY) {
    // A pitch must cover 4 bytes per pixel: a width of 32 needs a pitch of at least 128.
    if (!pixels || width <= 0 || height <= 0 || pitch < width * 4) return 0;
    HostCursor cursor = 0;
    OnWindowThread([&](const HostInputOps& ops) {
        cursor = ops.createColorCursor(pixels, width, height, pitch, hotX, hotY);
    });
    return cursor;
}

void SetHostCursor(HostCursor cursor) {
    // A 0 handle is ignored, so the 0 from a failed create can be passed on without effect.
    if (!cursor) return;
    OnWindowThread([&](const HostInputOps& ops) { ops.setCursor(cursor); });
}

void DestroyHostCursor(HostCursor cursor) {
    if (!cursor) return;
    OnWindowThread([&](const HostInputOps& ops) { ops.destroyCursor(cursor); });
}

int OpenHostJoysticks() {
    int count = 0;
    OnWindowThread([&](const HostInputOps& ops) { count = ops.openJoysticks(); });
    // The backend's count is clamped to 0..kMaxHostJoysticks.
    return count < 0 ? 0 : (count > kMaxHostJoysticks ? kMaxHostJoysticks : count);
}

bool ReadHostJoystick(int index, HostJoystickState* state) {
    if (index < 0 || index >= kMaxHostJoysticks) return false;
    bool connected = false;
    OnWindowThread([&](const HostInputOps& ops) { connected = ops.readJoystick(index, state); });
    return connected;
}

void CloseHostJoysticks() {
    OnWindowThread([&](const HostInputOps& ops) { ops.closeJoysticks(); });
}

void BeginHostWindowDrag(WindowHandle handle) {
    OnWindowThread([&](const HostInputOps& ops) {
        PlatformWindow* window = FindPlatformWindow(handle);
        if (!window) return;
        // Holds the window's start position; a failed cursor read means no drag is begun.
        WindowDrag drag{handle, 0, 0, window->x, window->y};
        if (!ops.cursorPosition(&drag.cursorX, &drag.cursorY)) return;
        gDrag = drag;
        gDragging = true;
    });
}

void ContinueHostWindowDrag() {
    if (!gDragging.load()) return;
    OnWindowThread([&](const HostInputOps& ops) {
        uint8_t keys[256] = {};
        ops.readKeyStates(keys);
        PlatformWindow* window = FindPlatformWindow(gDrag.window);
        int x = 0, y = 0;
        // The drag ends when the window is gone, the left button (virtual key 1) is up, or the
        // cursor cannot be read.
        if (!window || !(keys[1] & 0x80) || !ops.cursorPosition(&x, &y)) {
            gDragging = false;
            gDrag = {};
            return;
        }
        // The new place is the start position plus how far the cursor has moved. For example, a
        // window at (200, 100) with the cursor at (250, 110), and the cursor now at (270, 105),
        // gives (220, 95). An unchanged position is not set again.
        const int newX = gDrag.windowX + (x - gDrag.cursorX), newY = gDrag.windowY + (y - gDrag.cursorY);
        if (newX == window->x && newY == window->y) return;
        SetPlatformWindowPosition(gDrag.window, newX, newY);
    });
}

bool IsHostWindowDragging() { return gDragging.load(); }

// Runs on the caller's thread and clears the drag and all menu-held marks before the backend's own
// release.
void ReleaseHostInput() {
    gDragging = false;
    gDrag = {};
    std::memset(gHeldByMenu, 0, sizeof gHeldByMenu);
    Ops().release();
}
