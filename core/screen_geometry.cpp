/*
 * Defines the engine's single ScreenGeometry, starting from its member defaults.
 */
#include "core/screen_geometry.h"

ScreenGeometry gScreenGeometry;
