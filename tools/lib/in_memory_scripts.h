// Compiled script data handed to the loader in memory, the way the compiler link
// hands over its files, and one compiled script run by the real dispatcher
// without a started engine: for the fuzz function, the benchmarks and the tests
// of the dispatch's hot path.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/script_text_compiler.h"

using NamedFile = std::pair<std::string, std::vector<uint8_t>>;

// Every compiled file of `project` with the name the loader asks for
// ("qvbin\qvc.qbn", ...). Builds the script key first.
std::vector<NamedFile> BuildProjectFiles(const ScriptProject& project);

// Makes `files` the compiler's hand-over list, which the loader searches before
// the disk and the packs (an empty list forgets them).
void InstallFilesInMemory(const std::vector<NamedFile>& files);

// Compiles `source` (the text form, with a label "SYSTEM_START"), installs its
// files in memory, loads them, makes the task tree and points the task "SYSTEM"
// at the label. False with a message in `error`.
bool PrepareSystemScript(const std::string& source, std::string* error);

// Points the task "SYSTEM" at "SYSTEM_START" again with empty stacks and runs one
// script pass over the task tree through RunScriptTasks. Returns the task's
// program counter after the pass.
uint32_t RunSystemScriptPass();

// Forgets the loaded data, the task tree and the in-memory files.
void ReleaseSystemScript();
