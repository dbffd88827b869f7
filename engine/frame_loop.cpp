#include "engine/frame_loop.h"

#include <cstdio>
#include <cstring>
#include <thread>

#include "core/engine_state.h"
#include "core/config_files.h"
#include "core/error_report.h"
#include "core/screen_geometry.h"
#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "engine/input_sampling.h"
#include "engine/menus.h"
#include "engine/window_sizing.h"
#include "graphics/presentation.h"
#include "media/movie_state.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_tree.h"
#include "script/task_scheduler.h"
#include "core/program_paths.h"
#include "platform/clock.h"
#include "platform/display_loss.h"
#include "platform/instance_lock.h"
#include "platform/sync.h"
#include "platform/termination_signals.h"
#include "platform/window_system.h"

std::atomic<uint8_t> gFramesSuspended{0};
std::atomic<uint8_t> gDesktopRedrawRequested{0};
uint8_t gFirstFrame = 1;
PopupRequest gPopupRequest;
int8_t gGameThreadStatus = -1;

namespace {
std::thread gGameThread;
constexpr uint32_t kLatenessIgnoredMs = 250;

// A second copy of the game asks this one to come to the front; a minimised
// window stays as it is.
void BringWindowForwardOnRequest() {
    if (!PollFrontRequest(gProgramPaths.instanceName)) return;
    WindowRecord* main = gWindows[0];
    if (main && main->window && !gScreenGeometry.mode.Minimised()) RaisePlatformWindow(main->window);
}

// The display went away under the game (its X server ended), or refused a
// request nobody expected to fail (another program destroyed the game's
// window); the window system has said so on stderr. The game ends as on a
// termination signal, in order and with its data kept, but as a failed run.
void EndGameWhenDisplayLost() {
    if (!DisplayConnectionLost() && !UnexpectedDisplayErrorSeen()) return;
    gRunFailed = 1;
    if (!gQuitRequested.load()) RequestQuit();
}

}  // namespace

void EndSessionOnTerminationSignal() {
    int signal = 0;
    if (!TakeTerminationRequest(&signal)) return;
    std::fprintf(stderr, "qorvel: signal %d (%s): ending the game\n", signal, strsignal(signal));
    RequestQuit();
}

uint8_t WaitFrameTime() {
    FrameTimer& t = gFrameTimer;
    const uint32_t step = static_cast<uint32_t>((1000u * 65536u) / static_cast<uint32_t>(t.framesPerSecond));
    const uint32_t now = timeGetTime();
    t.accumulator = (t.accumulator & 0xFFFF) + step;
    const uint32_t period = t.accumulator >> 16;
    const uint32_t elapsed = now - t.reference;
    if (elapsed < period) {
        gFrameCounters.frameTime = now;
        Sleep(period - elapsed);
        t.reference += period;
        gFrameCounters.frameTime = timeGetTime();
        return 0;
    }
    uint32_t lateness = elapsed - period;
    if (lateness >= kLatenessIgnoredMs) lateness = 0;
    uint8_t skip = (lateness >= 3 * period && (t.frameSkipping & 1)) ? 1 : 0;
    // The next period is measured from now. Carrying the lateness forward would
    // make every late frame slow the following one down as well.
    t.reference = now;
    gFrameCounters.frameTime = now;
    return skip;
}

uint8_t RunFrame() {
    gFrameCounters.frameNumber.fetch_add(1);
    if (gFramesSuspended.load()) return 0;
    if (gQuitRequested.load()) return 1;

    // A request to redraw the whole desktop has nothing to do here: the host's
    // compositor keeps other programs' windows drawn.
    gDesktopRedrawRequested = 0;
    RunDeferredWindowChanges();

    UpdateInputFrame();

    do {
        gFrameCounters.anotherPass = 0;
        gFrameCounters.scriptPass.fetch_add(1);
        if (RunScriptTasks() != 0) gQuitRequested = 1;
        if (gQuitRequested.load()) return 1;
    } while (gFrameCounters.anotherPass.load());

    CommitPendingLayerProperties();

    const bool draw = gFrameTimer.skipNow == 0 && !IsMoviePlaying();
    if (draw) {
        for (int w = 0; w < 4; ++w)
            if (ComposeWindowLayers(w) != 0) return 1;
    }
    if (gFirstFrame) {
        gFirstFrame = 0;
        ShowMainWindowIfConfigured();
    }
    gFrameTimer.skipNext = WaitFrameTime();
    UpdateFullScreenMenuBar();
    if (draw) {
        for (int w = 0; w < 4; ++w)
            if (PresentWindow(w) != 0) return 1;
        ResetLayerDirtyRects();
    }
    OpenRequestedPopupMenu();
    gFrameTimer.skipNow = gFrameTimer.skipNext;
    return gQuitRequested.load();
}

void RunMainLoop() {
    DispatchWaitingMessages();
    while (gLoopAlive.load()) {
        if (gQuitRequested.load()) {
            Sleep(1);
        } else {
            PollKeyboardAndMouse();
            if (gGameThread.joinable()) {
                Sleep(1);
            } else if (RunFrame() != 0) {
                RequestQuit();
            }
        }
        // The sound thread hands its error dialog over to be opened here.
        ShowHandedOverErrorDialog();
        DispatchWaitingMessages();
        BringWindowForwardOnRequest();
        EndSessionOnTerminationSignal();
        EndGameWhenDisplayLost();
    }
}

static void GameThreadMain() {
    {
        EngineLockGuard lock;
        gGameThreadStatus = 0;
    }
    while (RunFrame() == 0) {
    }
    RequestQuit();
    EngineLockGuard lock;
    gGameThreadStatus = 1;
}

void StartGameThread() {
    if (!gConfig.gameThreadMode) return;
    // Marked running before the thread exists, so a shutdown that comes at once
    // still waits for it.
    {
        EngineLockGuard lock;
        gGameThreadStatus = 0;
    }
    gGameThread = std::thread(GameThreadMain);
}

void JoinGameThread() {
    if (gGameThread.joinable()) gGameThread.join();
}
