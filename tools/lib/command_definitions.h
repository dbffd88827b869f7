// The command definitions that the writer puts into the command list: for each of
// the 104 command numbers its name and, by argument id, the argument's name, its
// ArgumentMode and its ArgumentRangeType.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ArgumentDefinitionEntry {
    std::string name;
    uint8_t mode = 0;       // 0 integer, 1 text, 2 byte code kept, 3 not evaluated
    uint8_t rangeType = 0;  // 0 no check
};

struct CommandDefinitionEntry {
    std::string name;
    std::vector<ArgumentDefinitionEntry> arguments;  // by argument id
};

// All 104 definitions, in command-number order.
const std::vector<CommandDefinitionEntry>& BuiltInCommandDefinitions();

// The command number of a command name (ASCII case ignored), or -1.
int FindCommandByName(const std::string& name);
// The argument id of an argument name of a command (ASCII case ignored), or -1.
int FindArgumentByName(int command, const std::string& name);
