// The assignment command's short path: an integer user variable named by a
// plain "H" target, set or combined with a value that has a decoded form. It
// does what the general path does for such a command, without evaluating the
// target's byte code: reading a user variable has no effect to repeat.
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/decoded_expression.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

DecodedAssignment DecodeAssignment(const ScriptFile& file, uint32_t commandIndex) {
    if (file.argumentCounts[commandIndex] < 2) return {};
    const ArgumentRecord& target = file.firstRecords[commandIndex][0];
    const ArgumentRecord& value = file.firstRecords[commandIndex][1];
    if (target.expressionType < kExprInteger || target.expressionType > kExprTextFloat || target.assignOperator > 8)
        return {};
    if (value.expressionType != kExprInteger && value.expressionType != kExprTextInteger) return {};
    const DecodedExpression* targetForm = FindDecodedExpression(&file, &target);
    const DecodedExpression* valueForm = FindDecodedExpression(&file, &value);
    if (!targetForm || !valueForm || targetForm->opCount != 1) return {};
    const DecodedOp& name = file.decodedOps[targetForm->firstOp];
    if (name.code != static_cast<uint8_t>(DecodedOpCode::kPushVariable) || name.variable < kFirstUserVariable)
        return {};
    return {name.variable, valueForm->firstOp, valueForm->opCount, value.codeOffset, value.codeLength,
            target.assignOperator};
}

int RunDecodedAssignment() {
    const ScriptFile* file = nullptr;
    uint32_t index = 0;
    if (!gCurrentCommand || !gCurrentCommand(&file, &index) || !file || index >= file->decodedAssignments.size())
        return kAssignmentNotDecoded;
    const DecodedAssignment& assignment = file->decodedAssignments[index];
    if (assignment.valueOpCount == 0 || gEvalDeclareMode != 0) return kAssignmentNotDecoded;
    VariableRecord* r = FindVariableRecord(assignment.variable);
    // A variable declared again as a float or a text takes the general path.
    if (!r || r->type != kVariableInt) return kAssignmentNotDecoded;

    int64_t v;
    if (!RunDecodedInt(file->decodedOps.data() + assignment.valueFirstOp, assignment.valueOpCount, &v)) {
        v = EvalExprInt(file->dataPool + assignment.valueCodeOffset, assignment.valueCodeLength);
        if (gEvalLastRunFailed) return kCommandFailed;
    }
    if (!gElementAssignOp.intOps[0]) FillElementAssignTable();
    gElementAssignOp.intOps[assignment.assignOperator](*r, 0, v);
    return kCommandContinue;
}
