// Process entry of the engine: single instance, program paths, start-up, main
// loop, shutdown and the optional restart.
#pragma once
#include "platform/window_system.h"

struct ProgramOptions {
    WindowBackend backend = WindowBackend::kSdl;
};

// Runs the engine as the process entry does; returns the exit code.
int RunProgram(int argc, char** argv, const ProgramOptions& options);

// Fills gProgramPaths from the executable's location and the user's folders.
void InitProgramPaths();
