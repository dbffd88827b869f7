// The assignment command's short path: an integer user variable named by a
// plain "H" target, set or combined with a value that has a decoded form. It
// does what the general path does for such a command, without evaluating the
// target's byte code: reading a user variable has no effect to repeat.
#include "script/command_arguments.h"
#include "script/command_table.h"
#include "script/decoded_expression.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/task_scheduler.h"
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
    // A one-step form: the step and the closing kEnd.
    if (!targetForm || !valueForm || targetForm->opCount != 2) return {};
    const DecodedOp& name = file.decodedOps[targetForm->firstOp];
    if (name.code != static_cast<uint8_t>(DecodedOpCode::kPushVariable) || name.variable < kFirstUserVariable)
        return {};
    return {name.variable, valueForm->firstOp, valueForm->opCount, value.codeOffset, value.codeLength,
            target.assignOperator};
}

namespace {

// The value's decoded form when it is one literal: the evaluator's effects of
// reading it (no variable referenced, the run did not fail) and its value.
inline int64_t RunImmediate(const DecodedOp& op) {
    StartEvalRun();
    return op.immediate;
}

// Element 0 of an integer variable, as the element operators find it: null when
// the variable has no element 0, which they leave alone.
inline int64_t* FirstElement(VariableRecord& r) {
    return r.elementCount > 0 && !r.intValues.empty() ? r.intValues.data() : nullptr;
}

inline int64_t WrapAdd(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b)); }
inline int64_t WrapSub(int64_t a, int64_t b) { return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b)); }

}  // namespace

int RunDecodedAssignment() {
    // The scheduler's record of the running command (what its current-command
    // hook answers), read directly: this runs once per assignment.
    const TaskContext* task = gCurrentTask;
    const ScriptFile* file = task ? task->file : nullptr;
    const uint32_t index = gCurrentCommandIndex;
    if (!file || index >= file->decodedAssignments.size()) return kAssignmentNotDecoded;
    const DecodedAssignment& assignment = file->decodedAssignments[index];
    if (assignment.valueOpCount == 0 || gEvalDeclareMode != 0) return kAssignmentNotDecoded;
    VariableRecord* r = FindVariableRecord(assignment.variable);
    // A variable declared again as a float or a text takes the general path.
    if (!r || r->type != kVariableInt) return kAssignmentNotDecoded;

    const DecodedOp* ops = file->decodedOps.data() + assignment.valueFirstOp;
    int64_t v;
    if (assignment.valueOpCount == 2 && ops[0].code == static_cast<uint8_t>(DecodedOpCode::kPushImmediate)) {
        v = RunImmediate(ops[0]);
    } else if (!RunDecodedInt(ops, assignment.valueOpCount, &v)) {
        v = EvalExprInt(file->dataPool + assignment.valueCodeOffset, assignment.valueCodeLength);
        if (gEvalLastRunFailed) return kCommandFailed;
    }
    // Set, add and subtract are most of what scripts do: done here, the others
    // through the element operator table.
    switch (assignment.assignOperator) {
    case 0:
        if (int64_t* x = FirstElement(*r)) *x = v;
        break;
    case 1:
        if (int64_t* x = FirstElement(*r)) *x = WrapAdd(*x, v);
        break;
    case 2:
        if (int64_t* x = FirstElement(*r)) *x = WrapSub(*x, v);
        break;
    default:
        if (!gElementAssignOp.intOps[0]) FillElementAssignTable();
        gElementAssignOp.intOps[assignment.assignOperator](*r, 0, v);
        break;
    }
    return kCommandContinue;
}
