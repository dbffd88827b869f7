// AVX2 versions of the hottest pixel primitives, chosen at run time.
#include "graphics/pixel_primitives_internal.h"

void UseAvx2PixelPrimitives(PixelPrimitiveTable& table) { (void)table; }
