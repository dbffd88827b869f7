// Cooperative script tasks: one script pass over the task tree, the command
// dispatch, and the pause while the main window is in the background.
#pragma once
#include <atomic>
#include <cstdint>

#include "script/task_context.h"

struct TreeNode;

// Dispatch state: the task and command being executed.
extern TaskContext* gCurrentTask;
extern TreeNode* gCurrentTaskNode;
extern uint32_t gCurrentCommandIndex;
extern int8_t gLastHandlerResult;

struct PauseState {
    std::atomic<uint8_t> paused{0};  // also read by the sound thread
    uint64_t pauseStart = 0;
};
extern PauseState gPauseState;

// Debug mode's watch for the cursor in all four screen corners.
struct DebugWatch {
    uint64_t commandCount = 0;
    uint8_t cornerBits = 0;
};
extern DebugWatch gDebugWatch;

// The message text's part of every task's turn, set by the start-up: types while
// the task waits for the reader and ends the wait once the message is done.
extern int (*gUpdateMessageWait)(TaskContext* task);

// One script pass over the children of a task folder (the whole tree from its
// root). Returns 0.
int RunScriptTaskFolder(TreeNode* folder);
// The pass over the whole task tree; what the frame calls.
int RunScriptTasks();

// Enters and leaves the background pause following the main window's focus.
void UpdateBackgroundPause();
void BeginPause();
void EndPause();

// A new task context as the payload of `node`: both run-enable bytes 1.
TaskContext* CreateTaskContext(TreeNode* node, uint8_t protectedTask);
// Points a task at a command of a script file (loading the file when needed).
// 0, or -1 when the file cannot be loaded (reported).
int PointTaskAt(TaskContext* task, uint16_t fileNumber, uint32_t commandIndex);

// Installs the task payload constructor and the hooks through which the error
// reports and the argument evaluator learn the current command. Called before
// the tree roots are made.
void InstallSchedulerHooks();

// Start-up: loads the compiled script data and points the task "SYSTEM" at the
// label "SYSTEM_START". 0, or non-zero when the system script cannot start.
int StartSystemScript();
