// The mouse cursor: shown or hidden (by scripts, by the mouse switch and by the
// automatic hiding while the keyboard is used), its shape, and the cursor made
// from a layer's picture.
//
// Changes of visibility are requested and applied once per frame by the frame
// thread; the window procedure and the dialogs request the cursor shown from
// the main thread, so the request and the shown byte are atomic.
#pragma once
#include <atomic>
#include <cstdint>

#include "platform/host_input.h"

struct TreeNode;

inline constexpr uint8_t kCursorRequestNone = 0;
inline constexpr uint8_t kCursorRequestShow = 1;
inline constexpr uint8_t kCursorRequestHide = 2;

inline constexpr uint8_t kCursorModeHidden = 0;
inline constexpr uint8_t kCursorModeAutoHide = 1;
inline constexpr uint8_t kCursorModeShown = 2;

inline constexpr uint32_t kDefaultAutoHideDelayMs = 2500;

struct CursorState {
    std::atomic<uint8_t> shown{1};
    std::atomic<uint8_t> pendingRequest{kCursorRequestNone};
    uint8_t mode = kCursorModeAutoHide;
    uint8_t autoHideOn = 1;
    uint32_t autoHideDelay = kDefaultAutoHideDelayMs;
    HostCursor layerCursor = 0;  // the cursor made from a layer, 0 for none
};
extern CursorState gCursorState;

// Back to the start-up state: shown, auto-hide on after 2500 ms, no request,
// no layer cursor (one that exists is destroyed).
void ResetCursorState();

// Asks for a hidden cursor to be shown (window 0's auto-hide stops).
void RequestCursorShow();
// Asks for the cursor to be hidden and marks it hidden.
void RequestCursorHide();
// Shows the cursor at once, for a box or dialog that waits for an answer.
void ShowCursorForDialog();
// Applies the pending request to the host cursor and clears it.
void ApplyPendingShowCursor();
// One frame of the automatic hiding: started by a held keyboard key, it hides
// the cursor once the delay has passed and shows it again when the mouse is
// used as the reveal bytes of window 0 allow, or the cursor leaves window 0.
void UpdateCursorAutoHide();

// The cursor shape of a script's number: 1 I-beam, 2 wait, 3 cross, 4 up arrow,
// 5 to 8 the sizing arrows (NW-SE, NE-SW, W-E, N-S), 9 move, 10 no, 11 hand,
// 12 arrow with hourglass, 13 help; any other number the arrow.
SystemCursorShape CursorShapeFromNumber(int64_t number);

// A cursor of a width x height picture (B, G, R, A, rows `pitch` bytes apart)
// with its hot spot. A picture of another size shows a box and gives 0; so does a
// cursor the host cannot make.
HostCursor CreateCursorFromLayer(const uint8_t* pixels, int32_t pixelWidth, int32_t pixelHeight, int32_t pitch,
                                 int32_t width, int32_t height, int32_t hotX, int32_t hotY);
// The whole picture of a layer node (its own image, folder or not).
struct LayerCursorPicture {
    const uint8_t* pixels = nullptr;  // B, G, R, A
    int32_t width = 0, height = 0;
    int32_t pitch = 0;
};
bool ReadLayerCursorPicture(TreeNode* node, LayerCursorPicture* picture);

// Makes a new layer cursor current; the previous one is destroyed only after
// the new one is in place.
void UseLayerCursor(HostCursor cursor);

// The shutdown shows the cursor again and frees the layer cursor.
void ShowCursorForShutdown();
