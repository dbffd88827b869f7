/*
 * Defines the shared atomic run flags. A quit request sets its flag before the optional
 * window-closing hook runs.
 */
#include "core/engine_state.h"

std::atomic<uint8_t> gQuitRequested{0};
std::atomic<uint8_t> gLoopAlive{1};
std::atomic<uint8_t> gRestartOnExit{0};
std::atomic<int32_t> gQuitExitCode{0};
void (*gCloseMainWindowWithoutAsking)() = nullptr;

void RequestQuit() {
    gQuitRequested = 1;
    if (gCloseMainWindowWithoutAsking) gCloseMainWindowWithoutAsking();
}
