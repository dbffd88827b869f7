// Pieces of the pixel primitives shared between their source files.
#pragma once
#include <cstdint>
#include <vector>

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
// The same for AVX-512BW; the caller checks that the processor has it.
void UseAvx512PixelPrimitives(PixelPrimitiveTable& table);

// The level-2 source-alpha rows (slots 5 and 6) of every instruction set this
// build carries, for the tests that hold each against the reference.
struct SrcAlphaRowVariant {
    const char* name;
    bool supported;  // the processor runs it
    void (*blendSrcAlpha)(uint8_t* dst, const uint8_t* src, int32_t count);
    void (*blendSrcAlphaOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count);
};
std::vector<SrcAlphaRowVariant> SrcAlphaRowVariants();
