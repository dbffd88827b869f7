// The message commands: append text and values, end a message, set and read
// the message window.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/named_trees.h"
#include "core/shift_jis.h"
#include "core/tree_roots.h"
#include "graphics/layer_image.h"
#include "graphics/message_text.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/task_context.h"
#include "script/task_scheduler.h"
#include "script/variables.h"

namespace {

// Command numbers passed to FillArgumentSlots and GetCommandName.
constexpr uint32_t kEndMessageText = 64;
constexpr uint32_t kSetMessageWindow = 81;
constexpr uint32_t kGetMessageWindowInfo = 82;
constexpr uint32_t kAppendMessageText = 91;
constexpr uint32_t kAppendMessageValue = 95;

enum SetMessageWindowArgument : uint32_t {
    kWindowTargetLayer = 0,
    kWindowMode = 1,
    kWindowAdvanceKey1 = 2,  // up to 5: the keys that advance the text
    kWindowSkipKey1 = 6,     // up to 9: the keys that skip it
    kWindowCharacterDelay = 10,
    kWindowNewLine = 11,
    kWindowNewPage = 12,
    kWindowNewLineAlt = 13,
    kWindowNewPageAlt = 14,
    kWindowWait = 15,
    kWindowReset = 16,
    kWindowEndNewLine = 17,
    kWindowEndNewPage = 18,
    kWindowEndWait = 19,
};

// The text and value commands take their one argument as id 0.
constexpr uint32_t kAppendedArgument = 0;
// Argument id of the output variable of the window query.
constexpr uint32_t kWindowInfoOut = 8;
constexpr size_t kMaxValueTextLength = 1024;

// Nothing is written when the output is absent or bound to no variable.
void WriteOutput(const ArgumentSlot* out, int64_t value) {
    if (out && out->variableNumber != kNoVariable) SetElementInt(out->variableNumber, out->element, value);
}

// Only exactly 1 triggers the action; an absent argument, 0 or 2 does nothing.
bool ValueIsOne(uint32_t id) {
    const ArgumentSlot* a = FindArgument(id);
    return a && a->value == 1;
}

// 0 means no key; any other value is kept as a key code, cut to 32 bits.
uint32_t KeyFromArgument(int64_t value) {
    return value == 0 ? kNoKey : static_cast<uint32_t>(value);
}

// Slot 81's target layer: the leaf layer the path names. -1 after a report.
int8_t SetTargetLayer(const char* path) {
    MessageTextBuffer& m = *gMessageText;
    char resolved[kNodePathSize];
    TreeNode* found = nullptr;
    if (ResolveNodePath(resolved, path, gLayerBasePath, 0) >= 0 && gLayerTreeRoot) {
        found = FindNodeByPath(gLayerTreeRoot, resolved, kNodeLeaf);
        if (!LayerImageOf(found)) found = nullptr;
    }
    if (!found) {
        // The old target stays the target and keeps its flag, so destroying it
        // later still clears the reference.
        ReportScriptError(kErrorLayerMissing, kFatal, GetCommandName(kSetMessageWindow), path);
        return kCommandFailed;
    }
    // The old flag is cleared before the new one is set. If the same layer is named again, its
    // flag ends at 1.
    if (LayerImage* old = LayerImageOf(m.targetLayer)) old->textTargetFlag = 0;
    m.targetLayer = found;
    LayerImageOf(found)->textTargetFlag = 1;
    return kCommandContinue;
}

// The target is set first, and a failure there leaves all other arguments unapplied. A wait in a
// non-zero window mode yields at once, so the new-line, new-page, reset and end settings of the
// same call are not applied.
int8_t SetMessageWindowArguments() {
    MessageTextBuffer& m = *gMessageText;
    if (const ArgumentSlot* a = FindArgument(kWindowTargetLayer)) {
        if (SetTargetLayer(a->text ? a->text : "") != kCommandContinue) return kCommandFailed;
    }
    if (const ArgumentSlot* a = FindArgument(kWindowMode)) m.windowMode = static_cast<uint8_t>(a->value);
    for (int k = 0; k < kMessageKeyCount; ++k) {
        if (const ArgumentSlot* a = FindArgument(kWindowAdvanceKey1 + k)) gMessageWindowKeys.advance[k] = KeyFromArgument(a->value);
        if (const ArgumentSlot* a = FindArgument(kWindowSkipKey1 + k)) gMessageWindowKeys.skip[k] = KeyFromArgument(a->value);
    }
    if (const ArgumentSlot* a = FindArgument(kWindowCharacterDelay))
        m.characterDelay = static_cast<int32_t>(std::clamp<int64_t>(a->value, INT32_MIN, INT32_MAX));
    if (ValueIsOne(kWindowWait)) {
        if (!AppendMessageControl(kElementWait)) return kCommandFailed;
        if (m.windowMode != 0) return kCommandYield;
    }
    if (ValueIsOne(kWindowNewLine) && !AppendMessageControl(kElementNewLine)) return kCommandFailed;
    if (ValueIsOne(kWindowNewPage) && !AppendMessageControl(kElementNewPage)) return kCommandFailed;
    if (ValueIsOne(kWindowNewLineAlt) && !AppendMessageControl(kElementNewLineAlt)) return kCommandFailed;
    if (ValueIsOne(kWindowNewPageAlt) && !AppendMessageControl(kElementNewPageAlt)) return kCommandFailed;
    if (ValueIsOne(kWindowReset)) {
        m.resetRequest = 1;
        ResetMessageTextBuffers();
    }
    if (const ArgumentSlot* a = FindArgument(kWindowEndNewLine)) m.endLineFeed = static_cast<int32_t>(a->value);
    if (const ArgumentSlot* a = FindArgument(kWindowEndNewPage)) m.endNewPage = static_cast<int32_t>(a->value);
    if (const ArgumentSlot* a = FindArgument(kWindowEndWait)) m.endWait = static_cast<int32_t>(a->value);
    return kCommandContinue;
}

}  // namespace

// A command without a literal argument succeeds and appends nothing.
int8_t CmdAppendMessageText() {
    if (!FillArgumentSlots(kAppendMessageText)) return kCommandFailed;
    if (!gMessageText) return kCommandFailed;
    const ArgumentSlot* a = FindArgument(kAppendedArgument);
    if (!a || !a->code) return kCommandContinue;
    // The literal's bytes end at its terminator (or at the record's length).
    const char* text = reinterpret_cast<const char*>(a->code);
    // strnlen stops at the terminator, or uses the whole record when the literal has none.
    const size_t length = strnlen(text, a->codeLength);
    return AppendMessageTextBytes(text, length, false) ? kCommandContinue : kCommandFailed;
}

int8_t CmdAppendMessageValue() {
    if (!FillArgumentSlots(kAppendMessageValue)) return kCommandFailed;
    if (!gMessageText) return kCommandFailed;
    const ArgumentSlot* a = FindArgument(kAppendedArgument);
    if (!a || !a->code) return kCommandContinue;
    std::string value(kScriptTextCapacity, '\0');
    size_t n = 0;
    // Type 1 prints an integer, and type 2 prints a double with six decimals (1.5 becomes
    // "1.500000"). Type 3 evaluates a string into the buffer; any other type appends empty text.
    switch (a->expressionType) {
    case 1:
        n = static_cast<size_t>(
            std::snprintf(value.data(), value.size(), "%" PRId64, EvalExprInt(a->code, a->codeLength)));
        break;
    case 2:
        n = static_cast<size_t>(std::snprintf(value.data(), value.size(), "%f", EvalExprDouble(a->code, a->codeLength)));
        break;
    case 3:
        EvalExprString(value.data(), a->code, a->codeLength);
        n = strnlen(value.data(), value.size());
        break;
    default:
        break;
    }
    if (gEvalLastRunFailed) return kCommandFailed;
    // snprintf returns the length it would have written, which can exceed the buffer, so n is
    // capped to the bytes actually there.
    n = std::min(n, value.size() - 1);
    // The whole buffer limit is tested before the 1024-byte limit of a single value.
    if (gMessageText->textLength + n >= kMessageTextLimit) {
        ReportScriptErrorNoArgs(kErrorMessageTextFull, kFatal);
        return kCommandFailed;
    }
    if (n > kMaxValueTextLength) {
        ReportScriptErrorNoArgs(kErrorMessageValueTooLong, kFatal);
        return kCommandFailed;
    }
    return AppendMessageTextBytes(value.data(), n, true) ? kCommandContinue : kCommandFailed;
}

int8_t CmdEndMessageText() {
    MessageTextBuffer* m = gMessageText;
    TaskContext* task = gCurrentTask;
    if (!m || !task) return kCommandFailed;
    const ArgumentRecordsView records = GetCurrentArgumentRecords();
    // When any argument records exist, the task keeps a copy of them, taken from the first record
    // on.
    if (records.count > 0) std::memcpy(task->messageRecordValues, &records.records[0], sizeof task->messageRecordValues);
    // An element refused by a full buffer has been reported; the wait still
    // ends once the elements that are there have been typed.
    if (m->windowMode != 0) {
        if (m->endWait) AppendMessageControl(kElementWait);
        if (m->endLineFeed) AppendMessageControl(kElementNewLine);
        if (m->endNewPage) AppendMessageControl(kElementNewPage);
    } else {
        m->resetRequest = 1;
    }
    AppendMessageControl(kElementEnd);
    // The end element is always appended, and the task then waits and yields.
    task->messageWait = 1;
    return kCommandYield;
}

int8_t CmdSetMessageWindow() {
    if (!FillArgumentSlots(kSetMessageWindow)) return kCommandFailed;
    if (!gMessageText) return kCommandFailed;
    return SetMessageWindowArguments();
}

int8_t CmdGetMessageWindowInfo() {
    if (!FillArgumentSlots(kGetMessageWindowInfo)) return kCommandFailed;
    if (!gMessageText) return kCommandFailed;
    const MessageTextBuffer& m = *gMessageText;
    const ArgumentSlot* out = FindArgument(kWindowInfoOut);
    const int64_t values[] = {m.windowMode, m.penX, m.penY, m.waitingAtWait, m.endLineFeed, m.endNewPage, m.endWait};
    // Ids 1 to 7 select, in order, the mode, pen x, pen y, waiting-at-wait flag, end line feed,
    // end new page and end wait. Only the first present id is written, and with none present
    // nothing is written.
    for (uint32_t id = 1; id <= 7; ++id) {
        if (HasArgument(id)) {
            WriteOutput(out, values[id - 1]);
            break;
        }
    }
    return kCommandContinue;
}
