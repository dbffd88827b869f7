// The writer of a game's compiled "qvbin" folder from the script text form
// (described in tools/README.md). It exists to build tests and the demo game.
#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tools/lib/compiled_files.h"

// Everything the text form describes, ready to be written.
struct ScriptProject {
    ConfigFileFields config;
    std::vector<ErrorTextEntry> errorTexts;
    uint32_t version = 474;
    uint32_t highestVariable = 999;
    uint32_t variableValue = 0;
    std::vector<ScriptListEntry> files;
    std::vector<DeclarationEntry> declarations;
    std::vector<LabelEntry> labels;
    std::map<int32_t, std::vector<CommandEntry>> scripts;  // by file number
    uint8_t keyMap[256];
};

// Compiles the UTF-8 text form into `project`. False with "line N: message" in `error`.
bool CompileScriptText(std::string_view text, ScriptProject* project, std::string* error);

// Writes every compiled file of `project` into `folder` (created when missing).
bool WriteScriptProject(const ScriptProject& project, const std::filesystem::path& folder, std::string* error);

// Both steps: text in, "qvbin" folder out.
bool CompileScriptTextToFolder(std::string_view text, const std::filesystem::path& folder, std::string* error);
