// The script commands that declare, assign and inspect variables.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/decoded_expression.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

namespace {


constexpr uint32_t kDeclareIntCommand = 36;
constexpr uint32_t kDeclareFloatCommand = 20;
constexpr uint32_t kDeclareStringCommand = 75;
constexpr uint32_t kScriptFileInfoCommand = 77;
constexpr uint32_t kVariableInfoCommand = 86;

enum GetScriptFileInfoArgument : uint32_t {
    kScriptFileName = 0,
    kScriptFileCount = 1,
    kScriptFileValue = 2,
    kScriptFileIndex = 3,
    kScriptFileOut = 4,
};

// The arguments of the variable information command that are not selectors.
enum GetVariableInfoArgument : uint32_t {
    kVariableInfoVariable = 0,
    kVariableInfoOut = 1,
    kVariableInfoSearchInt = 15,
    kVariableInfoSearchFloat = 16,
    kVariableInfoSearchText = 17,
    kVariableInfoSearchFrom = 18,
};

// The byte code of a record read directly (target and value of the declaration
// and assignment commands); null after error 900030 when it lies outside the pool.
const uint8_t* RecordCode(const ArgumentRecordsView& view, const ArgumentRecord& record) {
    if (record.codeOffset > view.dataPoolSize || record.codeLength > view.dataPoolSize - record.codeOffset) {
        ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
        return nullptr;
    }
    return view.dataPool + record.codeOffset;
}

// Evaluates a target record; returns the variable's record (number and element in
// gEvalVariableRef), or null after a report.
VariableRecord* EvaluateTarget(const ArgumentRecordsView& view, bool declare) {
    if (view.count < 1) {
        ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
        return nullptr;
    }
    const ArgumentRecord& target = view.records[0];
    const uint8_t* code = RecordCode(view, target);
    if (!code) return nullptr;
    gEvalDeclareMode = declare ? 1 : 0;
    gEvaluatorTables.integer[declare ? kExprInteger : target.expressionType](code, target.codeLength);
    gEvalDeclareMode = 0;
    if (gEvalLastRunFailed) return nullptr;
    VariableRecord* r = FindVariableRecord(gEvalVariableRef.number);
    // A target that names no variable has nowhere to store the value.
    if (!r) ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
    return r;
}

// The text buffer of the declaration and assignment commands, allocated once.
char* CommandTextBuffer() {
    static char buffer[kScriptTextCapacity];
    return buffer;
}

enum class DeclaredType { kInt, kFloat, kString };

int8_t DeclareVariable(uint32_t command, DeclaredType type) {
    if (!FillArgumentSlots(command)) return kCommandFailed;
    const ArgumentRecordsView view = GetCurrentArgumentRecords();
    VariableRecord* r = EvaluateTarget(view, true);
    if (!r) return kCommandFailed;
    const uint32_t number = gEvalVariableRef.number;
    // The indexes of the target are the dimension sizes. A size of zero or less and
    // one beyond the element limit are refused by the allocator.
    const int dims = gEvalVariableRef.indexCount;
    r->dimensionCount = static_cast<int8_t>(dims);
    std::memset(r->sizes, 0, sizeof r->sizes);
    for (int k = 0; k < dims; ++k) {
        const int64_t size = gEvalVariableRef.indexes[k];
        r->sizes[k] = size <= 0 ? 0 : size > kMaxVariableElements ? static_cast<uint32_t>(kMaxVariableElements + 1)
                                                                  : static_cast<uint32_t>(size);
    }

    // The initial value; a declaration without one starts from 0 or the empty text.
    const ArgumentRecord* value = view.count >= 2 ? &view.records[1] : nullptr;
    const uint8_t* code = nullptr;
    if (value && !(code = RecordCode(view, *value))) return kCommandFailed;
    int result;
    switch (type) {
    case DeclaredType::kInt: {
        const int64_t v = value ? gEvaluatorTables.integer[value->expressionType](code, value->codeLength) : 0;
        if (gEvalLastRunFailed) return kCommandFailed;
        result = AllocIntVariable(number, v);
        break;
    }
    case DeclaredType::kFloat: {
        const double v = value ? gEvaluatorTables.real[value->expressionType](code, value->codeLength) : 0.0;
        if (gEvalLastRunFailed) return kCommandFailed;
        result = AllocFloatVariable(number, v);
        break;
    }
    default: {
        char* text = CommandTextBuffer();
        text[0] = 0;
        const uint32_t length = value ? EvalExprString(text, code, value->codeLength) : 0;
        if (gEvalLastRunFailed) return kCommandFailed;
        result = AllocStringVariable(number, text, length);
        break;
    }
    }
    return result == 0 ? kCommandContinue : kCommandFailed;
}

// The first argument of the command's list that is present, or -1.
int FirstPresent(std::initializer_list<int> ids) {
    for (int id : ids)
        if (HasArgument(static_cast<uint32_t>(id))) return id;
    return -1;
}

// Writes an integer into the output argument's element.
void WriteOutputInt(const ArgumentSlot* out, int64_t value) {
    if (out) SetElementInt(out->variableNumber, out->element, value);
}

// The number of characters of a text, a two-byte character counting as one.
int64_t CountCharacters(const char* text) {
    int64_t count = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++count)
        p += (IsLeadByte(*p) && p[1]) ? 2 : 1;
    return count;
}

// Searches the first size-of-dimension-1 elements of a variable, from `start`.
int64_t SearchElements(const VariableRecord& r, int64_t start) {
    if (r.type != kVariableInt && r.type != kVariableDouble && r.type != kVariableText) return 0;
    const int64_t end = std::min<int64_t>(r.sizes[0], r.elementCount);
    const ArgumentSlot* intValue = FindArgument(kVariableInfoSearchInt);
    const ArgumentSlot* doubleValue = FindArgument(kVariableInfoSearchFloat);
    const ArgumentSlot* textValue = FindArgument(kVariableInfoSearchText);
    for (int64_t e = std::max<int64_t>(start, 0); e < end; ++e) {
        const size_t i = static_cast<size_t>(e);
        switch (r.type) {
        case kVariableInt:
            if (i < r.intValues.size() && r.intValues[i] == (intValue ? intValue->value : 0)) return e;
            break;
        case kVariableDouble:
            if (i < r.doubleValues.size() &&
                r.doubleValues[i] == static_cast<double>(doubleValue ? doubleValue->value : 0))
                return e;
            break;
        case kVariableText:
            if (i < r.texts.size() && r.texts[i] == (textValue && textValue->text ? textValue->text : "")) return e;
            break;
        }
    }
    return -1;
}

}  // namespace

int8_t CmdDeclareIntVariable() { return DeclareVariable(kDeclareIntCommand, DeclaredType::kInt); }
int8_t CmdDeclareFloatVariable() { return DeclareVariable(kDeclareFloatCommand, DeclaredType::kFloat); }
int8_t CmdDeclareStringVariable() { return DeclareVariable(kDeclareStringCommand, DeclaredType::kString); }

namespace {

// Any target, any variable type, any value: the byte code of both records run
// by the evaluator. Kept out of line, so that the decoded path does not pay for
// this one's stack frame.
[[gnu::noinline]] int8_t AssignVariableByteCode() {
    const ArgumentRecordsView view = GetCurrentArgumentRecords();
    if (view.count < 2) {
        ReportScriptErrorNoArgs(kErrorExprBadByteCode, kFatal);
        return kCommandFailed;
    }
    VariableRecord* r = EvaluateTarget(view, false);
    if (!r) return kCommandFailed;
    const uint32_t number = gEvalVariableRef.number;
    const int64_t element = gEvalVariableRef.element;
    const uint8_t op = view.records[0].assignOperator;
    const ArgumentRecord& value = view.records[1];
    const uint8_t* code = RecordCode(view, value);
    if (!code) return kCommandFailed;

    if (number < kFirstUserVariable) {
        // System variables take the value by their declared type; the operator is
        // not applied.
        int written = 0;
        if (r->type == kVariableInt) {
            const int64_t v = gEvaluatorTables.integer[value.expressionType](code, value.codeLength);
            if (gEvalLastRunFailed) return kCommandFailed;
            written = gSystemVariableHooks.setInt(number, element, v);
        } else if (r->type == kVariableText) {
            char* text = CommandTextBuffer();
            text[0] = 0;
            const uint32_t length = gEvaluatorTables.text[value.expressionType](text, code, value.codeLength);
            if (gEvalLastRunFailed) return kCommandFailed;
            written = gSystemVariableHooks.setString(number, element, text, length);
        }
        if (written == -1) ReportScriptErrorNoArgs(kErrorSystemVariableReadOnly, kFatal);
        if (written != 0) return kCommandFailed;
        return kCommandContinue;
    }

    switch (r->type) {
    case kVariableInt: {
        if (op > 8) break;
        const int64_t v = gEvaluatorTables.integer[value.expressionType](code, value.codeLength);
        if (gEvalLastRunFailed) return kCommandFailed;
        ApplyElementAssignInt(number, element, op, v);
        return kCommandContinue;
    }
    case kVariableDouble: {
        if (op > 8) break;
        const double v = gEvaluatorTables.realFloat[value.expressionType](code, value.codeLength);
        if (gEvalLastRunFailed) return kCommandFailed;
        ApplyElementAssignDouble(number, element, op, v);
        return kCommandContinue;
    }
    case kVariableText: {
        if (op > 1) break;
        // The current text is taken before the value is evaluated. The joined text
        // must fit the 4096-byte text buffers like every text the scripts handle;
        // a longer one is refused and the element keeps its text.
        std::string joined;
        if (op == 1) {
            const char* current = GetElementString(number, element);
            if (current) joined.assign(current, GetElementStringLength(number, element));
        }
        char* text = CommandTextBuffer();
        text[0] = 0;
        const uint32_t length = gEvaluatorTables.text[value.expressionType](text, code, value.codeLength);
        if (gEvalLastRunFailed) return kCommandFailed;
        if (joined.size() + length > kScriptTextCapacity - 1) {
            ReportScriptErrorNoArgs(kErrorExprTextTooLong, kFatal);
            return kCommandFailed;
        }
        joined.append(text, length);
        SetElementStringN(number, element, joined.data(), joined.size());
        return kCommandContinue;
    }
    default: break;
    }
    ReportScriptErrorNoArgs(kErrorWrongValueType, kFatal);
    return kCommandFailed;
}

}  // namespace

int8_t CmdAssignVariable() {
    if (const int decoded = RunDecodedAssignment(); decoded != kAssignmentNotDecoded)
        return static_cast<int8_t>(decoded);
    return AssignVariableByteCode();
}

int8_t CmdGetScriptFileInfo() {
    if (!FillArgumentSlots(kScriptFileInfoCommand)) return kCommandFailed;
    const ArgumentSlot* out = FindArgument(kScriptFileOut);
    if (!out) return kCommandContinue;
    const ScriptSourceList& list = gScriptSourceList;
    const ArgumentSlot* which = FindArgument(kScriptFileIndex);
    // 1-based file position; an absent argument counts as out of range.
    const int64_t i = which ? which->value : 0;
    const bool inRange = i >= 1 && i <= static_cast<int64_t>(list.fileCount);
    if (HasArgument(kScriptFileCount)) {
        WriteOutputInt(out, list.fileCount);
    } else if (HasArgument(kScriptFileValue)) {
        const size_t k = static_cast<size_t>(i - 1);
        WriteOutputInt(out, inRange && k < list.perFileValues.size() ? list.perFileValues[k] : 0);
    } else if (HasArgument(kScriptFileName)) {
        const size_t k = static_cast<size_t>(i - 1);
        if (!inRange) {
            SetElementString(out->variableNumber, out->element, "");
        } else if (k >= list.names.size() || list.names[k].empty()) {
            WriteOutputInt(out, 0);  // a file number that the script list does not name
        } else {
            SetElementString(out->variableNumber, out->element, list.names[k].c_str());
        }
    } else {
        WriteOutputInt(out, 0);
    }
    return kCommandContinue;
}

int8_t CmdGetVariableInfo() {
    if (!FillArgumentSlots(kVariableInfoCommand)) return kCommandFailed;
    const ArgumentSlot* named = FindArgument(kVariableInfoVariable);
    const ArgumentSlot* out = FindArgument(kVariableInfoOut);
    const int selector = FirstPresent({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    if (selector < 0) return kCommandContinue;
    const VariableRecord* r = named ? FindVariableRecord(named->variableNumber) : nullptr;
    if (!r) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return kCommandFailed;
    }
    const uint32_t number = named->variableNumber;
    switch (selector) {
    case 2: WriteOutputInt(out, r->type); break;
    case 3: {
        if (r->type != kVariableText) {
            ReportScriptErrorNoArgs(kErrorNotTextVariable, kFatal);
            return kCommandFailed;
        }
        const char* text = GetElementString(number, named->element);
        if (!text || !text[0]) {
            ReportScriptError(kErrorEmptyText, kFatal, GetCommandName(kVariableInfoCommand),
                              GetArgumentName(kVariableInfoCommand, kVariableInfoVariable));
            return kCommandFailed;
        }
        const int width = IsLeadByte(static_cast<unsigned char>(text[0])) ? 2 : 1;
        if (out) {
            const VariableRecord* o = FindVariableRecord(out->variableNumber);
            if (o && o->type == kVariableDouble) SetElementDouble(out->variableNumber, out->element, width);
            else WriteOutputInt(out, width);  // an integer, or error 101140 for a text output
        }
        break;
    }
    case 4: WriteOutputInt(out, r->dimensionCount); break;
    case 13: {
        if (r->type != kVariableText) {
            ReportScriptErrorNoArgs(kErrorNotTextVariable, kFatal);
            return kCommandFailed;
        }
        const char* text = GetElementString(number, named->element);
        WriteOutputInt(out, text ? CountCharacters(text) : 0);
        break;
    }
    case 14: {
        const ArgumentSlot* start = FindArgument(kVariableInfoSearchFrom);
        WriteOutputInt(out, SearchElements(*r, start ? start->value : 0));
        break;
    }
    default: WriteOutputInt(out, r->sizes[selector - 5]); break;  // 5..12: dimension 1..8
    }
    return kCommandContinue;
}
