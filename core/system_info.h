// What the start-up learns about the machine and the command line; read by the
// system variables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

struct SystemInfo {
    // Index 0 the program as named on the command line, 1..8 the first eight
    // arguments (empty when absent); count = min(arguments, 8).
    std::string commandLine[9];
    int32_t argumentCount = 0;
    uint8_t osVersionCode = 255;   // no Windows build here: "unknown build", which runs
    int32_t processorCount = 1;
    int32_t workerCount = 1;
    int32_t desktopWidth = 0, desktopHeight = 0, desktopBitsPerPixel = 32, desktopRefresh = -1;
    uint8_t programFolderNotWritable = 0;
    uint8_t joystickPresent = 0;
    int32_t directXMajorVersion = 0;
    LocalDateTime startTime{};
};

extern SystemInfo gSystemInfo;


void CopyCommandLineArgs(int argc, char** argv);
// Worker count: min(cap, max(1, processors)), the cap being 2, or 1 when the
// settings file limits the engine to one worker.
int32_t ComputeWorkerCount(int32_t processors, bool settingsAskForOneWorker);
// The output size: the game size when it fits on the desktop, else half the
// desktop size (each halved, rounded toward zero).
void ComputeOutputSize(int32_t gameW, int32_t gameH, int32_t desktopW, int32_t desktopH,
                       int32_t* outW, int32_t* outH);
// Sets the program-folder-not-writable byte, learned without touching any file
// that exists already.
void ProbeFolderWritable();
