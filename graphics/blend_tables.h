// Lookup tables of the blend modes and the shared interpolation tables.
//
// Each mode table holds the blended byte T(s, d) at index s x 256 + d, s being
// the layer (source) byte and d the canvas (destination) byte.
#pragma once
#include <cstdint>

enum BlendMode : int8_t {
    kBlendNormal = 0,
    kBlendAdd = 1,
    kBlendSubtract = 2,
    kBlendMultiply = 3,
    kBlendDivide = 4,
    kBlendScreen = 5,
    kBlendLighten = 6,
    kBlendDarken = 7,
    kBlendDifference = 8,
    kBlendExclusion = 9,
    kBlendOverlay = 10,
    kBlendColorDodge = 11,
    kBlendColorBurn = 12,
    kBlendLinearBurn = 13,
    kBlendHardLight = 14,
    kBlendSoftLight = 15,
    kBlendVividLight = 16,
    kBlendLinearLight = 17,
    kBlendPinLight = 18,
};
inline constexpr int kBlendModeCount = 19;

struct BlendLookupTables {
    // min(255, s + d) by s + d, and max(0, s - d) by s - d + 255.
    uint8_t add[511];
    uint8_t subtract[511];
    // The tables of modes 3 to 18 (entries 0 to 2 stay empty).
    uint8_t mode[kBlendModeCount][256 * 256];
    // (256 x b) / a at a x 256 + b; row 0 is zero.
    uint16_t reciprocal[256 * 256];
    // (a x (x - 255)) / 255 and / 256 at a x 512 + x, for a in 0..256: read as
    // the product of a and a signed byte difference x - 255.
    int16_t product[257 * 512];
    int16_t opacity[257 * 512];
    // (a x b) / 255 at a x 256 + b.
    uint8_t byteProduct[256 * 256];
};
extern BlendLookupTables gBlendLookupTables;

// The two interpolation tables and the byte product table; the start-up fills
// them with the engine's other tables, before BuildBlendTables.
void FillInterpolationTables();
// The reciprocal, Add and Subtract tables (called by BuildBlendRowTable).
void FillBlendArithmeticTables();
// The mode tables (a megabyte) are filled the first time any thread needs them,
// once: every reader of a table mode's row asks for them first, so a game that
// never blends by a table mode never pays for them. Safe from any thread.
void EnsureBlendModeTables();

// T(s, d) of a mode, computed from its formula; the tables hold these values.
int BlendModeTarget(int mode, int s, int d);

// Soft light's step is ((s - 128) x factor) >> 16, the factor depending only on
// d and on which half s lies in; every factor lies in 1..32767.
int SoftLightFactor(int s, int d);
