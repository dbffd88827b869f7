// Pieces of the pixel primitives shared between their source files.
#pragma once
#include <cstdint>

#include "graphics/pixel_primitives.h"

// Slots 20 to 23: scalar at both levels.
void CompositeOverAlphaRows(uint8_t* dst, const uint8_t* src, int32_t count);
void CompositeOverAlphaOpacityRows(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                   int32_t count);
void CompositeOverAlphaScaledDstRows(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                     int32_t count);
void CompositeOverAlphaTwoOpacitiesRows(uint8_t* dst, const uint8_t* src, int32_t dstOpacity,
                                        int32_t srcOpacity, int32_t count);

// The packed (SSE2) table of a level; the reference table where the build has no
// packed routines.
const PixelPrimitiveTable& PackedPixelPrimitives(int level);
// Replaces the hottest slots of a level-2 table by their AVX2 versions when the
// build has them; the caller checks that the processor has AVX2.
void UseAvx2PixelPrimitives(PixelPrimitiveTable& table);
