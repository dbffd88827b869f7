// The load-time decoding of a script file's argument expressions and the
// look-up of a record's decoded form by the handlers that evaluate it.
#include <cstdint>

#include "script/decoded_expression.h"
#include "script/command_table.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"

int8_t CmdAssignVariable();  // script/variable_commands.cpp

void DecodeScriptExpressions(ScriptFile& file) {
    file.decodedExpressions.clear();
    file.decodedOps.clear();
    file.decodedRecords = nullptr;
    file.decodedAssignments.clear();
    if (file.commandCount == 0 || !file.firstRecords) return;
    // The records of a file are consecutive, from the first command's.
    const ArgumentRecord* first = file.firstRecords[0];
    uint32_t recordCount = 0;
    for (uint32_t i = 0; i < file.commandCount; ++i) recordCount += file.argumentCounts[i];
    file.decodedRecords = first;
    file.decodedExpressions.resize(recordCount);
    for (uint32_t k = 0; k < recordCount; ++k) {
        const ArgumentRecord& record = first[k];
        // Records that keep command indexes or label numbers instead of code
        // positions fail this test or decode to something no handler asks for.
        if (record.codeOffset > file.dataPoolSize || record.codeLength > file.dataPoolSize - record.codeOffset)
            continue;
        DecodedExpression& form = file.decodedExpressions[k];
        const uint32_t firstOp = static_cast<uint32_t>(file.decodedOps.size());
        if (!DecodeIntExpression(file.dataPool + record.codeOffset, record.codeLength, &file.decodedOps)) continue;
        form = {firstOp, static_cast<uint32_t>(file.decodedOps.size()) - firstOp, record.codeOffset,
                record.codeLength};
    }
    file.decodedAssignments.resize(file.commandCount);
    for (uint32_t i = 0; i < file.commandCount; ++i) {
        if (file.handlerStorage[i] == CmdAssignVariable) file.decodedAssignments[i] = DecodeAssignment(file, i);
    }
}

const DecodedExpression* FindDecodedExpression(const ScriptFile* file, const ArgumentRecord* record) {
    if (!file || !file->decodedRecords) return nullptr;
    const uintptr_t offset = reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(file->decodedRecords);
    const uintptr_t k = offset / sizeof(ArgumentRecord);
    if (offset % sizeof(ArgumentRecord) != 0 || k >= file->decodedExpressions.size()) return nullptr;
    const DecodedExpression& form = file->decodedExpressions[k];
    if (form.opCount == 0 || form.codeOffset != record->codeOffset || form.codeLength != record->codeLength)
        return nullptr;
    return &form;
}

int64_t EvalRecordIntFast(const ScriptFile* file, const ArgumentRecord& record, const uint8_t* code) {
    const uint8_t type = record.expressionType;
    if (type != kExprInteger && type != kExprTextInteger)
        return gEvaluatorTables.integer[type](code, record.codeLength);
    const DecodedExpression* form = FindDecodedExpression(file, &record);
    return EvalDecodedInt(form, form ? file->decodedOps.data() : nullptr, code, record.codeLength);
}
