// Temporary files that an interrupted atomic write left behind. Each write
// goes through ".NAME.tmp-PID-N" beside its target (see WriteHostFileAtomically);
// a process killed in the middle of one leaves that file for ever.
#pragma once
#include <string_view>

// Removes from the folder of `enginePath` every temporary file of that form
// whose writing process no longer runs. Files of a running process (this one
// included) and every other file stay. Returns how many were removed.
int RemoveStaleTempFilesBeside(std::string_view enginePath);
