// The command handlers: one slot per command number, filled once the command list
// has been read.
//
// A handler takes no argument and reads what it needs from the dispatch state (the
// current task, its current command) and the argument slots. It returns a byte:
//   0        go on with the next command of the same task in the same pass;
//   non-zero end the task's turn (a wait, a message wait, or -1 after an error;
//            the program counter already points past the command).
#pragma once
#include <cstdint>
#include <span>

using CommandHandler = int8_t (*)();

inline constexpr int kCommandSlotCount = 104;

inline constexpr int8_t kCommandContinue = 0;
inline constexpr int8_t kCommandYield = 1;
inline constexpr int8_t kCommandFailed = -1;

extern CommandHandler gCommandHandlerTable[kCommandSlotCount];

// A command and its slot. The handlers live in every subsystem, so the list of
// them is the engine's (engine/command_handlers.cpp), handed over at start-up.
struct CommandSlotHandler {
    uint8_t slot;
    CommandHandler handler;
};
extern std::span<const CommandSlotHandler> gCommandSlotHandlers;

// Puts CmdReportUndefinedCommand into every slot, then each command's handler into
// its slot. The table does not depend on the command list's contents.
void FillCommandHandlerTable();

// Slots without a command: error 900050 (fatal, without the script location), -1.
int8_t CmdReportUndefinedCommand();
// Slots with no effect, and the expression opcode ",": evaluates nothing, returns 0.
int8_t DoNothing();
// The pre-handler of every command: holds the frame thread while the engine is paused
// in the background, then runs the command's own handler.
int8_t RunPauseGate();

