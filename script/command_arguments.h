// Command arguments: every handler first has its command's argument records
// evaluated into the engine-wide ArgumentSlots, each by its ArgumentMode and
// checked against its ArgumentRangeType, and then reads its parameters by id.
#pragma once
#include <cstdint>

#include "script/script_data.h"

// Argument ids are 0..99; a handler asks for an argument by id.
inline constexpr int kArgumentIdCount = 100;

// One evaluated argument (a position, counted from 1 in record order).
struct ArgumentSlot {
    uint32_t id = 0;
    uint32_t expressionType = 0;
    uint32_t codeLength = 0;
    uint32_t codeOffset = 0;
    uint32_t assignOperator = 0;
    // Each evaluation sets the fields of the argument's mode and clears the others
    // (value 0, code null, no variable); the text buffer keeps its last text.
    int64_t value = 0;              // mode 0
    char* text = nullptr;           // mode 1: a 4096-byte buffer, kept once allocated
    const uint8_t* code = nullptr;  // mode 2: the byte code, for the handler to evaluate
    // The variable element the expression names (modes 0 and 1): where an output
    // argument is written. kNoVariable when the expression names none.
    uint32_t variableNumber = 0;
    int64_t element = 0;
    uint8_t wholeVariable = 0;
};

struct ArgumentSlots {
    // Position of the argument with each id, 0 when the command does not carry it.
    // The table and the positions cover every value a record's u8 fields can hold.
    uint8_t positionById[256];
    uint8_t count;
    ArgumentSlot positions[256];  // 1..count
};
extern ArgumentSlots gArgumentSlots;

// The argument with `id` of the command last evaluated, or null when absent.
inline const ArgumentSlot* FindArgument(uint32_t id) {
    const uint8_t p = id < 256 ? gArgumentSlots.positionById[id] : 0;
    return p ? &gArgumentSlots.positions[p] : nullptr;
}
inline bool HasArgument(uint32_t id) { return FindArgument(id) != nullptr; }

// The current command's argument records, in place in its compiled script.
struct ArgumentRecordsView {
    const ArgumentRecord* records;
    uint32_t count;
    const uint8_t* dataPool;
    uint32_t dataPoolSize;
    // The loaded file the records belong to, for their decoded forms; null for
    // records outside any loaded file.
    const ScriptFile* file = nullptr;
};

// The dispatcher tells which command is executing: its loaded script file and its
// command index. Returns false when no command is executing (the argument list is
// then empty). Null until the dispatcher installs it.
extern bool (*gCurrentCommand)(const ScriptFile** file, uint32_t* commandIndex);

// Checks a value against an ArgumentRangeType; returns 0 when it passes, else the
// error code, with the bounds to report in *minimum and *maximum.
int CheckArgumentRange(uint8_t rangeType, int64_t value, int64_t* minimum, int64_t* maximum);

// The current command's records (an empty view when no command is executing).
ArgumentRecordsView GetCurrentArgumentRecords();

// Fills gArgumentSlots for the current command, which the command list defines
// as command number `command`. Returns 0, or -1 after the first failing range
// check or expression (both already reported); the later arguments are then not
// evaluated and the handler must return -1 without acting.
int EvaluateCommandArguments(uint32_t command);
// The same for the call command: every text argument is evaluated with integer
// arithmetic whatever its record's type byte holds (the loader may have stored a
// label number there).
int EvaluateCallArguments(uint32_t command);

// The work of both, on explicit records.
int EvaluateArgumentRecords(const CommandDefinition& definition, const ArgumentRecordsView& records,
                            bool callArguments);

// Every handler's first step: its command's arguments into gArgumentSlots.
// False after a failing argument (already reported): the handler then returns
// kCommandFailed without acting.
[[nodiscard]] inline bool FillArgumentSlots(uint32_t command) { return EvaluateCommandArguments(command) == 0; }
