/*
 * Copies SoftLightFactor into byte-split tables for layer bytes below and from 128, then tests
 * whether the factors fit the stepped form and fills it if so; it must run before either soft
 * light row filler.
 */
#include "graphics/soft_light_factors.h"

#include "graphics/blend_tables.h"

SoftLightFactorTables gSoftLightFactorTables;

namespace {

// The stepped form of the factors, or false where they do not have it.
bool FillSteppedForm(SoftLightFactorTables& t) {
    int c[256];
    for (int d = 0; d < 256; ++d) {
        const int lower = SoftLightFactor(0, d);
        // c must be a whole count in 0..255 to fit a shuffle byte; lower = 0x8000 - 6 gives c = 3.
        if (lower % 2 != 0 || 0x8000 - lower < 0 || 0x8000 - lower > 2 * 255) return false;
        c[d] = (0x8000 - lower) / 2;
    }
    for (int h = 0; h < 16; ++h) {
        t.stepBase[h] = static_cast<uint8_t>(c[16 * h]);
        int steps = 0;
        // 15 means no step, since d & 15 never lies above it.
        for (int k = 0; k < 4; ++k) t.stepAt[k][h] = 15;
        for (int lo = 1; lo < 16; ++lo) {
            const int drop = c[16 * h + lo - 1] - c[16 * h + lo];
            if (drop == 0) continue;
            // Each drop must be exactly one and at most four per high nibble, matching the four
            // compare steps; a drop at lo is stored as lo - 1.
            if (drop != 1 || steps == 4) return false;
            t.stepAt[steps++][h] = static_cast<uint8_t>(lo - 1);
        }
    }
    for (int d = 0; d < 256; ++d) {
        const int near = SoftLightFactor(128, d) - (0x4000 - c[d]);
        // Only three pieces of sixteen hold near, so it must be 0 from d = 48 on.
        if (d >= 48 ? near != 0 : (near < -32768 || near > 32767)) return false;
        if (d < 48) {
            t.nearLow[d >> 4][d & 15] = static_cast<uint8_t>(near & 0xFF);
            t.nearHigh[d >> 4][d & 15] = static_cast<uint8_t>((near >> 8) & 0xFF);
        }
    }
    return true;
}

}  // namespace

void FillSoftLightFactorTables() {
    SoftLightFactorTables& t = gSoftLightFactorTables;
    for (int half = 0; half < 2; ++half)
        for (int d = 0; d < 256; ++d) {
            const int f = SoftLightFactor(128 * half, d);
            t.low[half][d] = static_cast<uint8_t>(f & 0xFF);
            t.high[half][d] = static_cast<uint8_t>(f >> 8);
        }
    // The AVX2 rows are used only when this is true.
    t.stepped = FillSteppedForm(t);
}
