// Engine-wide flags shared between the main thread, the game thread, the sound
// thread and the blit workers. They are atomics because those threads read and
// write them without taking EngineLock.
#pragma once
#include <atomic>
#include <cstdint>

// Set once the run is to end: stops the frame loop, the dispatch, the sound thread
// and the workers.
extern std::atomic<uint8_t> gQuitRequested;
// Cleared when the main thread retrieves WM_QUIT; the main loop ends when it is 0.
extern std::atomic<uint8_t> gLoopAlive;
// Set by the end-program command: the entry starts the executable again on exit.
extern std::atomic<uint8_t> gRestartOnExit;
// The exit code of the WM_QUIT that ended the main loop.
extern std::atomic<int32_t> gQuitExitCode;

// Ends the run: sets the quit flag and has the main window quit without asking
// (through the hook the engine's window code sets at start-up).
void RequestQuit();
extern void (*gCloseMainWindowWithoutAsking)();
