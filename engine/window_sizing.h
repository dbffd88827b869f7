// Window sizing: the main window keeps the game's aspect while the user resizes
// it, the maximised-window mode, sub windows held at their game size, and the
// screen size following the main window from monitor to monitor.
//
// The window procedure runs on the window thread, the frames on the frame
// thread (the same thread unless frames run on the game thread). Everything
// that changes the screen geometry or the ScaleBuffer goes through
// RunOnFrameThread, so a resize never frees the buffer under a frame that is
// being presented.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/window_messages.h"

struct WindowRecord;

struct WindowSizingState {
    // The sizes of the normal windowed mode, kept while the maximised mode lasts.
    int32_t savedDisplayWidth = 0, savedDisplayHeight = 0;
    int32_t savedOutputWidth = 0, savedOutputHeight = 0;
    uint8_t maximiseStyle = 0;   // the maximised mode gave the main window its sizing frame
    uint8_t leaveMaximised = 0;  // a restore was asked while not minimised
    std::atomic<int32_t> currentMonitor{0};
    // Where the main window's frame stood when full screen began: the way back.
    uint8_t placeKept = 0;
    int32_t placeX = 0, placeY = 0;
    // Leaving the maximised mode takes the sizing frame off again once the
    // window has its windowed size back (a frame that cannot be dragged holds
    // the window at the size it has when it is taken off).
    uint8_t dropSizingFrame = 0;
    // Where the main window's frame stood in the normal state when the
    // maximised mode began. Leaving the mode puts it back there once the
    // windowed size, limits and frame are back: the desktop puts it back
    // itself, but SDL follows each of those changes with a move to the place
    // it last heard of, which may still be the maximised one (or the restored
    // place measured with the maximised frame's edges) while the desktop's
    // news of its restore is on its way.
    uint8_t normalPlaceKept = 0;
    int32_t normalPlaceX = 0, normalPlaceY = 0;
};
extern WindowSizingState gWindowSizing;
void ResetWindowSizing();

// The client sizes the user may drag the main window to, keeping the game's
// aspect a = gw / gh: from min(gw, gh) / 4 high up to the largest client of
// that aspect within the screen. `valid` is false when nothing is to be set.
struct TrackingSizes {
    bool valid = false;
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
};
TrackingSizes ComputeTrackingSizes(int32_t gameWidth, int32_t gameHeight, int32_t screenWidth, int32_t screenHeight);

// The client size that keeps the game's aspect after the user made the client
// cw x ch (each first limited to the screen): the width follows the height when
// the client is relatively wider than the game, else the height follows the width.
struct ClientSize {
    int32_t width = 0, height = 0;
};
ClientSize AspectKeepingClient(int32_t gameWidth, int32_t gameHeight, int32_t clientWidth, int32_t clientHeight,
                               int32_t screenWidth, int32_t screenHeight);

// Runs `change` on the frame thread: at once when the frames run on this
// thread, else at the start of the game thread's next frame.
void RunOnFrameThread(std::function<void()> change);
// The frame thread runs what the window thread left for it. Called by every frame.
void RunDeferredWindowChanges();

// Sets the main window's size limits from the game size and the screen size
// (none in full screen or the maximised mode).
void ApplyMainWindowSizeLimits();

// Window 0 changed size or mode: a playing movie and the embedded player's
// host window are placed again in it.
void PositionChildWindows();

// The window procedure's sizing messages (see RunOnFrameThread).
void HandleSize(WindowRecord* record, uintptr_t kind, int32_t clientWidth, int32_t clientHeight);
void HandleWindowPosChanged(WindowRecord* record);
// Once the frames after full screen have run out (their WM_SIZE is ignored):
// the windowed main window takes the size the desktop gave it meanwhile (a
// desktop may give back a size of its own as it ends a maximise).
void TakeMainWindowSizeAfterFullScreen();
void HandleMove(WindowRecord* record);
// System commands on the main window outside full screen. `placeKnown`,
// `placeX` and `placeY`: where the frame stood in the normal state as the
// maximise was asked (read on the window thread then, before any news of the
// maximised place).
void BeginMaximisedWindowMode(WindowRecord* record, bool placeKnown, int32_t placeX, int32_t placeY);
void PrepareLeaveMaximisedWindowMode(WindowRecord* record, bool minimised);
