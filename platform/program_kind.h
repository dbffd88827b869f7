// Whether an engine path names a program that can be run directly.
#pragma once
#include <string_view>

// True for a regular file (links followed) that this user may execute.
bool IsRunnableProgram(std::string_view enginePath);
