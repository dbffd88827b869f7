// Flow commands: blocks with conditions and branches, counted loops, jumps and
// calls to labels with parameters and return values, and the end of the program.
// The compiler resolved every jump target into a command index held in the
// length field of an argument record; these handlers only move the program
// counter and keep the task's block, loop and call stacks.
#include <cstring>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/named_trees.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/decoded_expression.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/script_loader.h"
#include "script/task_scheduler.h"
#include "script/variables.h"

namespace {


// Command-table slots, used to fill each command's arguments and to name commands in error
// messages.
constexpr uint32_t kSlotTestBlockBranch = 11;
constexpr uint32_t kSlotEndProgram = 12;
constexpr uint32_t kSlotJumpToLabel = 28;
constexpr uint32_t kSlotCallLabel = 29;
constexpr uint32_t kSlotOpenBlock = 30;
constexpr uint32_t kSlotJumpToBlockEnd = 31;
constexpr uint32_t kSlotLeaveBlocks = 32;
constexpr uint32_t kSlotRestartBlock = 33;
constexpr uint32_t kSlotCloseBlock = 34;
constexpr uint32_t kSlotCheckLabelExists = 38;
constexpr uint32_t kSlotStartLoop = 41;
constexpr uint32_t kSlotBreakLoop = 42;
constexpr uint32_t kSlotContinueLoop = 43;
constexpr uint32_t kSlotReturnFromCall = 62;

// The block, loop and jump commands read their records unevaluated: record n
// holds argument id n - 1, and a jump target is a command index kept in the
// record's length field.
enum BlockRecord : uint32_t { kBlockConditionRecord = 1, kBlockNextBranchRecord = 2, kBlockEndRecord = 3 };
enum LoopRecord : uint32_t { kLoopCountRecord = 1, kLoopEndRecord = 2 };
constexpr uint32_t kJumpLabelRecord = 1;

// Leave, restart, break and continue: how many levels, 1 when absent.
constexpr uint32_t kLevelCountArgument = 0;

// The call names its label by argument 0; parameter p (1 to 10) of each kind
// has the id base + p. The return passes value p of each kind the same way.
constexpr uint32_t kCallLabelArgument = 0;
// Call parameter p (1 to 10) is read from integer id p, float id 10+p or text id 20+p. For p=3
// these are ids 3, 13 and 23.
constexpr int kCallIntBase = 0, kCallFloatBase = 10, kCallTextBase = 20;
// Return value p is read from integer id p-1, float id 9+p or text id 19+p. For p=1 these are ids
// 0, 10 and 20, so return integers fill ids 0 to 9.
constexpr int kReturnIntBase = -1, kReturnFloatBase = 9, kReturnTextBase = 19;

// Nothing happens unless the ask argument is present.
enum CheckLabelArgument : uint32_t { kCheckLabelName = 0, kCheckLabelOutput = 1, kCheckLabelAsk = 2 };

constexpr uint32_t kEndProgramRestart = 0;

// Dereferenced without a check, so a current task must be set before any handler runs.
TaskContext& Task() { return *gCurrentTask; }

// The argument records of the command being executed, counted from 1.
const ArgumentRecord* Record(uint32_t n) {
    const ScriptFile& file = *Task().file;
    // Records are numbered from 1. With an argument count of 3, records 1 to 3 are valid, and 0 or
    // 4 give null.
    if (n == 0 || n > file.argumentCounts[gCurrentCommandIndex]) return nullptr;
    return file.firstRecords[gCurrentCommandIndex] + (n - 1);
}

// The byte code of a record, or null when the record points outside the pool.
const uint8_t* RecordCode(const ArgumentRecord& record) {
    const ScriptFile& file = *Task().file;
    // The sum is formed in 64 bits so that offset plus length cannot wrap. In 32 bits, 0xFFFFFFF0
    // + 0x20 would wrap to 0x10 and pass the check.
    if (uint64_t{record.codeOffset} + record.codeLength > file.dataPoolSize) return nullptr;
    return file.dataPool + record.codeOffset;
}

// A null record, or code outside the pool, reports bad byte code. The failure flag is cleared
// first so that a failure from an earlier run is not taken for this one.
bool EvaluateRecordInt(const ArgumentRecord* record, int64_t* value) {
    const uint8_t* code = record ? RecordCode(*record) : nullptr;
    if (!code) {
        ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
        return false;
    }
    gEvalLastRunFailed = 0;
    *value = EvalRecordIntFast(Task().file, *record, code);
    return !gEvalLastRunFailed;
}

const char* CommandName(uint32_t slot) { return GetCommandName(slot); }

// A command of `slot` needed an open level (a block, a loop, a call) that is not there.
int8_t ReportNoOpenLevel(uint32_t ownSlot, uint32_t levelSlot) {
    // Passes the command's own name twice and the missing level's command name as the message
    // arguments.
    ReportScriptError(kErrorNoOpenLevel, kFatal, CommandName(ownSlot), CommandName(ownSlot), CommandName(levelSlot));
    return kCommandFailed;
}

int8_t ReportTooDeep(uint32_t levelSlot) {
    ReportScriptError(kErrorTooDeep, kFatal, CommandName(levelSlot), CommandName(levelSlot), 64);
    return kCommandFailed;
}

// Only the program counter changes; depths and the current file are left to the caller.
void JumpTo(uint32_t commandIndex) { Task().programCounter = commandIndex; }

// Makes `fileNumber` the task's current script file. False when it cannot be loaded.
bool SwitchToFile(uint16_t fileNumber) {
    TaskContext& task = Task();
    // The requested file is already current, so nothing is loaded.
    if (task.file && task.fileNumber == fileNumber) return true;
    // On any failure, the task keeps its previous file and number.
    if (!LoadScriptFile(fileNumber)) return false;
    ScriptFile* file = GetLoadedScriptFile(fileNumber);
    if (!file) return false;
    task.file = file;
    task.fileNumber = fileNumber;
    return true;
}

// Moves the task to a label's command: its block and loop depths are the label's,
// plus those of the innermost call.
int8_t GoToLabel(int32_t label) {
    // The label index is not range-checked here, so callers must pass an index that is inside the
    // table.
    const LabelRecord& target = gLabelTable.labels[static_cast<size_t>(label)];
    TaskContext& task = Task();
    // Label depths are relative to the innermost call. A label at block depth 1, reached inside a
    // call made at block depth 2, gives block depth 3.
    int block = target.blockDepth, loop = target.loopDepth;
    if (task.callDepth > 0) {
        block += task.callBlockDepths[task.callDepth - 1];
        loop += task.callLoopDepths[task.callDepth - 1];
    }
    // Both limits are checked before either depth is written, so an overflow leaves the depths as
    // they were.
    if (block >= kMaxNestingDepth) return ReportTooDeep(kSlotOpenBlock);
    if (loop >= kMaxNestingDepth) return ReportTooDeep(kSlotStartLoop);
    task.blockDepth = static_cast<int8_t>(block);
    task.loopDepth = static_cast<int8_t>(loop);
    if (!SwitchToFile(target.fileNumber)) return kCommandFailed;
    JumpTo(target.commandIndex);
    return kCommandContinue;
}

int32_t FindLabelByText(const char* name) {
    int32_t label = FindLabel(name, static_cast<uint32_t>(std::strlen(name)));
    // The missing name is reported here; callers only return failure on a negative result.
    if (label < 0) ReportScriptError(kErrorNoSuchLabel, kFatal, name);
    return label;
}

// Levels n of a leave, restart, break or continue, 1 when absent.
int64_t LevelCount() {
    const ArgumentSlot* n = FindArgument(kLevelCountArgument);
    return n ? n->value : 1;
}

void SetStringSlot(std::string& slot, const char* text) {
    // A null text empties the slot instead of copying.
    if (!text)
        slot.clear();
    else
        slot.assign(text);
}

// Fills parameter or return-value slots 1..10 of `level` from the arguments:
// integer p at id intBase + p, float at floatBase + p, text at textBase + p.
void StoreValues(int64_t (&ints)[kParameterSlots], double (&floats)[kParameterSlots],
                 std::string (&texts)[kParameterSlots], uint8_t (&flags)[kParameterSlots], int intBase,
                 int floatBase, int textBase) {
    // Only indexes 1 to 10 are written, so each array needs at least 11 entries. For one p, an
    // integer argument wins over a float, and a float over a text. With none of them, all three
    // slots are zeroed and the flag is set to 0.
    for (int p = 1; p <= 10; ++p) {
        if (const ArgumentSlot* a = FindArgument(static_cast<uint32_t>(intBase + p))) {
            ints[p] = a->value;
            flags[p] = 1;
        } else if (const ArgumentSlot* f = FindArgument(static_cast<uint32_t>(floatBase + p))) {
            // A float argument that has byte code is evaluated as a double; without code, its
            // integer value is converted.
            floats[p] = f->code ? EvalExprDouble(f->code, f->codeLength) : static_cast<double>(f->value);
            flags[p] = 1;
        } else if (const ArgumentSlot* t = FindArgument(static_cast<uint32_t>(textBase + p))) {
            SetStringSlot(texts[p], t->text);
            flags[p] = 1;
        } else {
            ints[p] = 0;
            floats[p] = 0.0;
            texts[p].clear();
            flags[p] = 0;
        }
    }
}

}  // namespace

// Saves, at level b, the command's own index (used by restart), the loop depth (restored by leave
// and restart) and the block end. The depth is raised before the condition is tested, so a skipped
// block is still closed at its end. On a false condition it jumps to the next branch when one was
// compiled (non-zero); otherwise it jumps to the end. With next 0 and end 57, it jumps to 57.
int8_t CmdOpenBlock() {
    TaskContext& task = Task();
    const int b = task.blockDepth;
    task.blockHeads[b] = gCurrentCommandIndex;
    task.blockLoopDepths[b] = static_cast<uint8_t>(task.loopDepth);
    const ArgumentRecord* next = Record(kBlockNextBranchRecord);
    const ArgumentRecord* end = Record(kBlockEndRecord);
    task.blockEnds[b] = end ? end->codeLength : 0;
    if (b + 1 >= kMaxNestingDepth) return ReportTooDeep(kSlotOpenBlock);
    task.blockDepth = static_cast<int8_t>(b + 1);
    int64_t condition;
    if (!EvaluateRecordInt(Record(kBlockConditionRecord), &condition)) return kCommandFailed;
    if (condition == 0) JumpTo(next && next->codeLength != 0 ? next->codeLength : task.blockEnds[b]);
    return kCommandContinue;
}

int8_t CmdTestBlockBranch() {
    TaskContext& task = Task();
    if (task.blockDepth <= 0) return ReportNoOpenLevel(kSlotTestBlockBranch, kSlotOpenBlock);
    const ArgumentRecord* condition = Record(kBlockConditionRecord);
    // No condition record marks the unconditional else-branch, which simply runs on.
    if (!condition) return kCommandContinue;  // the unconditional else-branch
    int64_t value;
    if (!EvaluateRecordInt(condition, &value)) return kCommandFailed;
    if (value == 0) {
        const ArgumentRecord* next = Record(kBlockNextBranchRecord);
        // A false branch moves on to the next branch or, when there is none, to the end of the
        // innermost block.
        JumpTo(next && next->codeLength != 0 ? next->codeLength : task.blockEnds[task.blockDepth - 1]);
    }
    return kCommandContinue;
}

int8_t CmdJumpToBlockEnd() {
    TaskContext& task = Task();
    if (task.blockDepth <= 0) return ReportNoOpenLevel(kSlotJumpToBlockEnd, kSlotOpenBlock);
    // A branch that ran to its end skips the remaining branches.
    JumpTo(task.blockEnds[task.blockDepth - 1]);
    return kCommandContinue;
}

int8_t CmdCloseBlock() {
    TaskContext& task = Task();
    if (task.blockDepth <= 0) return ReportNoOpenLevel(kSlotCloseBlock, kSlotOpenBlock);
    task.blockDepth = static_cast<int8_t>(task.blockDepth - 1);
    // Clears the end index of the level just popped.
    task.blockEnds[task.blockDepth] = 0;
    return kCommandContinue;
}

int8_t CmdLeaveBlocks() {
    if (!FillArgumentSlots(kSlotLeaveBlocks)) return kCommandFailed;
    TaskContext& task = Task();
    const int64_t n = LevelCount();
    // A level count of 0 or less does nothing.
    if (n <= 0) return kCommandContinue;
    if (n > task.blockDepth) return ReportNoOpenLevel(kSlotLeaveBlocks, kSlotOpenBlock);
    // With depth 3 and n=2, d=2: the depth becomes 2 and the jump goes to blockEnds[1], whose
    // closing command brings the depth to 1. Loops opened inside the left blocks are dropped by
    // restoring the loop depth saved when the block opened.
    const int d = static_cast<int>(task.blockDepth - n + 1);
    task.blockDepth = static_cast<int8_t>(d);
    JumpTo(task.blockEnds[d - 1]);
    task.loopDepth = static_cast<int8_t>(task.blockLoopDepths[d - 1]);
    return kCommandContinue;
}

int8_t CmdRestartBlock() {
    if (!FillArgumentSlots(kSlotRestartBlock)) return kCommandFailed;
    TaskContext& task = Task();
    const int64_t n = LevelCount();
    if (n <= 0) return kCommandContinue;
    if (n > task.blockDepth) return ReportNoOpenLevel(kSlotRestartBlock, kSlotOpenBlock);
    // With depth 3 and n=1, d=3: the jump goes to blockHeads[2] and the depth becomes 2, so the
    // open command runs again at level 2 and re-tests its condition.
    const int d = static_cast<int>(task.blockDepth - n + 1);
    JumpTo(task.blockHeads[d - 1]);
    task.loopDepth = static_cast<int8_t>(task.blockLoopDepths[d - 1]);
    task.blockDepth = static_cast<int8_t>(d - 1);
    return kCommandContinue;
}

int8_t CmdStartCountedLoop() {
    if (!FillArgumentSlots(kSlotStartLoop)) return kCommandFailed;
    TaskContext& task = Task();
    const int l = task.loopDepth;
    // The loop restarts at the command after this one, so the count is evaluated only once.
    task.loopStarts[l] = gCurrentCommandIndex + 1;
    task.loopBlockDepths[l] = static_cast<uint8_t>(task.blockDepth);
    int64_t count;
    if (!EvaluateRecordInt(Record(kLoopCountRecord), &count)) return kCommandFailed;
    const ArgumentRecord* end = Record(kLoopEndRecord);
    task.loopEnds[l] = end ? end->codeLength : 0;
    // The counter starts at 1. With count 3, the iterate command sees 1 and 2 below 3 and jumps
    // back, then sees 3 and leaves, giving three passes. A count of -1 never ends. Any other
    // negative count ends after the first pass.
    task.loopCounters[l] = 1;
    task.loopCounts[l] = count;
    if (l + 1 >= kMaxNestingDepth) return ReportTooDeep(kSlotStartLoop);
    task.loopDepth = static_cast<int8_t>(l + 1);
    // A count of 0 zeroes the counter and count and jumps straight to the loop end, skipping the
    // body.
    if (count == 0) {
        task.loopCounters[l] = 0;
        task.loopCounts[l] = 0;
        JumpTo(task.loopEnds[l]);
    }
    return kCommandContinue;
}

int8_t CmdIterateCountedLoop() {
    TaskContext& task = Task();
    if (task.loopDepth <= 0) {
        ReportScriptErrorNoArgs(kErrorNoActiveLoop, kFatal);
        return kCommandFailed;
    }
    const int l = task.loopDepth - 1;
    // The loop is done when the counter reaches the count. Its level is popped and cleared, and
    // execution runs on past the iterate command.
    if (task.loopCounts[l] != -1 && task.loopCounters[l] >= task.loopCounts[l]) {
        task.loopDepth = static_cast<int8_t>(l);
        task.loopCounters[l] = 0;
        task.loopCounts[l] = 0;
        task.loopStarts[l] = 0;
        return kCommandContinue;
    }
    if (task.loopCounts[l] != -1) ++task.loopCounters[l];
    JumpTo(task.loopStarts[l]);
    // Blocks opened inside the body are dropped by restoring the block depth saved when the loop
    // started.
    task.blockDepth = static_cast<int8_t>(task.loopBlockDepths[l]);
    return kCommandContinue;
}

namespace {
// Break (clearCount) or continue: leave n - 1 inner loops and go to the loop end
// of level L - n.
int8_t LeaveLoops(uint32_t ownSlot, bool clearCount) {
    // With loop depth 3 and n=2, d=2: the depth becomes 2 and the jump goes to loopEnds[1]. Break
    // zeroes that level's counter and count, so a counter-against-count test finds it finished,
    // even for a count of -1. Continue keeps them, so the loop goes on counting.
    if (!FillArgumentSlots(ownSlot)) return kCommandFailed;
    TaskContext& task = Task();
    const int64_t n = LevelCount();
    if (n <= 0) return kCommandContinue;
    if (n > task.loopDepth) return ReportNoOpenLevel(ownSlot, kSlotStartLoop);
    const int d = static_cast<int>(task.loopDepth - n + 1);
    task.loopDepth = static_cast<int8_t>(d);
    JumpTo(task.loopEnds[d - 1]);
    task.blockDepth = static_cast<int8_t>(task.loopBlockDepths[d - 1]);
    if (clearCount) {
        task.loopCounters[d - 1] = 0;
        task.loopCounts[d - 1] = 0;
    }
    return kCommandContinue;
}
}  // namespace

int8_t CmdBreakCountedLoop() { return LeaveLoops(kSlotBreakLoop, true); }
int8_t CmdContinueCountedLoop() { return LeaveLoops(kSlotContinueLoop, false); }

int8_t CmdJumpToLabel() {
    const ArgumentRecord* record = Record(kJumpLabelRecord);
    // A jump with no label record is reported with its own command name as both command and level.
    if (!record) return ReportNoOpenLevel(kSlotJumpToLabel, kSlotJumpToLabel);
    int32_t label;
    // When the top 4 bits of the length field are set, the low 28 bits are a compiled label
    // number: 0x10000005 gives label 5. Otherwise the record's byte code is evaluated as text and
    // the label is looked up by that name.
    if (record->codeLength & 0xF0000000u) {
        label = static_cast<int32_t>(record->codeLength & 0x0FFFFFFFu);
        if (static_cast<uint32_t>(label) >= gLabelTable.labels.size()) {
            ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
            return kCommandFailed;
        }
    } else {
        const uint8_t* code = RecordCode(*record);
        if (!code) {
            ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
            return kCommandFailed;
        }
        char name[kScriptTextCapacity] = "";
        gEvaluatorTables.text[3](name, code, record->codeLength);
        label = FindLabelByText(name);
        if (label < 0) return kCommandFailed;
    }
    return GoToLabel(label);
}

int8_t CmdCallLabel() {
    // A non-zero result from EvaluateCallArguments means the arguments failed.
    if (EvaluateCallArguments(kSlotCallLabel) != 0) return kCommandFailed;
    TaskContext& task = Task();
    const int k = task.callDepth;
    // The depth limit is checked before the parameters are written to level k+1, which becomes the
    // callee's level.
    if (k + 1 >= kMaxNestingDepth) return ReportTooDeep(kSlotCallLabel);
    StoreValues(task.callIntParams[k + 1], task.callFloatParams[k + 1], task.callStringParams[k + 1],
                task.callParamFlags[k + 1], kCallIntBase, kCallFloatBase, kCallTextBase);
    const ArgumentSlot* target = FindArgument(kCallLabelArgument);
    int32_t label = -1;
    // The label number is built from two bytes: expressionType is the low byte and assignOperator
    // the high byte. 5 and 1 give 261. A value of 0 falls back to looking the label up by its
    // text.
    const uint32_t field = target ? ((target->expressionType & 0xFF) | (target->assignOperator & 0xFF) << 8) : 0;
    if (field != 0) {
        label = static_cast<int32_t>(field);
        if (static_cast<size_t>(label) >= gLabelTable.labels.size()) {
            ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
            return kCommandFailed;
        }
    } else {
        label = FindLabelByText(target && target->text ? target->text : "");
        if (label < 0) return kCommandFailed;
    }
    // Saves the command after the call, the calling file, the script line, and the block and loop
    // depths. The saved depths are what GoToLabel adds to label depths inside the callee.
    task.returnCommands[k] = gCurrentCommandIndex + 1;
    task.returnFiles[k] = task.fileNumber;
    task.callLines[k] = GetScriptLine(*task.file, gCurrentCommandIndex);
    task.callBlockDepths[k] = static_cast<uint8_t>(task.blockDepth);
    task.callLoopDepths[k] = static_cast<uint8_t>(task.loopDepth);
    task.callDepth = static_cast<int8_t>(k + 1);
    const LabelRecord& to = gLabelTable.labels[static_cast<size_t>(label)];
    if (!SwitchToFile(to.fileNumber)) return kCommandFailed;
    JumpTo(to.commandIndex);
    return kCommandContinue;
}

int8_t CmdReturnFromCall() {
    if (!FillArgumentSlots(kSlotReturnFromCall)) return kCommandFailed;
    TaskContext& task = Task();
    const int k = task.callDepth;
    // A return outside any call is an error for a protected task; any other task has its node
    // unlinked, and kCommandFailed is returned.
    if (k == 0) {
        if (task.protectedTask) return ReportNoOpenLevel(kSlotReturnFromCall, kSlotCallLabel);
        // A return outside any call ends the task.
        UnlinkTreeNode(gCurrentTaskNode);
        return kCommandFailed;
    }
    // Return values go to index k-1, the caller's level; the call's parameters were at index k. A
    // call made at depth 0 takes parameters at [1] and leaves return values at [0].
    StoreValues(task.returnIntValues[k - 1], task.returnFloatValues[k - 1], task.returnStringValues[k - 1],
                task.returnValueFlags[k - 1], kReturnIntBase, kReturnFloatBase, kReturnTextBase);
    task.callDepth = static_cast<int8_t>(k - 1);
    // Resumes in the calling file at the command after the call.
    if (!SwitchToFile(task.returnFiles[k - 1])) return kCommandFailed;
    JumpTo(task.returnCommands[k - 1]);
    return kCommandContinue;
}

int8_t CmdCheckLabelExists() {
    if (!FillArgumentSlots(kSlotCheckLabelExists)) return kCommandFailed;
    if (!HasArgument(kCheckLabelAsk)) return kCommandContinue;
    const ArgumentSlot* name = FindArgument(kCheckLabelName);
    const ArgumentSlot* out = FindArgument(kCheckLabelOutput);
    const char* text = name && name->text ? name->text : "";
    // Found gives 1, not found gives 0.
    const int found = FindLabel(text, static_cast<uint32_t>(std::strlen(text))) >= 0 ? 1 : 0;
    // Without an output variable the result is dropped.
    if (!out || out->variableNumber == kNoVariable) return kCommandContinue;
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    const uint8_t type = variable ? variable->type : kVariableUndeclared;
    // Only integer and double variables can take the result; any other type, including undeclared,
    // is an error.
    if (type == kVariableInt)
        SetElementInt(out->variableNumber, out->element, found);
    else if (type == kVariableDouble)
        SetElementDouble(out->variableNumber, out->element, found);
    else {
        ReportScriptErrorNoArgs(kErrorWrongValueType, kFatal);
        return kCommandFailed;
    }
    return kCommandContinue;
}

int8_t CmdEndProgram() {
    if (!FillArgumentSlots(kSlotEndProgram)) return kCommandFailed;
    // The restart setting changes only when its argument is present; otherwise the earlier value
    // stays.
    if (const ArgumentSlot* restart = FindArgument(kEndProgramRestart))
        gRestartOnExit = static_cast<uint8_t>(restart->value);
    // Only raises the quit request; the handler itself returns kCommandContinue.
    gQuitRequested = 1;
    return kCommandContinue;
}
