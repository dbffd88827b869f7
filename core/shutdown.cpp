#include "core/shutdown.h"

#include "core/display_modes.h"
#include "core/engine_state.h"
#include "core/frame_loop.h"
#include "core/input_sampling.h"
#include "core/mouse_cursor.h"
#include "core/pending_subsystems.h"
#include "graphics/blit_workers.h"
#include "graphics/fonts.h"
#include "media/sound_engine.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "script/save_data.h"
#include "script/task_commands.h"
#include "script/task_scheduler.h"

void ShutdownEngine() {
    // Every thread still running ends its loop on this flag.
    gQuitRequested = 1;
    StopSoundThread();
    // The game thread's status is polled under the lock, so a frame in progress
    // can finish; a thread that never started has status -1 and is not waited for.
    for (;;) {
        {
            EngineLockGuard lock;
            if (gGameThreadStatus != 0) break;
        }
        Sleep(1);
    }
    JoinGameThread();
    StopBlitWorkers();
    ReleaseDirectSound();
    LeaveFullScreenForShutdown();
    ShowCursorForShutdown();
    ReleaseInputDevices();
    timeEndPeriod(1);
    ReleaseGlyphRenderSlots();
    FreeSaveItems();
    gCurrentTask = nullptr;
    ReleaseEndedTasks();
}
