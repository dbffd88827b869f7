#include "script/command_arguments.h"

#include <cstring>
#include <new>

#include "core/error_report.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

ArgumentSlots gArgumentSlots;

namespace {

void NoGameSize(int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
}

// Bounds of range types 3 to 23, tested on the low 32 bits as unsigned numbers.
struct RangeBounds {
    uint32_t minimum, maximum;
};
constexpr RangeBounds kRangeBounds[24] = {
    {0, 0},    {0, 0},    {0, 0},    {0, 1},    {0, 2},    {0, 3},    {1, 3},    {0, 4},
    {0, 8},    {1, 8},    {0, 15},   {0, 18},   {0, 256},  {1, 256},  {0, 512},  {0, 1024},
    {1, 1024}, {128, 1024}, {0, 2048}, {1, 2048}, {0, 8192}, {1, 8192}, {16, 8192}, {128, 8192},
};

inline uint32_t ReadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void ReportRangeError(int code, const ArgumentDefinitionsView& d, uint32_t id, int64_t value, int64_t minimum,
                      int64_t maximum) {
    const char* command = d.commandName ? d.commandName : "";
    const char* argument = id < d.argumentCount && d.argumentNames && d.argumentNames[id] ? d.argumentNames[id] : "";
    switch (code) {
    case kErrorArgumentOutOfRange: ReportScriptError(code, kFatal, command, argument, value, minimum, maximum); break;
    case kErrorArgumentBelowMinimum: ReportScriptError(code, kFatal, command, argument, value, minimum); break;
    case kErrorArgumentAboveThree: ReportScriptError(code, kFatal, command, argument, value, int64_t{3}); break;
    default: ReportScriptError(code, kFatal, command, argument, value); break;
    }
}

}  // namespace

void (*gQueryArgumentGameSize)(int32_t* width, int32_t* height) = NoGameSize;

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
        int32_t width = 0, height = 0;
        gQueryArgumentGameSize(&width, &height);
        const int32_t size = rangeType == 26 ? width : height;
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

int EvaluateArgumentRecords(const ArgumentDefinitionsView& d, const ArgumentRecordsView& view, bool callArguments) {
    ArgumentSlots& slots = gArgumentSlots;
    std::memset(slots.positionById, 0, sizeof slots.positionById);
    const uint32_t count = view.count < 256 ? view.count : 255;
    slots.count = static_cast<uint8_t>(count);
    for (uint32_t p = 1; p <= count; ++p) {
        const uint8_t* record = view.records + 12 * static_cast<size_t>(p - 1);
        ArgumentSlot& slot = slots.positions[p];
        const uint32_t id = record[0];
        slot.id = id;
        slot.expressionType = record[2];
        slot.assignOperator = record[3];
        slot.codeLength = ReadLe32(record + 4);
        slot.codeOffset = ReadLe32(record + 8);
        slots.positionById[id] = static_cast<uint8_t>(p);  // a later record with the same id wins

        const uint8_t mode = id < d.argumentCount ? d.modes[id] : 3;
        if (mode > 2) continue;
        // The byte code must lie inside the data pool: the flow commands keep
        // command indexes in some records' length fields, and a command list that
        // evaluated such a record must not read outside the pool.
        if (slot.codeOffset > view.dataPoolSize || slot.codeLength > view.dataPoolSize - slot.codeOffset) {
            ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
            return -1;
        }
        const uint8_t* code = view.dataPool + slot.codeOffset;
        if (mode == 2) {
            slot.code = code;
            continue;
        }
        if (mode == 0) {
            slot.value = gEvaluatorTables.integer[record[2]](code, slot.codeLength);
        } else {
            if (!slot.text) {
                slot.text = new (std::nothrow) char[kScriptTextCapacity];
                if (!slot.text) {
                    ReportScriptErrorNoArgs(100010, kFatal);
                    return -1;
                }
            }
            // A numeric result leaves the buffer alone: clear it, so that the
            // previous command's text is never taken for this argument.
            slot.text[0] = 0;
            if (callArguments) EvalExprString(slot.text, code, slot.codeLength);
            else gEvaluatorTables.text[record[2]](slot.text, code, slot.codeLength);
        }
        slot.variableNumber = gEvalVariableRef.number;
        slot.element = gEvalVariableRef.element;
        slot.wholeVariable = gEvalVariableRef.wholeVariable;
        // The evaluator has reported the error; the handler must not act on the
        // value it left behind.
        if (gEvalLastRunFailed) return -1;
        if (mode != 0) continue;

        const uint8_t rangeType = id < d.argumentCount ? d.rangeTypes[id] : 0;
        int64_t minimum, maximum;
        const int error = CheckArgumentRange(rangeType, slot.value, &minimum, &maximum);
        if (error) {
            ReportRangeError(error, d, id, slot.value, minimum, maximum);
            return -1;
        }
    }
    return 0;
}
