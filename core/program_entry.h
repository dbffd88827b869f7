// Process entry of the engine: single instance, program paths, start-up, main
// loop, shutdown and the optional restart.
#pragma once

int RunProgram(int argc, char** argv);
