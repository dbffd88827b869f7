/*
 * Runs script tasks cooperatively. RunScriptTasks walks the task tree from the last child to the
 * first, descends into enabled folders, and gives each ready leaf task one turn in DispatchTask,
 * which calls command handlers until one returns non-zero. gCurrentTask, gCurrentTaskNode and
 * gCurrentCommandIndex describe the executing command for the handlers, and the hooks from
 * InstallSchedulerHooks pass it to the error reports and the argument evaluator. Each handler is
 * taken from one of two arrays chosen by HandlerArrayIndex. RunPauseGate waits while the main
 * window is in the background and then calls the handler that the index selects.
 */
#include "script/task_scheduler.h"

#include <new>

#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/window_records.h"
#include "core/error_report.h"
#include "core/frame_counters.h"
#include "core/game_timers.h"
#include "core/named_trees.h"
#include "core/system_info.h"
#include "core/tree_roots.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/host_input.h"
#include "platform/window_system.h"
#include "script/command_arguments.h"
#include "script/script_data.h"
#include "script/script_loader.h"

TaskContext* gCurrentTask = nullptr;
TreeNode* gCurrentTaskNode = nullptr;
uint32_t gCurrentCommandIndex = 0;
// Written after every command, and set to -1 when a task runs past the end of its script.
int8_t gLastHandlerResult = 0;
PauseState gPauseState;
DebugWatch gDebugWatch;
// When set, it is called once per turn for each task, before that task's waits are tested.
int (*gUpdateMessageWait)(TaskContext* task) = nullptr;

namespace {

// "マウスによる画面四隅への移動を検出しました。\n\n強制的に終了します。よろしいですか？"
constexpr char kCornerQuestion[] =
    "\x83\x7D\x83\x45\x83\x58\x82\xC9\x82\xE6\x82\xE9\x89\xE6\x96\xCA\x8E\x6C\x8B\xF7\x82\xD6"
    "\x82\xCC\x88\xDA\x93\xAE\x82\xF0\x8C\x9F\x8F\x6F\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42\n\n"
    "\x8B\xAD\x90\xA7\x93\x49\x82\xC9\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x81\x42\x82\xE6"
    "\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48";
// "[デバッグ機能]"
constexpr char kCornerCaption[] = "[\x83\x66\x83\x6F\x83\x62\x83\x4F\x8B\x40\x94\x5C]";

TaskContext* ContextOf(TreeNode* node) {
    return node && node->payloadKind == kPayloadTaskContext ? static_cast<TaskContext*>(node->payload) : nullptr;
}

// Pause gate (m = 0) or the command's own handler (m = 1).
int HandlerArrayIndex() { return (gRunInBackground.load() || !gPauseState.paused) ? 1 : 0; }

// Debug mode: the cursor seen in all four screen corners, one check every 1024
// commands, asks whether to end the run.
void WatchScreenCorners() {
    // The counter is shared by all tasks, so the check runs on every 1024th command executed
    // anywhere.
    if (++gDebugWatch.commandCount % 1024 != 0) return;
    int x, y;
    // Each check records at most one corner. The bits accumulate across checks, so the four
    // corners can be visited at different checks and in any order.
    if (!GetHostCursorPosition(&x, &y)) return;
    const int w = gSystemInfo.desktopWidth, h = gSystemInfo.desktopHeight;
    uint8_t& bits = gDebugWatch.cornerBits;
    // A corner is a 9-pixel band at each edge. With w = 1920, the right band is x >= 1911. The
    // bits are 1 for top-left, 2 for bottom-left, 4 for top-right and 8 for bottom-right.
    if (x <= 8 && y <= 8)
        bits |= 1;
    else if (x <= 8 && y >= h - 9)
        bits |= 2;
    else if (x >= w - 9 && y <= 8)
        bits |= 4;
    else if (x >= w - 9 && y >= h - 9)
        bits |= 8;
    if (bits != 15) return;
    // Cleared before the question, so after a No answer all four corners must be visited again.
    bits = 0;
    if (ShowPlatformMessageBox(kCornerCaption, kCornerQuestion, DialogButtons::kYesNo, DialogIcon::kInformation, 0) ==
        kAnswerYes)
        gQuitRequested = 1;
}

void DispatchTask(TaskContext* task) {
    // The result is kept in a register for the loop's test; the engine-wide copy
    // is written after every command all the same.
    int8_t result = 0;
    // Reset at the start of every turn, so a result from an earlier turn is not seen.
    gLastHandlerResult = 0;
    while (!gQuitRequested.load() && result == 0) {
        ScriptFile* file = task->file;
        if (!file || task->programCounter >= file->commandCount) {
            // Running off the end of a script would execute whatever lies behind it.
            ReportScriptError(kErrorRanPastScriptEnd, kFatal);
            gLastHandlerResult = -1;
            return;
        }
        // The counter is advanced before the handler runs, so a handler that sets programCounter
        // chooses the next command, and a yield resumes after the command that yielded.
        gCurrentCommandIndex = task->programCounter++;
        // The array is chosen again for every command, so a pause that begins during a turn takes
        // effect at the next command.
        result = file->handlerArrays[HandlerArrayIndex()][gCurrentCommandIndex]();
        gLastHandlerResult = result;
        if (gConfig.debugMode) WatchScreenCorners();
    }
}

// Where the error reports and the argument evaluator find the current command.
bool CurrentScriptLocation(const char** sourceName, int32_t* line) {
    // False when no task is executing or the task has no file. The line is taken from the
    // executing command index, not from the program counter.
    const TaskContext* task = gCurrentTask;
    if (!task || !task->file) return false;
    *sourceName = task->fileNumber < gScriptSourceList.names.size()
                      ? gScriptSourceList.names[task->fileNumber].c_str()
                      : "";
    *line = static_cast<int32_t>(GetScriptLine(*task->file, gCurrentCommandIndex));
    return true;
}

bool CurrentCommand(const ScriptFile** file, uint32_t* commandIndex) {
    if (!gCurrentTask || !gCurrentTask->file) return false;
    *file = gCurrentTask->file;
    *commandIndex = gCurrentCommandIndex;
    return true;
}

// Adapters matching the tree's payload-hook signatures; a root record is a bare context with no
// node attached.
void* CreateTaskPayload(TreeNode* node, uint8_t protectedTask) { return CreateTaskContext(node, protectedTask); }
void* CreateTaskRootPayload() { return new (std::nothrow) TaskContext; }
void ReleaseTaskPayload(void* record) { delete static_cast<TaskContext*>(record); }

}  // namespace

int RunScriptTaskFolder(TreeNode* folder) {
    if (!folder) return 0;
    // Children are walked from index childCount down to 1, so the highest-indexed child runs
    // first.
    for (int64_t i = folder->childCount; i >= 1; --i) {
        if (gQuitRequested.load()) return 0;
        TreeNode* child = GetNthChild(folder, i);
        TaskContext* task = ContextOf(child);
        // The two run-enable bytes must share a set bit. A folder whose bytes share none skips its
        // whole subtree.
        if (!task || (task->runEnable1 & task->runEnable2) == 0) continue;
        // Folders are entered without a pass stamp and without wait checks.
        if (child->kind == kNodeFolder) {
            RunScriptTaskFolder(child);
            continue;
        }
        // Set before the pass check, so it names the last task visited even when that task does
        // not run.
        gCurrentTask = task;
        gCurrentTaskNode = child;
        const uint64_t pass = gFrameCounters.scriptPass.load();
        // The stamp keeps a task from running twice within the same script pass.
        if (task->passStamp == pass) continue;
        task->passStamp = pass;
        // The message step runs before the wait tests, and a task that is waiting on its message
        // keeps its frame and time waits frozen.
        if (gUpdateMessageWait) gUpdateMessageWait(task);
        if (task->messageWait) continue;
        // Example: after a wait of 2, the first pass lowers the count to 1 and skips the task, and
        // the second pass lowers it to 0 and runs it.
        if (task->frameWait != 0) --task->frameWait;
        if (task->timeWait != 0 && task->timeWait <= timeGetTime()) task->timeWait = 0;
        // The task runs only when neither a frame wait nor a time wait is pending.
        if (task->frameWait + task->timeWait != 0) continue;
        DispatchTask(task);
    }
    return 0;
}

int RunScriptTasks() { return RunScriptTaskFolder(gTaskTreeRoot); }

void BeginPause() {
    gPauseState.paused = 1;
    gPauseState.pauseStart = timeGetTime();
}

void EndPause() {
    // The running timers are moved forward by the paused span. The unsigned 32-bit subtraction
    // keeps the span right across a wrap of timeGetTime.
    AddPausedTimeToRunningTimers(timeGetTime() - static_cast<uint32_t>(gPauseState.pauseStart));
    gPauseState.paused = 0;
    gPauseState.pauseStart = 0;
}

void UpdateBackgroundPause() {
    // In background mode the pause flag is cleared directly, without EndPause.
    if (gRunInBackground.load()) {
        gPauseState.paused = 0;
        return;
    }
    // With no main window, the focus counts as present, which ends any pause. A focus value other
    // than 0 or 1 changes nothing.
    const uint8_t focus = gWindows[0] ? gWindows[0]->hasFocus.load() : 1;
    if (focus == 0 && !gPauseState.paused)
        BeginPause();
    else if (focus == 1 && gPauseState.paused)
        EndPause();
}

int8_t RunPauseGate() {
    // Each round pumps window messages and sleeps 10 ms. The loop ends when focus returns, when
    // background running is switched on, or when the program is quitting.
    while (gPauseState.paused) {
        UpdateBackgroundPause();
        PumpResult pumped = PumpWindowMessages();
        // A quit message stops the main loop and keeps its exit code. The non-zero return ends the
        // task's turn without running the command's handler.
        if (pumped.quit) {
            gLoopAlive = 0;
            gQuitExitCode = pumped.exitCode;
            return 1;
        }
        if (!gLoopAlive.load() || gQuitRequested.load()) return 1;
        if (gPauseState.paused) Sleep(10);
    }
    // After the pause, the same command index is dispatched again through the array the index now
    // selects.
    return gCurrentTask->file->handlerArrays[HandlerArrayIndex()][gCurrentCommandIndex]();
}

TaskContext* CreateTaskContext(TreeNode* node, uint8_t protectedTask) {
    auto* task = new (std::nothrow) TaskContext;
    if (!task) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    task->protectedTask = protectedTask;
    // With a null node, the context is attached to no tree node and only returned.
    if (node) {
        node->payload = task;
        node->payloadKind = kPayloadTaskContext;
    }
    return task;
}

int PointTaskAt(TaskContext* task, uint16_t fileNumber, uint32_t commandIndex) {
    if (!LoadScriptFile(fileNumber)) return -1;
    task->file = GetLoadedScriptFile(fileNumber);
    if (!task->file) return -1;
    task->fileNumber = fileNumber;
    // Only the file, the file number and the program counter change.
    task->programCounter = commandIndex;
    return 0;
}

void InstallSchedulerHooks() {
    gTreePayloadHooks.createTaskContext = CreateTaskPayload;
    gTreePayloadHooks.createTaskRootRecord = CreateTaskRootPayload;
    // ReleaseEndedTasks frees ended task contexts through this hook.
    gTreePayloadHooks.releaseTaskRecord = ReleaseTaskPayload;
    gCurrentScriptLocation = CurrentScriptLocation;
    gCurrentCommand = CurrentCommand;
}

int StartSystemScript() {
    SystemScriptStart start;
    if (LoadSystemScriptData(&start) != 0) return 1;
    TreeNode* system = FindNodeByPath(gTaskTreeRoot, "SYSTEM", kNodeLeaf);
    TaskContext* task = ContextOf(system);
    if (!task) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return 1;
    }
    task->file = start.file;
    task->fileNumber = start.fileNumber;
    task->programCounter = start.commandIndex;
    // The depths come from SystemScriptStart, so the task starts with the block and loop depths it
    // records for the label.
    task->blockDepth = static_cast<int8_t>(start.blockDepth);
    task->loopDepth = static_cast<int8_t>(start.loopDepth);
    return 0;
}
