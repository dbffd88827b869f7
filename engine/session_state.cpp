/*
 * Puts the engine-wide globals back to the values a fresh process has, one function per subsystem,
 * and ResetSessionState runs all eight. The flags come first, so a terminating signal that arrived
 * before the start-up is read before anything else is cleared. Most fields go back to zero or to a
 * default-constructed value. The exceptions are the window slots (-1), the thread statuses (-1),
 * the first-frame flag, the loop flag, the menu bar's shown flag and the two game-timer switches,
 * which start at 1.
 */
#include "engine/session_state.h"

#include <cstring>

#include "core/compiler_link.h"
#include "core/config_files.h"
#include "core/engine_state.h"
#include "engine/engine_windows.h"
#include "core/error_report.h"
#include "engine/frame_loop.h"
#include "core/game_timers.h"
#include "engine/input_sampling.h"
#include "core/pack_files.h"
#include "core/resource_files.h"
#include "core/screen_geometry.h"
#include "core/scramble_keys.h"
#include "core/tree_roots.h"
#include "graphics/fonts.h"
#include "graphics/message_text.h"
#include "media/sound_queue.h"
#include "media/sound_source.h"
#include "script/command_arguments.h"
#include "script/option_flags.h"
#include "engine/save_data.h"
#include "platform/termination_signals.h"
#include "script/script_loader.h"
#include "script/task_commands.h"
#include "script/task_scheduler.h"
#include "script/variables.h"

void ResetEngineFlags() {
    // A terminating signal that came before the start-up still ends the run.
    gQuitRequested = TerminationSignalArrived() ? 1 : 0;
    gLoopAlive = 1;
    gRestartOnExit = 0;
}

void ResetFrameLoopState() {
    gFrameCounters.frameNumber = 0;
    gFrameCounters.scriptPass = 0;
    gFrameCounters.anotherPass = 0;
    gFrameCounters.frameTime = 0;
    gFrameTimer = FrameTimer{};
    gFramesSuspended = 0;
    gDesktopRedrawRequested = 0;
    gFirstFrame = 1;
    gPopupRequest = PopupRequest{};
    // -1 is the status of a game thread that has not started. ShutdownEngine's wait loop only
    // keeps waiting while the status is 0, so a start-up that stops before StartGameThread does
    // not hold up the shutdown.
    gGameThreadStatus = -1;
}

void ResetWindowState() {
    // -1 marks a free slot. StartEngine later sets slot 0 to 1 for the main window before creating
    // it.
    for (auto& slot : gWindowSlots) slot = -1;
    gWindowEvents.lastKey = 0;
    gWindowEvents.lastMouseButton = 0;
    gWindowEvents.mouseMoved = 0;
    gWindowEvents.wheelDelta = 0;
    gWindowEvents.menuCommand = 0;
    gWindowEvents.minimiseRequest = 0;
    gWindowEvents.maximiseRequest = 0;
    gWindowEvents.closeRequest = 0;
    gWindowEvents.captionDoubleClick = 0;
    gWindowEvents.droppedFileCount = 0;
    gQuitExitCode = 0;
    gDragLayer.enabled = 0;
    gDragLayer.node = nullptr;
    gDragLayer.image = nullptr;
    gDragClick.window = 0;
    gDragClick.lParam = 0;
    gMenuBarWindow.window = 0;
    gMenuBarWindow.height = 0;
    // The menu bar starts out shown, unlike the rest of the window state, which starts at zero.
    gMenuBarWindow.shown = 1;
    gScreenGeometry = ScreenGeometry{};
}

void ResetGameTimerState() {
    for (GameTimer& timer : gGameTimers) timer = GameTimer{};
    // Both switches start on. Script command 76 (CmdSetSystemSettings) may change them, and the
    // background switch only while window 0 has the focus.
    gRefuseScreenSaver = 1;
    gRunInBackground = 1;
}

void ResetDataFileState() {
    ResetPackFiles();
    ClearMemoryFileCache();
    gCompilerFileList = CompilerFileList{};
    gConfig = ConfigState{};
    gSettings = SettingsState{};
    BuildPackNameLengthTable();
}

void ResetScriptState() {
    ResetScriptData();
    ResetErrorReports();
    ResetOptionFlags();
    ResetSystemVariableHooks();
    FreeSaveItems();
    ReleaseEndedTasks();
    // With these null, the task readers in the system variables return 0 or an empty text. They
    // can then never reach a task of the earlier session.
    gCurrentTask = nullptr;
    gCurrentTaskNode = nullptr;
    gCurrentCommandIndex = 0;
    gLastHandlerResult = 0;
    gPauseState.paused = 0;
    gPauseState.pauseStart = 0;
    gDebugWatch = DebugWatch{};
    gArgumentSlots.count = 0;
}

void ResetTextState() {
    // A fresh buffer: the one of an earlier session points at its layer tree,
    // which is gone.
    if (gMessageText) CreateMessageTextBuffer();
    for (FontSlot& slot : gFontSlots) slot = FontSlot{};
    gCurrentFontSlot = 0;
}

void ResetSoundState() {
    gSoundCommandQueue.readIndex = 0;
    gSoundCommandQueue.writeIndex = 0;
    for (auto& done : gSoundCommandQueue.done) done = 0;
    gSoundThreadStatus = -1;
    gSoundsPaused = 0;
}

void ResetSessionState() {
    ResetEngineFlags();
    ResetFrameLoopState();
    ResetWindowState();
    ResetGameTimerState();
    ResetDataFileState();
    ResetScriptState();
    ResetTextState();
    ResetSoundState();
}
