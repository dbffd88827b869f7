#include "script/option_flags.h"

#include <cstring>

#include "script/command_arguments.h"
#include "script/command_table.h"

uint8_t gOptionFlags[kOptionFlagCount];

void ResetOptionFlags() {
    std::memset(gOptionFlags, 1, sizeof gOptionFlags);
}

namespace {
constexpr uint32_t kOptionCommand = 13;
// Argument id a sets flag a - 1. Ids above 99 cannot come from a loaded script
// (its records hold ids 0..99), so flags 99 to 104 keep their start-up value
// unless a command list of the future carries them.
constexpr uint32_t kFirstFlagArgument = 2;
constexpr uint32_t kLastFlagArgument = 105;
}  // namespace

int8_t CmdSetOptionFlags() {
    if (!FillArgumentSlots(kOptionCommand)) return kCommandFailed;
    for (uint32_t id = kFirstFlagArgument; id <= kLastFlagArgument; ++id)
        if (const ArgumentSlot* a = FindArgument(id)) gOptionFlags[id - 1] = static_cast<uint8_t>(a->value);
    return kCommandContinue;
}
