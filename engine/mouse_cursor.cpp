/*
 * Keeps the mouse cursor's state: a shown flag and a pending request that callers set, which the
 * host cursor follows only when UpdateCursorAutoHide runs ApplyPendingShowCursor at the end of its
 * frame work. The auto-hide timer lives in window 0's record, started by a held keyboard key and
 * stopped by what reveals the cursor. A cursor made from a layer is owned here and destroyed when
 * replaced, reset or shut down. The dialog and shutdown paths change the host cursor at once.
 */
#include "engine/mouse_cursor.h"

#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "engine/key_state_table.h"
#include "core/screen_geometry.h"
#include "platform/clock.h"

CursorState gCursorState;

namespace {

// "CURSOR ERR.\r\nレイヤサイズが %dx%d ではありません。"
constexpr char kLayerSizeWrong[] =
    "CURSOR ERR.\r\n\x83\x8c\x83\x43\x83\x84\x83\x54\x83\x43\x83\x59\x82\xaa %dx%d "
    "\x82\xc5\x82\xcd\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "CURSOR CreateIconIndirect エラー"
constexpr char kCursorNotMade[] = "CURSOR CreateIconIndirect \x83\x47\x83\x89\x81\x5b";

// Down this frame or for longer; the counter is 1 or more.
bool Held(uint32_t key) { return gKeyStateTable.keys[key].frameCounter > 0; }

}  // namespace

void ResetCursorState() {
    // The owned layer cursor is destroyed, so a reset leaks no host cursor.
    if (gCursorState.layerCursor) DestroyHostCursor(gCursorState.layerCursor);
    gCursorState.layerCursor = 0;
    gCursorState.shown = 1;
    gCursorState.pendingRequest = kCursorRequestNone;
    gCursorState.mode = kCursorModeAutoHide;
    gCursorState.autoHideOn = 1;
    gCursorState.autoHideDelay = kDefaultAutoHideDelayMs;
}

void RequestCursorShow() {
    // When the cursor is already shown, nothing is queued and a running timer keeps going.
    if (gCursorState.shown.load()) return;
    // Stopping the timer keeps the hide from firing again at once; the next held key starts it
    // again.
    if (gWindows[0]) gWindows[0]->autoHideRunning = 0;
    gCursorState.pendingRequest = kCursorRequestShow;
    gCursorState.shown = 1;
}

void RequestCursorHide() {
    gCursorState.pendingRequest = kCursorRequestHide;
    gCursorState.shown = 0;
}

void ShowCursorForDialog() {
    RequestCursorShow();
    ShowHostCursor(true);
}

void ApplyPendingShowCursor() {
    // Taking and clearing the request in one step means a request set by another thread between a
    // read and a clear cannot be lost.
    const uint8_t request = gCursorState.pendingRequest.exchange(kCursorRequestNone);
    if (request == kCursorRequestShow)
        ShowHostCursor(true);
    else if (request == kCursorRequestHide)
        ShowHostCursor(false);
}

void UpdateCursorAutoHide() {
    WindowRecord* main = gWindows[0];
    if (main) {
        // Only kKeyAny, any keyboard key, starts the timer.
        if (gCursorState.autoHideOn && !main->autoHideRunning && Held(kKeyAny)) {
            main->autoHideRunning = 1;
            main->autoHideStart = timeGetTime();
        }
        if (main->autoHideRunning) {
            // Unsigned differences stay right when the clock wraps.
            const uint32_t sinceStart = gFrameCounters.frameTime.load() - main->autoHideStart;
            // For example, with a delay of 3000, a start of 1000 and a frame time of 4500, 3500
            // passes and the cursor hides. A frame time of 900 wraps the difference past
            // 0x80000000, so it is treated as not started yet.
            if (sinceStart > gCursorState.autoHideDelay && sinceStart < 0x80000000u && gCursorState.shown.load())
                RequestCursorHide();
        }
        if (main->autoHideRunning && gCursorState.autoHideOn) {
            const bool menuBarShown = gScreenGeometry.mode.FullScreen() && gMenuBarWindow.shown.load();
            const bool reveal = main->outsideWindow.load() || menuBarShown ||
                                (main->revealOnMove && Held(kKeyMouseMoved)) ||
                                (main->revealOnButton &&
                                 (Held(kKeyMouseLeft) || Held(kKeyMouseRight) || Held(kKeyMouseMiddle))) ||
                                (main->revealOnWheel && (Held(kKeyWheelUp) || Held(kKeyWheelDown)));
            // Leaving the window, a shown full-screen menu bar, or an enabled kind of movement,
            // button or wheel input stops the timer and shows the cursor.
            if (reveal) {
                main->autoHideRunning = 0;
                RequestCursorShow();
            }
        }
    }
    ApplyPendingShowCursor();
}

// Numbers 1 to 13 pick a shape. Anything else, including 0 and negatives, gives the arrow.
SystemCursorShape CursorShapeFromNumber(int64_t number) {
    switch (number) {
        case 1: return SystemCursorShape::kIBeam;
        case 2: return SystemCursorShape::kWait;
        case 3: return SystemCursorShape::kCross;
        case 4: return SystemCursorShape::kUpArrow;
        case 5: return SystemCursorShape::kSizeNwse;
        case 6: return SystemCursorShape::kSizeNesw;
        case 7: return SystemCursorShape::kSizeWe;
        case 8: return SystemCursorShape::kSizeNs;
        case 9: return SystemCursorShape::kSizeAll;
        case 10: return SystemCursorShape::kNo;
        case 11: return SystemCursorShape::kHand;
        case 12: return SystemCursorShape::kAppStarting;
        case 13: return SystemCursorShape::kHelp;
        default: return SystemCursorShape::kArrow;
    }
}

HostCursor CreateCursorFromLayer(const uint8_t* pixels, int32_t pixelWidth, int32_t pixelHeight, int32_t pitch,
                                 int32_t width, int32_t height, int32_t hotX, int32_t hotY) {
    // The picture must match the requested size exactly. The message reports the requested width
    // and height. A failure gives 0.
    if (!pixels || pixelWidth != width || pixelHeight != height) {
        ShowMessageBox("", kLayerSizeWrong, width, height);
        return 0;
    }
    const HostCursor cursor = CreateHostColorCursor(pixels, width, height, pitch, hotX, hotY);
    if (!cursor) ShowMessageBox("", kCursorNotMade);
    return cursor;
}

void UseLayerCursor(HostCursor cursor) {
    if (!cursor) return;
    const HostCursor previous = gCursorState.layerCursor;
    // The new cursor is set before the previous one is destroyed, so the host never holds a
    // destroyed cursor. A null cursor keeps the current one.
    SetHostCursor(cursor);
    gCursorState.layerCursor = cursor;
    if (previous) DestroyHostCursor(previous);
}

void ShowCursorForShutdown() {
    ShowHostCursor(true);
    // Shows the cursor first, then frees the owned layer cursor.
    if (gCursorState.layerCursor) DestroyHostCursor(gCursorState.layerCursor);
    gCursorState.layerCursor = 0;
}
