/*
 * Prints a notice to standard error and returns 0, ignoring arguments.
 */
#include "core/program_entry.h"

#include <cstdio>

int RunProgram(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::fprintf(stderr, "qorvel: the engine is being built\n");
    return 0;
}
