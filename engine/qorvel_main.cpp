// The qorvel executable: the engine library does all the work.
#include "engine/program_entry.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, ProgramOptions{}); }
