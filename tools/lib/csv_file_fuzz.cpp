/*
 * Runs the engine's CSV reader and field counter on arbitrary bytes through a real script. The
 * script is compiled into project files once and cached. Each run adds the bytes as "fuzz.csv",
 * installs everything in memory and runs one system-script pass. It then reads the results from
 * $1001 and the 64 elements of $1000, and finally releases the script and clears the recorded
 * dialogs.
 */
#include "tools/lib/csv_file_fuzz.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "platform/dialogs.h"
#include "script/variables.h"
#include "tools/lib/in_memory_scripts.h"

namespace {

// These numbers and the element count must match $1000, $1001 and [64] in kCsvScript.
constexpr uint32_t kFields = 1000;
constexpr uint32_t kCount = 1001;
constexpr int kFieldElements = 64;

// $1001 starts at -1, so a counter that stores nothing leaves -1 in fieldCount.
constexpr char kCsvScript[] = R"(
str $1000[64]
int $1001 = -1
:SYSTEM_START
ReadCsvFile file="fuzz.csv" out=$1000
CountCsvFields file="fuzz.csv" count=1 out=$1001
Wait frames=1000000
)";

// The script's compiled files, made once; "fuzz.csv" is added to them for each run.
const std::vector<NamedFile>& ScriptFiles() {
    // Built on first use; a compile failure caches an empty list, and every later run then returns
    // early.
    static const std::vector<NamedFile> files = [] {
        ScriptProject project;
        std::string error;
        if (!CompileScriptText(kCsvScript, &project, &error)) return std::vector<NamedFile>();
        return BuildProjectFiles(project);
    }();
    return files;
}

}  // namespace

CsvFuzzOutcome RunCsvFileOnBytes(const uint8_t* data, size_t size) {
    CsvFuzzOutcome outcome;
    std::string error;
    // An empty list or a script that cannot be prepared returns an outcome with ran still false.
    if (ScriptFiles().empty() || !PrepareSystemScript(kCsvScript, &error)) return outcome;
    std::vector<NamedFile> withCsv = ScriptFiles();
    withCsv.push_back({"fuzz.csv", std::vector<uint8_t>(data, data + size)});
    InstallFilesInMemory(withCsv);
    RunSystemScriptPass();
    outcome.ran = true;
    outcome.fieldCount = GetElementInt(kCount, 0);
    // Sums the byte lengths of all 64 elements; empty elements add zero.
    for (int k = 0; k < kFieldElements; ++k) outcome.textBytes += static_cast<uint32_t>(std::strlen(GetElementString(kFields, k)));
    ReleaseSystemScript();
    ClearRecordedDialogs();
    return outcome;
}
