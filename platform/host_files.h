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

// The engine form of a UTF-8 host path: Shift-JIS, "/" turned into "\".
// Characters that code page 932 lacks become '?'.
std::string EnginePathFromHost(std::string_view hostPath);

// fopen on the host path.
FILE* OpenHostFile(std::string_view enginePath, const char* mode);

// Reads a whole file; false when it cannot be opened or read.
bool ReadHostFile(std::string_view enginePath, std::vector<uint8_t>* out);

// True when a file (anything but a folder) exists under the path.
bool HostFileExists(std::string_view enginePath);

struct HostDirectoryEntry {
    std::string name;  // Shift-JIS, no folder part
    bool isDirectory;  // symbolic links count as what they point at
};
// The entries of a folder without "." and "..", sorted by name with ASCII case
// ignored. `ok` (optional) tells whether the folder could be read at all.
std::vector<HostDirectoryEntry> ListHostDirectory(std::string_view folder, bool* ok = nullptr);

// The process's current folder.
bool SetCurrentHostFolder(std::string_view enginePath);
std::string GetCurrentHostFolder();
