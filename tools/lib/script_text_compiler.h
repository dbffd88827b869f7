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

// The source name of file 0 when the script names no file of its own.
inline constexpr char kDefaultSourceName[] = "main.txt";

// The most characters a quoted text may hold: a text literal of the engine
// holds at most 65533 bytes, and every character is at least one of them.
inline constexpr size_t kMaxQuotedTextCharacters = 65533;

// Compiles the UTF-8 text form into `project`. False with "line N: message" in
// `error`. `sourceName` (UTF-8) is the name file 0 gets when no `file` line
// names one; the engine shows it in its error boxes.
bool CompileScriptText(std::string_view text, ScriptProject* project, std::string* error,
                       std::string_view sourceName = kDefaultSourceName);

// Writes every compiled file of `project` into `folder` (created when missing).
bool WriteScriptProject(const ScriptProject& project, const std::filesystem::path& folder, std::string* error);

// Both steps: text in, "qvbin" folder out.
bool CompileScriptTextToFolder(std::string_view text, const std::filesystem::path& folder, std::string* error,
                               std::string_view sourceName = kDefaultSourceName);
