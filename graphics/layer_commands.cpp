// The script handlers of the layer commands: each evaluates its command's
// arguments into the argument slots and hands them to the layer operation.
#include "core/error_report.h"
#include "graphics/layer_operations.h"
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

// Identifiers handed to FillArgumentSlots; each of the three handlers below uses exactly one.
constexpr uint32_t kSetLayerCommand = 1;
constexpr uint32_t kDeleteLayerCommand = 3;
constexpr uint32_t kLayerInfoCommand = 4;

// Copies the evaluated arguments of the current command. Returns false when a
// number argument's expression failed (the evaluator has reported it).
bool ReadLayerArguments(LayerArguments* args) {
    // Every slot id from 0 to kLayerArgumentCount - 1 is tried. Absent slots keep their default
    // state with present false, so the operation can tell omitted arguments from given ones.
    for (int id = 0; id < kLayerArgumentCount; ++id) {
        const ArgumentSlot* slot = FindArgument(static_cast<uint32_t>(id));
        if (!slot) continue;
        LayerArgument& a = (*args)[id];
        a.present = true;
        a.op = static_cast<int32_t>(slot->assignOperator);
        a.integer = slot->value;
        // A null text becomes the empty string, so consumers never receive a null pointer.
        a.text = slot->text ? slot->text : "";
        a.number = static_cast<double>(slot->value);
        // A slot with code holds an expression: it is evaluated as a real by the evaluator chosen
        // from the low byte of its type. The integer is that real truncated toward zero, so 2.7
        // gives 2 and -2.7 gives -2.
        if (slot->code) {
            a.number = gEvaluatorTables.real[slot->expressionType & 0xFF](slot->code, slot->codeLength);
            if (gEvalLastRunFailed) return false;
            a.integer = static_cast<int64_t>(a.number);
        }
    }
    return true;
}

// Writes the result in the form the output variable's type asks for, treating an unknown variable
// as an integer. A missing result writes the zero value of that type.
void WriteLayerInfo(const ArgumentSlot* out, const LayerInfoResult& result) {
    if (!out) return;
    const VariableRecord* variable = FindVariableRecord(out->variableNumber);
    const uint8_t type = variable ? variable->type : kVariableInt;
    switch (result.kind) {
    case LayerInfoResult::kMissing:
        if (type == kVariableText)
            SetElementString(out->variableNumber, out->element, "");
        else if (type == kVariableDouble)
            SetElementDouble(out->variableNumber, out->element, 0.0);
        else
            SetElementInt(out->variableNumber, out->element, 0);
        break;
    case LayerInfoResult::kInteger:
        if (type == kVariableDouble)
            SetElementDouble(out->variableNumber, out->element, static_cast<double>(result.integer));
        else
            SetElementInt(out->variableNumber, out->element, result.integer);
        break;
    case LayerInfoResult::kText:
        // Text results are stored as text, whatever the variable's type.
        SetElementString(out->variableNumber, out->element, result.text);
        break;
    }
}

}  // namespace

int8_t CmdSetLayer() {
    if (!FillArgumentSlots(kSetLayerCommand)) return kCommandFailed;
    LayerArguments args;
    if (!ReadLayerArguments(&args)) return kCommandFailed;
    // Any nonzero status from the operation fails the command.
    return SetLayer(args) == 0 ? kCommandContinue : kCommandFailed;
}

int8_t CmdDeleteLayer() {
    if (!FillArgumentSlots(kDeleteLayerCommand)) return kCommandFailed;
    LayerArguments args;
    if (!ReadLayerArguments(&args)) return kCommandFailed;
    return DeleteLayer(args) == 0 ? kCommandContinue : kCommandFailed;
}

int8_t CmdGetLayerInfo() {
    if (!FillArgumentSlots(kLayerInfoCommand)) return kCommandFailed;
    LayerArguments args;
    if (!ReadLayerArguments(&args)) return kCommandFailed;
    LayerInfoResult result;
    if (GetLayerInfo(args, &result) != 0) return kCommandFailed;
    // The output is written only after GetLayerInfo succeeded; if there is no output slot, nothing
    // is written.
    WriteLayerInfo(FindArgument(kLayerInfoOutput), result);
    return kCommandContinue;
}
