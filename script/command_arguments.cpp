#include "script/command_arguments.h"

#include <cstring>
#include <new>

#include "core/error_codes.h"
#include "core/window_records.h"
#include "core/error_report.h"
#include "script/expression_evaluator.h"
#include "script/command_table.h"
#include "script/decoded_expression.h"
#include "script/variables.h"

ArgumentSlots gArgumentSlots;

namespace {

// Bounds of range types 3 to 23, tested on the low 32 bits as unsigned numbers.
struct RangeBounds {
    uint32_t minimum, maximum;
};
constexpr RangeBounds kRangeBounds[24] = {
    {0, 0},    {0, 0},    {0, 0},    {0, 1},    {0, 2},    {0, 3},    {1, 3},    {0, 4},
    {0, 8},    {1, 8},    {0, 15},   {0, 18},   {0, 256},  {1, 256},  {0, 512},  {0, 1024},
    {1, 1024}, {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192},
};

void ReportRangeError(int code, const CommandDefinition& d, uint32_t id, int64_t value, int64_t minimum,
                      int64_t maximum) {
    const char* command = d.name ? d.name : "";
    const char* argument = id < d.argumentNames.size() && d.argumentNames[id] ? d.argumentNames[id] : "";
    switch (code) {
    case kErrorArgumentOutOfRange: ReportScriptError(code, kFatal, command, argument, value, minimum, maximum); break;
    case kErrorArgumentBelowMinimum: ReportScriptError(code, kFatal, command, argument, value, minimum); break;
    case kErrorArgumentAboveThree: ReportScriptError(code, kFatal, command, argument, value, int64_t{3}); break;
    default: ReportScriptError(code, kFatal, command, argument, value); break;
    }
}

}  // namespace

bool (*gCurrentCommand)(const ScriptFile** file, uint32_t* commandIndex) = nullptr;

int CheckArgumentRange(uint8_t rangeType, int64_t value, int64_t* minimum, int64_t* maximum) {
    const uint32_t low = static_cast<uint32_t>(value);
    *minimum = 0;
    *maximum = 0;
    switch (rangeType) {
    case 1:
        return value >= 0 ? 0 : kErrorArgumentBelowMinimum;
    case 2:
        *minimum = 1;
        return value >= 1 ? 0 : kErrorArgumentBelowMinimum;
    case 24:
        return low + 1u <= 0x1000000u ? 0 : kErrorArgumentNotColourOrNone;  // -1 wraps to 0 and passes
    case 25:
        return low <= 0xFFFFFFu ? 0 : kErrorArgumentNotColour;
    case 26:
    case 27: {
        // Window 0's game size; before the window exists no size is known and the
        // bound (size - 1, unsigned) lets every value pass.
        const WindowRecord* window = gWindows[0];
        const int32_t size = !window ? 0 : rangeType == 26 ? window->gameWidth : window->gameHeight;
        *maximum = static_cast<int64_t>(size) - 1;
        return low <= static_cast<uint32_t>(size - 1) ? 0 : kErrorArgumentOutOfRange;
    }
    case 28:
        *maximum = 3;
        if (value < 0) return kErrorArgumentNegative;
        return value >= 4 ? kErrorArgumentAboveThree : 0;
    default:
        if (rangeType < 3 || rangeType > 23) return 0;  // 0 and values above 28: no check
        *minimum = kRangeBounds[rangeType].minimum;
        *maximum = kRangeBounds[rangeType].maximum;
        return low - kRangeBounds[rangeType].minimum <= kRangeBounds[rangeType].maximum - kRangeBounds[rangeType].minimum
                   ? 0
                   : kErrorArgumentOutOfRange;
    }
}

int EvaluateArgumentRecords(const CommandDefinition& d, const ArgumentRecordsView& view, bool callArguments) {
    ArgumentSlots& slots = gArgumentSlots;
    std::memset(slots.positionById, 0, sizeof slots.positionById);
    const uint32_t count = view.count < 256 ? view.count : 255;
    slots.count = static_cast<uint8_t>(count);
    for (uint32_t p = 1; p <= count; ++p) {
        const ArgumentRecord& record = view.records[p - 1];
        ArgumentSlot& slot = slots.positions[p];
        const uint32_t id = record.argumentId;
        slot.id = id;
        slot.expressionType = record.expressionType;
        slot.assignOperator = record.assignOperator;
        slot.codeLength = record.codeLength;
        slot.codeOffset = record.codeOffset;
        slots.positionById[id] = static_cast<uint8_t>(p);  // a later record with the same id wins

        const uint8_t mode = id < d.argumentModes.size() ? d.argumentModes[id] : kArgumentModeNone;
        // Only the fields of the argument's own mode describe it: nothing an
        // earlier command left in this position may pass for its value.
        slot.value = 0;
        slot.code = nullptr;
        slot.variableNumber = kNoVariable;
        slot.element = 0;
        slot.wholeVariable = 0;
        if (mode > kArgumentModeCode) continue;
        // The byte code must lie inside the data pool: the flow commands keep
        // command indexes in some records' length fields, and a command list that
        // evaluated such a record must not read outside the pool.
        if (slot.codeOffset > view.dataPoolSize || slot.codeLength > view.dataPoolSize - slot.codeOffset) {
            ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
            return -1;
        }
        const uint8_t* code = view.dataPool + slot.codeOffset;
        if (mode == kArgumentModeCode) {
            slot.code = code;
            continue;
        }
        if (mode == kArgumentModeInt) {
            slot.value = EvalRecordIntFast(view.file, record, code);
        } else {
            if (!slot.text) {
                slot.text = new (std::nothrow) char[kScriptTextCapacity];
                if (!slot.text) {
                    ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
                    return -1;
                }
            }
            // A numeric result leaves the buffer alone: clear it, so that the
            // previous command's text is never taken for this argument.
            slot.text[0] = 0;
            if (callArguments) EvalExprString(slot.text, code, slot.codeLength);
            else gEvaluatorTables.text[record.expressionType](slot.text, code, slot.codeLength);
        }
        slot.variableNumber = gEvalVariableRef.number;
        slot.element = gEvalVariableRef.element;
        slot.wholeVariable = gEvalVariableRef.wholeVariable;
        // The evaluator has reported the error; the handler must not act on the
        // value it left behind.
        if (gEvalLastRunFailed) return -1;
        if (mode != kArgumentModeInt) continue;

        const uint8_t rangeType = id < d.argumentRangeTypes.size() ? d.argumentRangeTypes[id] : 0;
        int64_t minimum, maximum;
        const int error = CheckArgumentRange(rangeType, slot.value, &minimum, &maximum);
        if (error) {
            ReportRangeError(error, d, id, slot.value, minimum, maximum);
            return -1;
        }
    }
    return 0;
}

ArgumentRecordsView GetCurrentArgumentRecords() {
    const ScriptFile* file = nullptr;
    uint32_t index = 0;
    if (gCurrentCommand && gCurrentCommand(&file, &index) && file && index < file->commandCount &&
        file->firstRecords && file->argumentCounts) {
        return {file->firstRecords[index], file->argumentCounts[index], file->dataPool, file->dataPoolSize, file};
    }
    return {nullptr, 0, nullptr, 0};
}

namespace {

int EvaluateCurrentArguments(uint32_t command, bool callArguments) {
    const ArgumentRecordsView view = GetCurrentArgumentRecords();
    static const CommandDefinition kNoDefinition;
    const CommandDefinition& definition =
        command < gCommandListTables.commands.size() ? gCommandListTables.commands[command] : kNoDefinition;
    return EvaluateArgumentRecords(definition, view, callArguments);
}

}  // namespace

int EvaluateCommandArguments(uint32_t command) { return EvaluateCurrentArguments(command, false); }

int EvaluateCallArguments(uint32_t command) { return EvaluateCurrentArguments(command, true); }

// Commands whose whole work is checking their arguments.
#define QV_ARGUMENTS_ONLY_HANDLER(slot)                                                   \
    int8_t CmdCheckArgumentsOnly##slot() {                                                \
        return FillArgumentSlots(slot) ? kCommandContinue : kCommandFailed;               \
    }
QV_ARGUMENTS_ONLY_HANDLER(0)
QV_ARGUMENTS_ONLY_HANDLER(14)
QV_ARGUMENTS_ONLY_HANDLER(52)
QV_ARGUMENTS_ONLY_HANDLER(53)
QV_ARGUMENTS_ONLY_HANDLER(54)
QV_ARGUMENTS_ONLY_HANDLER(59)
QV_ARGUMENTS_ONLY_HANDLER(71)
QV_ARGUMENTS_ONLY_HANDLER(84)
#undef QV_ARGUMENTS_ONLY_HANDLER
