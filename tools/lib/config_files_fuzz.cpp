/*
 * Runs the start-up's configuration readers on arbitrary bytes. RunConfigFileOnBytes hands the
 * bytes over as an in-memory "qvbin\qvcfg.qbn" and clears gConfig both before and after the read.
 * RunSettingsFilesOnBytes writes the bytes to disk as both settings files and points the program
 * folder at that folder for the read. Afterwards it puts the paths and settings back.
 */
#include "tools/lib/config_files_fuzz.h"

#include <fstream>

#include "core/config_files.h"
#include "core/engine_state.h"
#include "core/program_paths.h"
#include "core/resource_files.h"
#include "platform/dialogs.h"
#include "platform/host_files.h"
#include "tools/lib/in_memory_scripts.h"

int RunConfigFileOnBytes(const uint8_t* data, size_t size) {
    InstallFilesInMemory({{"qvbin\\qvcfg.qbn", std::vector<uint8_t>(data, data + size)}});
    gConfig = ConfigState{};
    const int result = LoadConfigFile(1920, 1080);
    gConfig = ConfigState{};
    InstallFilesInMemory({});
    gQuitRequested = 0;
    ClearRecordedDialogs();
    return result;
}

uint32_t RunSettingsFilesOnBytes(const uint8_t* data, size_t size, const std::string& workFolder) {
    // Both files get the same bytes; a failed write returns 0 before any global is changed.
    for (const char* name : {"qvcfg.dat", "qvsfs.dat"}) {
        std::ofstream out(workFolder + "/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out) return 0;
    }
    const ProgramPaths kept = gProgramPaths;
    const std::string folder = EnginePathFromHost(workFolder) + "\\";
    // A folder longer than kMaxPath returns 0 before gProgramPaths is touched.
    if (folder.size() > kMaxPath) return 0;
    std::snprintf(gProgramPaths.programFolder, sizeof gProgramPaths.programFolder, "%s", folder.c_str());
    LoadSettingsFile();
    BuildSaveFolderPath();
    // Taken after BuildSaveFolderPath has run and before the reset clears gSettings.
    const uint32_t location = gSettings.saveLocation;
    gSettings = SettingsState{};
    gProgramPaths = kept;
    return location;
}
