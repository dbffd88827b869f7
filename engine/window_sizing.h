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

// The monitor under the main window (its MonitorTable index; slot 90 reads it).
extern std::atomic<int32_t> gCurrentMonitor;
// Start-up: no monitor known, no windowed size kept, no change waiting.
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

// Window 0 changed size or mode: a playing movie and the embedded player's
// host window are placed again in it.
void PositionChildWindows();

// The window procedure's sizing messages (see RunOnFrameThread). The main
// window's size in the normal windowed mode keeps the game's aspect; in the
// maximised mode the picture fits the client the desktop gives.
void HandleSize(WindowRecord* record, uintptr_t kind, int32_t clientWidth, int32_t clientHeight);
// The main window moved or the monitors changed: outside full screen the
// screen size follows the monitor under it, and the size limits follow the
// screen size.
void FollowMainWindowScreen(WindowRecord* record);
