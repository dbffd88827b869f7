/*
 * Gives the start-up entry point for subsystem tables a body that builds nothing.
 */
#include "engine/pending_subsystems.h"

void BuildSubsystemTables() {}
