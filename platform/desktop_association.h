// The program that the desktop opens a file with, found the way the desktop
// finds it: the file's type from its name (the shared MIME globs), the default
// application of that type (mimeapps.list, else the applications that declare
// the type) and the launch command of that application's desktop entry.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The launch command for `enginePath` as an argument vector: the program first,
// then its arguments with the file's absolute host path in place of the entry's
// file field (or last, when the entry has none). Shift-JIS engine texts, ready
// for SpawnProcess. Empty when no program is associated with the file's type.
std::vector<std::string> FindAssociatedProgram(std::string_view enginePath);
