/*
 * Compiles arbitrary bytes as script text and, only when that succeeds, builds every compiled file
 * in memory, so the file-building step runs on each accepted input.
 */
#include "tools/lib/script_text_fuzz.h"

#include <string_view>

#include "tools/lib/in_memory_scripts.h"

ScriptTextFuzzOutcome RunScriptTextOnBytes(const uint8_t* data, size_t size) {
    ScriptTextFuzzOutcome outcome;
    ScriptProject project;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    outcome.compiled = CompileScriptText(text, &project, &outcome.error);
    if (outcome.compiled)
        for (const NamedFile& file : BuildProjectFiles(project)) outcome.fileBytes += file.second.size();
    return outcome;
}
