/*
 * Fills the global SystemInfo from the command line and the host, and supplies the worker-count
 * and output-size rules used at start-up.
 */
#include "core/system_info.h"

#include <algorithm>

#include "platform/host_files.h"

SystemInfo gSystemInfo;

void CopyCommandLineArgs(int argc, char** argv) {
    // For example, argc 12 gives 8 and argc 0 gives 0.
    int count = std::min(std::max(argc - 1, 0), 8);
    gSystemInfo.argumentCount = count;
    // Slots above the count are set to empty, and so are slots with null argv entries. Index 0
    // keeps the program name whenever argc is at least 1.
    for (int i = 0; i < 9; ++i)
        gSystemInfo.commandLine[i] = (i <= count && i < argc && argv[i]) ? argv[i] : "";
}

int32_t ComputeWorkerCount(int32_t processors, bool settingsAskForOneWorker) {
    int32_t cap = settingsAskForOneWorker ? 1 : 2;
    // For example, 4 processors give 2 workers, or 1 with the setting. A reported 0 still gives 1.
    return std::min(cap, std::max<int32_t>(1, processors));
}

void ComputeOutputSize(int32_t gameW, int32_t gameH, int32_t desktopW, int32_t desktopH,
                       int32_t* outW, int32_t* outH) {
    // For example, a 1920x1080 game on a 1280x1024 desktop gives 640x512. A game that exceeds the
    // desktop in only one dimension is also halved this way.
    if (gameW <= desktopW && gameH <= desktopH) {
        *outW = gameW;
        *outH = gameH;
    } else {
        *outW = desktopW / 2;
        *outH = desktopH / 2;
    }
}

// Probes the current directory ".".
void ProbeFolderWritable() { gSystemInfo.programFolderNotWritable = IsHostFolderWritable(".") ? 0 : 1; }
