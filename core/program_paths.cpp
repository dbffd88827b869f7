/*
 * Defines the one shared folder record, zero-initialised at program start.
 */
#include "core/program_paths.h"

ProgramPaths gProgramPaths{};
