// The engine's view of the host file system.
//
// Every path given here is an engine path: Shift-JIS, "\" or "/" as separators,
// ASCII letter case ignored (game data names files in any case). A path that
// starts with a separator is absolute; any other is relative to the current folder.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// The UTF-8 host path of an engine path. Each component that does not exist in
// exactly that case is matched against the folder's entries without regard to
// ASCII case; components that match nothing are kept as given (so a new file
// can be created under that name).
std::string HostPath(std::string_view enginePath);

// fopen on the host path.
FILE* OpenHostFile(std::string_view enginePath, const char* mode);

// Reads a whole file; false when it cannot be opened or read.
bool ReadHostFile(std::string_view enginePath, std::vector<uint8_t>* out);
