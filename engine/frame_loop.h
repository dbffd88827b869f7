// The engine's heartbeat: one frame, the frame limiter, the quit request and the
// optional game thread that runs the frames instead of the main thread.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/engine_state.h"
#include "core/frame_counters.h"


// Set by the window procedure while the quit confirmation box is open: frames do nothing.
extern std::atomic<uint8_t> gFramesSuspended;
// Set by the window code to ask the frame for one redraw of the whole desktop.
extern std::atomic<uint8_t> gDesktopRedrawRequested;
// Whether the main window has had its first chance to be shown.
extern uint8_t gFirstFrame;
// Popup menu requested for the end of the frame: menu set (0 none) and position.
struct PopupRequest {
    int32_t menuSet = 0;
    int32_t x = 0, y = 0;
};
extern PopupRequest gPopupRequest;

// Game-thread status, read and written under EngineLock: -1 never started,
// 0 running, 1 ended.
extern int8_t gGameThreadStatus;

// Runs one frame; non-zero when the engine is to quit.
uint8_t RunFrame();
// Holds the frame rate; returns 1 when the next frame is to draw nothing.
uint8_t WaitFrameTime();

// The main thread's loop: messages, input polling and frames (or 1 ms sleeps
// while the game thread runs the frames), until WM_QUIT.
void RunMainLoop();
// Takes a terminating signal's request (platform/termination_signals.h), if
// one came: says so on stderr and ends the game the way the end of the desktop
// session does, without the quit question. The main loop runs it every turn.
void EndSessionOnTerminationSignal();
// Starts the game thread when the configuration asks for it.
void StartGameThread();
// Joins the game thread once it has ended (the shutdown has waited for its status).
void JoinGameThread();
