/*
 * Builds the dispatch table. Every slot starts on the undefined-command reporter, then the
 * start-up list overwrites its own slots, and a slot listed twice keeps the later handler.
 */
#include "script/command_table.h"

#include "core/error_codes.h"
#include "core/error_report.h"

CommandHandler gCommandHandlerTable[kCommandSlotCount];

std::span<const CommandSlotHandler> gCommandSlotHandlers;

void FillCommandHandlerTable() {
    for (CommandHandler& slot : gCommandHandlerTable) slot = CmdReportUndefinedCommand;
    for (const CommandSlotHandler& entry : gCommandSlotHandlers) gCommandHandlerTable[entry.slot] = entry.handler;
}

int8_t CmdReportUndefinedCommand() {
    ReportErrorNoArgs(kErrorUndefinedCommand, kFatal);
    return kCommandFailed;
}

int8_t DoNothing() { return kCommandContinue; }
