// Task commands: start and configure tasks, end them, ask about them, and wait
// by frames or time.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/frame_counters.h"
#include "core/named_trees.h"
#include "core/tree_roots.h"
#include "platform/clock.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/script_loader.h"
#include "script/task_commands.h"
#include "script/task_scheduler.h"
#include "script/task_snapshots.h"
#include "script/variables.h"

namespace {

// Command-table slots of the four commands. Each handler passes its slot to FillArgumentSlots and
// GetCommandName, so the arguments it reads and the command name it reports belong to that
// command.
constexpr uint32_t kSlotSetTask = 78;
constexpr uint32_t kSlotEndTask = 79;
constexpr uint32_t kSlotTaskInfo = 80;
constexpr uint32_t kSlotWait = 87;

// Argument ids of the set-task command as FindArgument looks them up. Integer parameter p (1..10)
// is id 3 + p and float parameter p is id 13 + p, as the loop in CmdSetTask computes them.
enum SetTaskArgument : uint32_t {
    kSetTaskPath = 0,
    kSetTaskRunEnable1 = 1,
    kSetTaskRunEnable2 = 2,
    kSetTaskOrder = 3,
    kSetTaskIntParam1 = 4,     // up to 13: the task's ten integer parameters
    kSetTaskFloatParam1 = 14,  // up to 23: its ten float parameters
    kSetTaskLabel = 34,
    kSetTaskSnapshot = 35,
    kSetTaskAnotherPass = 37,
};

// The end and information commands both name their task by argument 0.
inline constexpr uint32_t kTaskPathArgument = 0;

// Argument ids of the information command. Id 1 names the output variable. Of the other ids,
// CmdGetTaskInfo answers only the first one present, in its own test order rather than in numeric
// order.
enum GetTaskInfoArgument : uint32_t {
    kTaskInfoOut = 1,
    kTaskInfoExists = 2,
    kTaskInfoRunEnable1 = 3,
    kTaskInfoRunEnable2 = 4,
    kTaskInfoOrder = 5,
    kTaskInfoTopFileName = 6,
    kTaskInfoFileNumber = 7,
    kTaskInfoLine = 8,
    kTaskInfoFileName = 9,
    kTaskInfoTopFileNumber = 10,
    kTaskInfoTopLine = 11,
    kTaskInfoRecord1 = 12,
    kTaskInfoRecord2 = 13,
    kTaskInfoBlockDepth = 16,
    kTaskInfoCallDepth = 17,
    kTaskInfoLoopDepth = 18,
    kTaskInfoSnapshot = 19,
};

// A non-zero frame count takes precedence over a non-zero millisecond count.
enum WaitArgument : uint32_t { kWaitFrames = 0, kWaitMilliseconds = 1 };


// Tasks unlinked by the end-task command, waiting to be freed.
std::vector<TreeNode*> gEndedTasks;

// Null for a null node or for a node carrying another kind of payload, so every cast below is
// preceded by this check.
TaskContext* ContextOf(TreeNode* node) {
    return node && node->payloadKind == kPayloadTaskContext ? static_cast<TaskContext*>(node->payload) : nullptr;
}

// An empty string stands in for an absent argument or a missing text, so callers can test [0] or
// call strlen without a null check.
const char* ArgumentText(uint32_t id) {
    const ArgumentSlot* a = FindArgument(id);
    return a && a->text ? a->text : "";
}

// The order key after argument 3's operation on the current key `k` (a signed
// 32-bit value): set and add work on the low 32 bits; subtract, multiply and
// divide give at least 1; the key is the result's low 32 bits, sign-extended.
int64_t ApplyTaskOrder(uint32_t op, int64_t k, int64_t v) {
    // Example: op 1 with k = 0x7FFFFFFF and v = 1 gives 0x80000000, and its low 32 bits
    // sign-extend to -2147483648. Op 2 with k = 5 and v = 9 gives -4, which is raised to 1. An
    // unknown op leaves k unchanged.
    int64_t r = k;
    const int64_t low = int64_t(int32_t(uint32_t(v)));
    switch (op) {
        case 0: r = low; break;
        // The arithmetic is done in uint64_t so that overflow wraps instead of being undefined.
        // Only the final truncation to 32 bits decides the key.
        case 1: r = int64_t(uint64_t(k) + uint64_t(low)); break;
        case 2: r = int64_t(uint64_t(k) - uint64_t(v)); break;
        case 3: r = int64_t(uint64_t(k) * uint64_t(v)); break;
        // Division by zero and INT64_MIN / -1, which would overflow, both keep k; the clamp below
        // still applies to the kept value.
        case 4: r = v != 0 && !(v == -1 && k == INT64_MIN) ? k / v : k; break;
        default: break;
    }
    // Set and add are exempt from the clamp, so they can produce zero or negative keys.
    if (op >= 2 && op <= 4 && r < 1) r = 1;
    return int64_t(int32_t(uint32_t(r)));
}

// The task named by argument 0 of the end and information commands: the current
// task when the argument is absent (or, for information, empty). `resolved`
// receives the resolved path. Returns 0 (with *node null when the task does not
// exist) or -1 when the path could not be resolved.
int FindTaskByArgument(bool emptyMeansCurrent, char* resolved, TreeNode** node) {
    *node = nullptr;
    // Starts empty so that a caller reporting the path prints nothing when the current task has no
    // name.
    resolved[0] = 0;
    const ArgumentSlot* path = FindArgument(kTaskPathArgument);
    // An absent argument always means the current task; an empty text means it only when
    // emptyMeansCurrent is set. The current node may itself be null, and then *node stays null.
    if (!path || (emptyMeansCurrent && ArgumentText(kTaskPathArgument)[0] == 0)) {
        *node = gCurrentTaskNode;
        if (gCurrentTaskNode && gCurrentTaskNode->name)
            std::snprintf(resolved, kNodePathSize, "%s", gCurrentTaskNode->name);
        return 0;
    }
    // A failed resolution returns -1, so the caller stops without also reporting a missing task.
    if (ResolveNodePath(resolved, ArgumentText(kTaskPathArgument), gTaskBasePath, 1) < 0) return -1;
    if (!ResolveParentNode(resolved, gTaskTreeRoot)) return 0;  // a missing folder, reported as 100230
    *node = FindNodeByPath(gTaskTreeRoot, resolved, kNodeLeaf);
    // A node that exists but carries no task context counts as no task.
    if (!ContextOf(*node)) *node = nullptr;
    return 0;
}

// Source file name of a script file number ("" outside the list).
const char* SourceName(uint32_t fileNumber) {
    // Keeps the information command from indexing past the source list.
    return fileNumber < gScriptSourceList.names.size() ? gScriptSourceList.names[fileNumber].c_str() : "";
}

}  // namespace

void ReleaseEndedTasks() {
    // In one pass, the ended nodes are split into those kept and those freed; the kept ones become
    // the new list by the swap at the end.
    std::vector<TreeNode*> keep;
    for (TreeNode* node : gEndedTasks) {
        // A non-null gCurrentTask means a dispatch is in progress, so the node of the executing
        // task is kept for a later call.
        if (node == gCurrentTaskNode && gCurrentTask) {
            keep.push_back(node);
            continue;
        }
        // Cleared so that nothing reads the current-node pointer after its node is freed.
        if (node == gCurrentTaskNode) gCurrentTaskNode = nullptr;
        if (node->payload) {
            // InstallSchedulerHooks sets this hook to a plain delete of the context; without the
            // hook the context is deleted here directly.
            if (gTreePayloadHooks.releaseTaskRecord)
                gTreePayloadHooks.releaseTaskRecord(node->payload);
            else
                delete static_cast<TaskContext*>(node->payload);
        }
        // The payload pointer is cleared before the node is freed, so the node no longer refers to
        // the released context.
        node->payload = nullptr;
        FreeTreeNode(node);
    }
    gEndedTasks.swap(keep);
}

int8_t CmdSetTask() {
    // When the arguments cannot be filled, the command fails before any task is looked up.
    if (!FillArgumentSlots(kSlotSetTask)) return kCommandFailed;
    const char* command = GetCommandName(kSlotSetTask);
    char resolved[kNodePathSize] = {};
    TreeNode* node = nullptr;
    const char* pathText = ArgumentText(kSetTaskPath);
    // An empty path addresses the current task, and resolved then stays empty.
    if (pathText[0] == 0) {
        node = gCurrentTaskNode;
    } else {
        const int form = ResolveNodePath(resolved, pathText, gTaskBasePath, 1);
        if (form < 0) return kCommandFailed;
        // Form 1 of the resolution is a folder path, which names a task group and not a task, so
        // it is refused.
        if (form == 1) {
            ReportScriptError(kErrorFolderIsNoTask, kFatal, command, pathText);
            return kCommandFailed;
        }
        node = FindNodeByPath(gTaskTreeRoot, resolved, kNodeLeaf);
        // A leaf without a task context is treated as absent.
        if (node && !ContextOf(node)) node = nullptr;
    }

    // Key 1 is the default and also the base value for a task that does not exist yet. An existing
    // task gets its new key at once, before the label check, so the key stays changed even if the
    // command fails later. Example: key 10 with add 5 gives 15.
    int64_t orderKey = 1;
    if (const ArgumentSlot* order = FindArgument(kSetTaskOrder)) {
        const int64_t current = node ? int64_t(int32_t(uint32_t(node->orderKey))) : 1;
        orderKey = ApplyTaskOrder(order->assignOperator, current, order->value);
        if (node) SetNodeOrder(node, orderKey);
    }

    const ArgumentSlot* label = FindArgument(kSetTaskLabel);
    // Without a label, only an existing task can be configured. The error reports the resolved
    // path, which is empty when the path text was empty.
    if (!node && !label) {
        ReportScriptError(kErrorNoSuchTask, kFatal, command, resolved);
        return kCommandFailed;
    }
    if (label) {
        const char* name = ArgumentText(kSetTaskLabel);
        const int32_t number = FindLabel(name, uint32_t(std::strlen(name)));
        if (number < 0) {
            ReportScriptError(kErrorNoSuchLabel, kFatal, name);
            return kCommandFailed;
        }
        // FindLabel returns a non-negative number only for a known label, and that number indexes
        // the label table directly.
        const LabelRecord& target = gLabelTable.labels[size_t(number)];
        // The script is loaded before any task is made or moved, so a file that
        // cannot be loaded leaves everything as it was.
        if (!LoadScriptFile(target.fileNumber) || !GetLoadedScriptFile(target.fileNumber)) return kCommandFailed;
        // A new node is made only after the label is found and its script is loaded. If no context
        // can be made, the node is unlinked and freed, so the tree keeps no task without a
        // context.
        if (!node) {
            node = CreateTreeNode(gTaskTreeRoot, resolved, kNodeLeaf, orderKey);
            if (!node) return kCommandFailed;
            if (!CreateTaskContext(node, 0)) {
                UnlinkTreeNode(node);
                FreeTreeNode(node);
                return kCommandFailed;
            }
        }
        TaskContext& task = *ContextOf(node);
        // Only the file, the file number and the program counter are set here.
        if (PointTaskAt(&task, target.fileNumber, target.commandIndex) != 0) return kCommandFailed;
        // Every start at a label clears all parameters, including the string ones that no argument
        // sets. Integer and float parameters 1..10 are then taken from the arguments that are
        // present, and slot 0 stays zero.
        for (int p = 0; p < kParameterSlots; ++p) {
            task.taskIntParams[p] = 0;
            task.taskFloatParams[p] = 0.0;
            task.taskStringParams[p].clear();
        }
        for (int p = 1; p <= 10; ++p) {
            if (const ArgumentSlot* a = FindArgument(uint32_t(kSetTaskIntParam1 - 1 + p))) task.taskIntParams[p] = a->value;
            // The float parameter is the argument's value converted to double.
            if (const ArgumentSlot* a = FindArgument(uint32_t(kSetTaskFloatParam1 - 1 + p))) task.taskFloatParams[p] = double(a->value);
        }
    }
    // Run-enable, snapshot and extra-pass arguments apply whether or not a label was given.
    TaskContext& task = *ContextOf(node);
    if (const ArgumentSlot* a = FindArgument(kSetTaskRunEnable1)) task.runEnable1 = uint8_t(a->value);
    if (const ArgumentSlot* a = FindArgument(kSetTaskRunEnable2)) task.runEnable2 = uint8_t(a->value);
    if (const ArgumentSlot* a = FindArgument(kSetTaskSnapshot)) {
        const char* text = a->text ? a->text : "";
        // A failed decode fails the command, but the order, label and run-enable changes made
        // above have already been applied.
        if (DecodeTaskSnapshot(text, std::strlen(text), &task) <= 0) return kCommandFailed;
    }
    // Only the presence of this argument matters, not its value.
    if (HasArgument(kSetTaskAnotherPass)) gFrameCounters.anotherPass = 1;
    return kCommandContinue;
}

int8_t CmdEndTask() {
    if (!FillArgumentSlots(kSlotEndTask)) return kCommandFailed;
    const char* command = GetCommandName(kSlotEndTask);
    char resolved[kNodePathSize];
    TreeNode* node = nullptr;
    // Unlike the information command, an empty path text does not mean the current task here; only
    // an absent argument does.
    if (FindTaskByArgument(false, resolved, &node) != 0) return kCommandFailed;
    const bool byPath = HasArgument(kTaskPathArgument);
    const TaskContext* task = ContextOf(node);
    // A protected task is refused before the missing-task check.
    if (task && task->protectedTask) {
        ReportScriptError(kErrorTaskProtected, kFatal, command);
        return kCommandFailed;
    }
    if (!task) {
        ReportScriptError(kErrorNoSuchTask, kFatal, command, byPath ? resolved : "");
        return kCommandFailed;
    }
    // Older ended tasks are freed first. The task ended here is unlinked from the tree at once,
    // but its node is kept in the list, because its own commands may still be executing.
    ReleaseEndedTasks();
    UnlinkTreeNode(node);
    gEndedTasks.push_back(node);
    if (!byPath) return kCommandFailed;  // the current task stops at once
    // A task of the current task's name stops the current task's turn too.
    const TreeNode* current = gCurrentTaskNode;
    // The names stored in the nodes are compared; the resolved path is not used.
    const bool sameName = current && current->name && node->name && std::strcmp(current->name, node->name) == 0;
    return sameName ? kCommandFailed : kCommandContinue;
}

int8_t CmdGetTaskInfo() {
    if (!FillArgumentSlots(kSlotTaskInfo)) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kTaskInfoOut);
    // A missing output argument gives kNoVariable, which is reported only after the task lookup.
    const uint32_t variable = out ? out->variableNumber : kNoVariable;
    const int64_t element = out ? out->element : 0;
    char resolved[kNodePathSize];
    TreeNode* node = nullptr;
    if (FindTaskByArgument(true, resolved, &node) != 0) return kCommandFailed;
    if (variable == kNoVariable) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return kCommandFailed;
    }
    const VariableRecord* record = FindVariableRecord(variable);
    // An undeclared output variable is written as an integer below.
    const uint8_t outputType = record ? record->type : kVariableUndeclared;
    TaskContext* task = ContextOf(node);
    // A missing task is not an error. The output receives an empty text, 0.0 or 0 according to its
    // type, so the exists argument yields 1 or 0.
    if (!task) {
        if (outputType == kVariableText)
            SetElementString(variable, element, "");
        else if (outputType == kVariableDouble)
            SetElementDouble(variable, element, 0.0);
        else
            SetElementInt(variable, element, 0);
        return kCommandContinue;
    }

    const bool isCurrent = task == gCurrentTask;
    // For the current task, the executing command is gCurrentCommandIndex. For any other task it
    // is the command just before its program counter, the last one it ran.
    const uint32_t currentIndex = isCurrent ? gCurrentCommandIndex : task->programCounter - 1;
    const uint32_t currentLine = task->file ? GetScriptLine(*task->file, currentIndex) : 0;
    // Inside a call, the top level is the outermost caller, whose line and file are at index 0 of
    // the call stacks.
    const bool inCall = task->callDepth > 0;
    const uint32_t topLine = inCall ? task->callLines[0] : currentLine;
    const uint32_t topFile = inCall ? task->returnFiles[0] : task->fileNumber;
    // number writes any type of output as an integer, name writes only into a text variable and
    // leaves others alone, and snapshot encodes the whole context into a text variable.
    auto number = [&](int64_t v) {
        SetElementInt(variable, element, v);
        return kCommandContinue;
    };
    auto name = [&](const char* text) {
        if (outputType == kVariableText) SetElementString(variable, element, text);
        return kCommandContinue;
    };
    auto snapshot = [&]() -> int8_t {
        if (outputType != kVariableText) return kCommandContinue;
        std::string text;
        if (EncodeTaskSnapshot(&text, task) < 0) return kCommandFailed;
        SetElementStringN(variable, element, text.data(), text.size());
        return kCommandContinue;
    };

    // Only the first present argument in this order is answered. For example, with both line (8)
    // and file number (7) given, the line is returned because it is tested first.
    if (HasArgument(kTaskInfoExists)) return number(1);
    if (HasArgument(kTaskInfoRunEnable1)) return number(task->runEnable1);
    if (HasArgument(kTaskInfoRunEnable2)) return number(task->runEnable2);
    if (HasArgument(kTaskInfoOrder)) return number(node->orderKey);
    if (HasArgument(kTaskInfoTopFileName)) return name(SourceName(topFile));
    if (HasArgument(kTaskInfoFileName)) return name(SourceName(task->fileNumber));
    if (HasArgument(kTaskInfoLine)) return number(currentLine);
    if (HasArgument(kTaskInfoTopLine)) return number(topLine);
    if (HasArgument(kTaskInfoRecord1)) return number(task->messageRecordValues[0]);
    if (HasArgument(kTaskInfoRecord2)) return number(task->messageRecordValues[1]);
    if (HasArgument(kTaskInfoBlockDepth)) return number(task->blockDepth);
    if (HasArgument(kTaskInfoCallDepth)) return number(task->callDepth);
    if (HasArgument(kTaskInfoLoopDepth)) return number(task->loopDepth);
    if (HasArgument(kTaskInfoFileNumber)) return number(task->fileNumber);
    // This is the one case that can also answer a second argument: the number is written, and
    // then, when the snapshot argument is present too, the snapshot goes to the same element.
    if (HasArgument(kTaskInfoTopFileNumber)) {
        number(topFile);
        return HasArgument(kTaskInfoSnapshot) ? snapshot() : kCommandContinue;
    }
    if (HasArgument(kTaskInfoSnapshot)) return snapshot();
    return kCommandContinue;
}

int8_t CmdWait() {
    if (!FillArgumentSlots(kSlotWait)) return kCommandFailed;
    // The wait applies to the task executing now, as set by the scheduler.
    TaskContext& task = *gCurrentTask;
    const ArgumentSlot* frames = FindArgument(kWaitFrames);
    const ArgumentSlot* milliseconds = FindArgument(kWaitMilliseconds);
    if (frames && frames->value != 0) {
        // RunScriptTaskFolder decrements the count once per pass before testing it. A wait of 1
        // resumes on the next pass, and a wait of 3 resumes on the third.
        task.frameWait = static_cast<uint32_t>(frames->value);
        return kCommandYield;
    }
    if (milliseconds && milliseconds->value != 0) {
        // An absolute deadline in timeGetTime milliseconds, which the scheduler clears once the
        // clock reaches it.
        task.timeWait = timeGetTime() + static_cast<uint32_t>(milliseconds->value);
        return kCommandYield;
    }
    // Zero or absent counts let the task go on with its next command without yielding.
    return kCommandContinue;
}
