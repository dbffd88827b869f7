// The engine's heartbeat: one frame, the frame limiter, the quit request and the
// optional game thread that runs the frames instead of the main thread.
#pragma once
#include <atomic>
#include <cstdint>

struct FrameCounters {
    std::atomic<uint64_t> frameNumber{0};   // +1 at the start of every RunFrame
    std::atomic<uint64_t> scriptPass{0};    // +1 before every script pass
    std::atomic<uint8_t> anotherPass{0};    // set by the task-start command
    std::atomic<uint32_t> frameTime{0};     // the time WaitFrameTime last took (ms)
};

struct FrameTimer {
    int32_t framesPerSecond = 60;
    uint32_t frameSkipping = 1;      // only bit 0 counts
    uint32_t accumulator = 0;        // 16.16 fixed point; the fraction carries over
    uint32_t reference = 0;          // start of the current frame period (ms)
    uint8_t skipNow = 0;
    uint8_t skipNext = 0;
};

extern FrameCounters gFrameCounters;
extern FrameTimer gFrameTimer;

// Set by the window procedure while the quit confirmation box is open: frames do nothing.
extern std::atomic<uint8_t> gFramesSuspended;
// Set by the window code to ask the frame for one redraw of the whole desktop.
extern std::atomic<uint8_t> gDesktopRedrawRequested;
// Countdown written by the window code (frame style changes) and run down once per frame.
extern std::atomic<int32_t> gStyleCountdown;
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
// Sets the quit flag, makes the main window quit without asking and posts WM_CLOSE to it.
void RequestQuit();
// Holds the frame rate; returns 1 when the next frame is to draw nothing.
uint8_t WaitFrameTime();
// The frame rate must be at least 1; lower values are raised to 1.
void SetFrameRate(int32_t framesPerSecond);
// Restarts the period measurement at the current time (after a long load).
void ResetFrameClock();

// The main thread's loop: messages, input polling and frames (or 1 ms sleeps
// while the game thread runs the frames), until WM_QUIT.
void RunMainLoop();
// Starts the game thread when the configuration asks for it.
void StartGameThread();
// Joins the game thread once it has ended (the shutdown has waited for its status).
void JoinGameThread();
