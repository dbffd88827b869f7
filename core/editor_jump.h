// Opening a failing script's source file at the failing line in the user's
// text editor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/error_report.h"

// The argument vector that opens `path` at `line` in the editor whose file name
// is `editorName` (compared without regard to ASCII case), after the editor's
// own path: each editor has its own way to take a line number.
std::vector<std::string> BuildEditorArguments(const char* editorName, const char* path, int32_t line);

// Opens the source file of `location` at its line in the user's editor.
// Returns 0 when an editor was started, -1 otherwise.
int OpenSourceInEditor(const ErrorLocation& location);
