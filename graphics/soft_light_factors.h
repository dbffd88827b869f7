// Soft light's factors by canvas byte, laid out for the vector rows: the
// blended byte is clamp(d + (((s - 128) x F) >> 16)), and F depends only on d
// and on which half s lies in, so a row looks F up per byte by byte permutes
// or nibble shuffles instead of reading the 64 KiB mode table.
#pragma once
#include <cstdint>

struct SoftLightFactorTables {
    // [layer half: s < 128, s >= 128][canvas byte]: the low and the high byte
    // of SoftLightFactor.
    alignas(64) uint8_t low[2][256];
    alignas(64) uint8_t high[2][256];

    // The same factors in the stepped form the AVX2 rows compute: with a
    // count c(d), the lower half's factor is 0x8000 - 2c and the upper half's
    // 0x4000 - c + near(d), near being 0 from d = 48 on. c is stepBase[d >> 4]
    // less one for each stepAt[k][d >> 4] that d & 15 lies above (15: none).
    bool stepped;  // whether the factors have this form
    alignas(16) uint8_t stepBase[16];
    alignas(16) uint8_t stepAt[4][16];
    // near(d) for d < 48, its low and high byte, in pieces of sixteen.
    alignas(16) uint8_t nearLow[3][16];
    alignas(16) uint8_t nearHigh[3][16];
};
extern SoftLightFactorTables gSoftLightFactorTables;

// Fills the tables from SoftLightFactor (start-up, with the blend tables).
void FillSoftLightFactorTables();
