/*
 * Returns a copy of the values that start-up or tests stored.
 */
#include "core/window_config.h"

WindowConfigValues gWindowConfigSource;

WindowConfigValues ReadWindowConfig() { return gWindowConfigSource; }
