/*
 * Defines the global script tables that the loader fills, and offers bounded look-ups into the
 * command list. Each Get helper goes through FindDefinition, and the argument helpers also check
 * the id against that command's own vectors, so an unknown command or id yields a fixed default:
 * an empty name, kArgumentModeNone or range type 0.
 */
#include "script/script_data.h"

CommandListTables gCommandListTables;
const char* gErrnoTexts[kErrnoTextCount];
uint8_t gScriptKeyMap[256];
ScriptSourceList gScriptSourceList;
std::vector<std::unique_ptr<ScriptFile>> gScriptFileTable;
VariableDeclarations gVariableDeclarations;
uint32_t gVariableCount = 0;
uint32_t gVariableFileValue = 0;
LabelTable gLabelTable;

namespace {
// Yields null for any number at or past the table size, including every number while the table is
// still empty before the command list loads.
const CommandDefinition* FindDefinition(uint32_t command) {
    return command < gCommandListTables.commands.size() ? &gCommandListTables.commands[command] : nullptr;
}
}  // namespace

const char* GetCommandName(uint32_t command) {
    const CommandDefinition* definition = FindDefinition(command);
    return definition ? definition->name : "";
}

const char* GetArgumentName(uint32_t command, uint32_t argumentId) {
    const CommandDefinition* definition = FindDefinition(command);
    return definition && argumentId < definition->argumentNames.size() ? definition->argumentNames[argumentId] : "";
}

uint8_t GetArgumentMode(uint32_t command, uint32_t argumentId) {
    const CommandDefinition* definition = FindDefinition(command);
    return definition && argumentId < definition->argumentModes.size() ? definition->argumentModes[argumentId]
                                                                       : kArgumentModeNone;
}

uint8_t GetArgumentRangeType(uint32_t command, uint32_t argumentId) {
    const CommandDefinition* definition = FindDefinition(command);
    return definition && argumentId < definition->argumentRangeTypes.size()
               ? definition->argumentRangeTypes[argumentId]
               : 0;
}
