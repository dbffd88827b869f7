#include "engine/shutdown.h"
#include "engine/startup.h"

#include "engine/display_modes.h"
#include "core/engine_state.h"
#include "engine/frame_loop.h"
#include "engine/input_sampling.h"
#include "engine/mouse_cursor.h"
#include "engine/menus.h"
#include "graphics/blit_workers.h"
#include "graphics/fonts.h"
#include "graphics/texture_path.h"
#include "media/embedded_player.h"
#include "media/movie_state.h"
#include "media/sound_engine.h"
#include "platform/clock.h"
#include "platform/sync.h"
#include "engine/save_data.h"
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
    FinishEngineTables();
    StopBlitWorkers();
    CloseMoviesForShutdown();
    ReleaseDirectSound();
    ResetMenus();
    LeaveFullScreenForShutdown();
    ShowCursorForShutdown();
    // Only once the monitor has its own mode back.
    ReleaseExclusiveDisplayObjects();
    ReleaseInputDevices();
    timeEndPeriod(1);
    ReleaseGlyphRenderSlots();
    FreeSaveItems();
    ReleaseEmbeddedPlayerForShutdown();
    gCurrentTask = nullptr;
    ReleaseEndedTasks();
}
