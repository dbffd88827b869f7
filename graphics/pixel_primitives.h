// The pixel primitives: the 24 inner loops that every part of the engine uses to
// clear, fill, copy and blend byte runs and rows of 32-bit B, G, R, A pixels.
//
// The table is filled for one of two arithmetic levels. Level 2 (the default,
// chosen whenever the settings permit the SSE routines) and level 1 give
// different bytes in a few slots (rounding of averages, the alpha byte), so the
// level is a setting, not a property of the host: the same game gives the same
// pixels on every machine that runs it with the same settings.
//
// All counts are byte counts; pixel routines expect multiples of 4. Where a
// routine's result depends on where its groups of eight bytes start, that start
// is taken from the destination address, so pixel buffers must be 4-byte aligned
// (every heap block is).
#pragma once
#include <cstddef>
#include <cstdint>

// Processor features, each 0 or 1, written once by DetectCpuFeatures.
struct CpuFeatureFlags {
    uint8_t mmx = 0;
    uint8_t sse = 0;
    uint8_t sse2 = 0;
    uint8_t sse3 = 0;
    uint8_t ssse3 = 0;
    uint8_t sse41 = 0;
    uint8_t sse42 = 0;
    uint8_t vendorExt31 = 0;  // extended leaf 0x80000001, EDX bit 31
    uint8_t vendorExt30 = 0;  // extended leaf 0x80000001, EDX bit 30
    uint8_t sse4a = 0;
    uint8_t extBit11 = 0;     // extended leaf 0x80000001, ECX bit 11
};
extern CpuFeatureFlags gCpuFeatureFlags;

// Fills gCpuFeatureFlags from the processor identification. On processors of
// other families the flags of the packed routines are reported as present: this
// build carries portable versions of them that give the same bytes.
void DetectCpuFeatures();

struct PixelPrimitiveTable {
    // 0: dst bytes = 0.
    void (*zeroBytes)(uint8_t* dst, int32_t count);
    // 1: dst bytes = value.
    void (*fillBytes)(uint8_t* dst, int32_t count, uint8_t value);
    // 2: count / 4 copies of the 32-bit value.
    void (*fillDwords)(uint8_t* dst, int32_t count, uint32_t value);
    // 3: forward copy of non-overlapping runs.
    void (*copyBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 4: dst moves toward src by alpha (0..256).
    void (*lerpBytes)(uint8_t* dst, const uint8_t* src, int32_t alpha, int32_t count);
    // 5: source-alpha blend of pixels.
    void (*blendSrcAlpha)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 6: source-alpha blend scaled by opacity (0..255).
    void (*blendSrcAlphaOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count);
    // 7: blend weighted by a mask pixel row (reads gMaskWeightTable).
    void (*blendByMask)(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t progress,
                        int32_t vague, int32_t count);
    // 8: dst = a moved toward b by alpha (0..256).
    void (*crossfadeBytes)(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t alpha,
                           int32_t count);
    // 9: saturating add.
    void (*addSaturateBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 10: add of the source scaled by alpha (0..256).
    void (*addScaledBytes)(uint8_t* dst, const uint8_t* src, int32_t alpha, int32_t count);
    // 11: source minus destination, floor 0.
    void (*subtractBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 12: multiply.
    void (*multiplyBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 13: screen.
    void (*screenBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 14: screen, then toward it by opacity (0..256).
    void (*screenBytesOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count);
    // 15: maximum.
    void (*lightenBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 16: minimum.
    void (*darkenBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 17: linear burn.
    void (*linearBurnBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 18: linear light.
    void (*linearLightBytes)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 19: one output row of a 2x2 box reduction; pitch in source pixels, count in
    // output pixels.
    void (*halveRow)(uint32_t* dst, const uint32_t* src, int32_t pitch, int32_t count);
    // 20: source over a destination that has alpha.
    void (*compositeOverAlpha)(uint8_t* dst, const uint8_t* src, int32_t count);
    // 21: as 20 with the source scaled by opacity (0..256).
    void (*compositeOverAlphaOpacity)(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                      int32_t count);
    // 22: as 20 after scaling the destination alpha by opacity (0..256).
    void (*compositeOverAlphaScaledDst)(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                        int32_t count);
    // 23: as 22 with a source opacity too.
    void (*compositeOverAlphaTwoOpacities)(uint8_t* dst, const uint8_t* src, int32_t dstOpacity,
                                           int32_t srcOpacity, int32_t count);
};

// The engine's table. It holds the level-2 routines from the start, so an
// allocation before the start-up has filled it does not jump through null.
extern PixelPrimitiveTable gPixelPrimitives;

// Weights by mask byte for the mask blends; the caller of a mask row fills it
// before the rows run and leaves it alone until they are done.
extern int32_t gMaskWeightTable[256];

// Detects the processor, chooses the level from the settings' permissions for
// the SSE and SSE2 routines and fills gPixelPrimitives. Called once by the
// start-up after the settings file has been read.
void InitPixelPrimitives(bool permitSse, bool permitSse2);

// The level the table was filled for: 2 or 1.
int PixelPrimitiveLevel();

// True when the processor has SSE and the settings permit it: the presentation
// scalers and the resamplers choose their rounding by it.
bool SseRoutinesPermitted();

// A heap block of count bytes cleared through slot 0; null when the heap refuses
// (the caller reports its own error). Free it with std::free.
void* AllocZeroed(size_t count);

// Tables for tests and tools: the scalar reference routines written from the
// formulas, for level 1 or 2, and the fast table of either level.
const PixelPrimitiveTable& ReferencePixelPrimitives(int level);
const PixelPrimitiveTable& FastPixelPrimitives(int level);
