/*
 * Checks the blend row table and the lookup tables it reads against the blend formulas, with
 * BlendModeTarget as the reference for each mode's target byte. Hand-worked cases pin single
 * values, while exhaustive loops compare whole tables and full-opacity rows over every (s, d)
 * pair. OracleRow restates each kind's per-byte arithmetic so that every routine, scalar or AVX2,
 * can be matched byte for byte. The BlendRows fixture builds the shared globals once for the whole
 * suite. Some tests then overwrite gMaskWeightTable in place, so later tests see those weights.
 * The lazy-fill check runs in a child process that has built only the row table.
 */
#include "graphics/blend_rows.h"
#include "graphics/blend_rows_avx2.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/pixel_primitives.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

class BlendRows : public ::testing::Test {
protected:
    // Runs once before the suite's first test, so every BlendRows test reads the same
    // gBlendLookupTables and gBlendRowTable; the BlendRowsFromTheStart test is outside this
    // fixture and builds its own.
    static void SetUpTestSuite() {
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
    }
};

// One hand-worked case: layer byte s over canvas byte d gives target t under mode.
struct Telling {
    int mode, s, d, t;
};
// The values the modes are defined by, worked out by hand from their formulas.
constexpr Telling kTelling[] = {
    {kBlendAdd, 200, 100, 255},        {kBlendAdd, 10, 20, 30},
    {kBlendSubtract, 255, 0, 255},     {kBlendSubtract, 0, 77, 0},     {kBlendSubtract, 100, 30, 70},
    {kBlendMultiply, 128, 255, 128},   {kBlendMultiply, 100, 200, 78},
    {kBlendDivide, 1, 0, 255},         {kBlendDivide, 0, 0, 0},        {kBlendDivide, 100, 200, 127},
    {kBlendDivide, 200, 100, 255},
    {kBlendScreen, 100, 200, 222},     {kBlendScreen, 0, 0, 0},        {kBlendScreen, 255, 3, 255},
    {kBlendLighten, 3, 9, 9},          {kBlendDarken, 3, 9, 3},
    {kBlendDifference, 10, 200, 190},  {kBlendDifference, 200, 10, 190},
    {kBlendExclusion, 100, 200, 144},  {kBlendExclusion, 255, 255, 0},
    {kBlendOverlay, 0, 255, 253},      {kBlendOverlay, 64, 200, 171},  {kBlendOverlay, 255, 128, 255},
    {kBlendOverlay, 100, 64, 50},
    {kBlendColorDodge, 255, 1, 255},   {kBlendColorDodge, 255, 0, 0},  {kBlendColorDodge, 0, 100, 100},
    {kBlendColorDodge, 128, 100, 200},
    {kBlendColorBurn, 255, 0, 0},      {kBlendColorBurn, 0, 255, 255}, {kBlendColorBurn, 127, 200, 145},
    {kBlendColorBurn, 0, 254, 0},
    {kBlendLinearBurn, 100, 100, 0},   {kBlendLinearBurn, 200, 100, 45},
    {kBlendHardLight, 255, 0, 253},    {kBlendHardLight, 192, 100, 177}, {kBlendHardLight, 128, 77, 77},
    {kBlendSoftLight, 0, 128, 64},     {kBlendSoftLight, 0, 255, 191}, {kBlendSoftLight, 64, 200, 168},
    {kBlendSoftLight, 192, 0, 8},      {kBlendSoftLight, 192, 32, 49}, {kBlendSoftLight, 192, 33, 48},
    {kBlendSoftLight, 255, 0, 15},     {kBlendSoftLight, 255, 128, 159}, {kBlendSoftLight, 255, 255, 255},
    {kBlendVividLight, 64, 200, 145},  {kBlendVividLight, 192, 100, 202}, {kBlendVividLight, 0, 200, 0},
    {kBlendVividLight, 255, 0, 255},   {kBlendVividLight, 1, 100, 0},
    {kBlendLinearLight, 100, 200, 144}, {kBlendLinearLight, 10, 10, 0},
    {kBlendPinLight, 50, 200, 100},    {kBlendPinLight, 200, 50, 145}, {kBlendPinLight, 200, 180, 180},
};

// Each case is checked up to three ways: the formula, the 256 x 256 mode table at index s * 256 +
// d, and a real row. For {kBlendMultiply, 100, 200, 78}, 100 x 200 / 255 = 78.4 truncates to 78 at
// index 25800.
TEST_F(BlendRows, ModeTablesHoldTheTellingValues) {
    for (const Telling& v : kTelling) {
        EXPECT_EQ(BlendModeTarget(v.mode, v.s, v.d), v.t) << "mode " << v.mode << " s " << v.s << " d " << v.d;
        // Only modes from kBlendMultiply on have a mode table, so lower modes are checked through
        // the formula alone.
        if (v.mode >= kBlendMultiply) {
            EXPECT_EQ(gBlendLookupTables.mode[v.mode][v.s * 256 + v.d], v.t) << "mode " << v.mode;
        }
        // A kind-0 full-opacity row of a table mode writes the table value into
        // every byte.
        if (v.mode >= kBlendDivide && v.mode != kBlendScreen && v.mode != kBlendLighten &&
            v.mode != kBlendDarken && v.mode != kBlendLinearBurn && v.mode != kBlendLinearLight) {
            uint8_t dst[8], src[8];
            std::memset(dst, v.d, 8);
            std::memset(src, v.s, 8);
            FindBlendRow(0, v.mode, 1).opacityRow(dst, src, 256, 8);
            // Byte 3 is an alpha position; the opaque full-opacity row writes the table value
            // there too.
            EXPECT_EQ(dst[3], v.t) << "row of mode " << v.mode;
        }
    }
    // The add table is indexed by the sum, so 300 saturates to 255. The subtract table is indexed
    // by 255 plus the difference, so a negative difference such as 225 clamps to 0.
    EXPECT_EQ(gBlendLookupTables.add[300], 255);
    EXPECT_EQ(gBlendLookupTables.subtract[255 + 30], 30);
    EXPECT_EQ(gBlendLookupTables.subtract[255 - 30], 0);
}

// Each table is filled with its mode fixed at compile time; every entry must
// still be the formula's value for that mode.
TEST_F(BlendRows, EveryModeTableEntryIsTheFormulasValue) {
    for (int mode = kBlendMultiply; mode < kBlendModeCount; ++mode) {
        int wrong = 0;
        // The index i packs s in the high byte and d in the low byte; wrong < 5 stops reporting
        // after five bad entries per mode.
        for (int i = 0; i < 256 * 256 && wrong < 5; ++i)
            if (gBlendLookupTables.mode[mode][i] != BlendModeTarget(mode, i >> 8, i & 255)) {
                ++wrong;
                ADD_FAILURE() << "mode " << mode << " s " << (i >> 8) << " d " << (i & 255);
            }
    }
}

TEST_F(BlendRows, DivideAndDodgeOnABlackCanvas) {
    for (int s = 0; s < 256; ++s) {
        // Index s * 256 is canvas 0: Divide gives 255 unless the layer is also 0. Index 255 * 256
        // + s puts layer 255 over canvas s: Dodge gives 0 only on a black canvas.
        EXPECT_EQ(gBlendLookupTables.mode[kBlendDivide][s * 256], s == 0 ? 0 : 255);
        EXPECT_EQ(gBlendLookupTables.mode[kBlendColorDodge][255 * 256 + s], s == 0 ? 0 : 255);
    }
}

TEST_F(BlendRows, SharedArithmeticTables) {
    const BlendLookupTables& t = gBlendLookupTables;
    // Rows of the product and opacity tables are 512 wide with the second factor offset by 255, so
    // factors run from -255 to 256.
    EXPECT_EQ(t.product[256 * 512 + 255 + 256], 257);   // 256 x 256 / 255
    EXPECT_EQ(t.product[100 * 512 + 255 - 200], -78);   // truncated toward zero
    EXPECT_EQ(t.opacity[100 * 512 + 255 - 200], -78);   // -20000 / 256 = -78.1
    // 1 x -255 / 256 = -0.996 truncates to 0, not -1.
    EXPECT_EQ(t.opacity[1 * 512 + 255 - 255], 0);
    EXPECT_EQ(t.byteProduct[200 * 256 + 100], 78);
    // The first index is the divisor: 128 x 255 / 192 = 170; a zero divisor gives 0.
    EXPECT_EQ(t.reciprocal[192 * 256 + 128], 170);
    EXPECT_EQ(t.reciprocal[0 * 256 + 128], 0);
}

TEST_F(BlendRows, TableHas133Routines) {
    int filled = 0;
    // There are 4 kinds x 20 modes x 2 variants = 160 slots. Modes 0..18 in every kind and variant
    // give 152, less the 19 kind-3 variant-1 slots, which leaves 133. Kinds 0 and 1 hold opacity
    // rows; kinds 2 and 3 hold mask rows.
    for (int kind = 0; kind < 4; ++kind)
        for (int mode = 0; mode < 20; ++mode)
            for (int variant = 0; variant < 2; ++variant) {
                const BlendRowEntry& e = gBlendRowTable[BlendRowIndex(kind, mode, variant)];
                const bool has = kind < 2 ? e.opacityRow != nullptr : e.maskRow != nullptr;
                const bool expected = mode < 19 && !(kind == 3 && variant == 1);
                EXPECT_EQ(has, expected) << kind << " " << mode << " " << variant;
                filled += has;
            }
    EXPECT_EQ(filled, 133);
    // Out-of-range modes, above or below, look up an empty entry.
    EXPECT_EQ(FindBlendRow(0, 19, 1).opacityRow, nullptr);
    EXPECT_EQ(FindBlendRow(1, -1, 0).opacityRow, nullptr);
}

// The row formulas of the kinds, from T(s, d); rows that the pixel primitives do
// are checked against the primitives' reference.
void OracleRow(int kind, int mode, int variant, uint8_t* dst, const uint8_t* src,
               const uint8_t* mask, int opacity, int progress, int vague, int count) {
    const PixelPrimitiveTable& p = ReferencePixelPrimitives(2);
    auto T = [mode](int s, int d) { return BlendModeTarget(mode, s, d); };
    // Kind 0 variant 1 is the full-opacity opaque row. Listed modes defer to the reference
    // primitive; the rest write T into every byte, alpha included.
    if (kind == 0 && variant == 1) {
        switch (mode) {
            case kBlendNormal: return p.copyBytes(dst, src, count);
            case kBlendAdd: return p.addSaturateBytes(dst, src, count);
            case kBlendSubtract: return p.subtractBytes(dst, src, count);
            case kBlendMultiply: return p.multiplyBytes(dst, src, count);
            case kBlendScreen: return p.screenBytes(dst, src, count);
            case kBlendLighten: return p.lightenBytes(dst, src, count);
            case kBlendDarken: return p.darkenBytes(dst, src, count);
            case kBlendLinearBurn: return p.linearBurnBytes(dst, src, count);
            case kBlendLinearLight: return p.linearLightBytes(dst, src, count);
        }
        for (int i = 0; i < count; ++i) dst[i] = static_cast<uint8_t>(T(src[i], dst[i]));
        return;
    }
    if (kind == 0) {
        switch (mode) {
            case kBlendNormal: return p.lerpBytes(dst, src, opacity, count);
            case kBlendAdd: return p.addScaledBytes(dst, src, opacity, count);
            case kBlendScreen: return p.screenBytesOpacity(dst, src, opacity, count);
        }
        for (int i = 0; i < count; ++i) {
            const int d = dst[i], t = T(src[i], d);
            if (mode == kBlendDifference) {
                // Difference divides, truncating toward zero, while the other modes shift, which
                // floors. For t - d = -99 at opacity 1, -99 / 256 = 0 but -99 >> 8 = -1.
                dst[i] = static_cast<uint8_t>(d + (opacity * (t - d)) / 256);
            } else {
                dst[i] = static_cast<uint8_t>(d + (((t - d) * opacity) >> 8));
            }
        }
        return;
    }
    if (kind == 1 && mode == kBlendNormal) {
        return variant == 1 ? p.blendSrcAlpha(dst, src, count)
                            : p.blendSrcAlphaOpacity(dst, src, opacity, count);
    }
    if (kind == 2 && mode == kBlendNormal && variant == 1)
        return p.blendByMask(dst, src, mask, progress, vague, count);
    // Kinds 1 to 3 work per pixel with weight w over shift bits. The colour loop below covers
    // bytes 0..2 only, so the alpha byte is never written.
    for (int i = 0; i < count; i += 4) {
        int w = 0, shift = 8;
        if (kind == 1) {
            // Variant 1 weights by source alpha + 1 (1..256). Variant 0 scales that by opacity
            // first, so opacity 128 with alpha 255 gives 128.
            w = variant == 1 ? src[i + 3] + 1 : (opacity * (src[i + 3] + 1)) >> 8;
        } else {
            w = gMaskWeightTable[mask[i]];
            // A mask weight of 1 or less skips the pixel entirely, even though w = 1 could still
            // move a byte down.
            if (w <= 1) continue;
            if (kind == 3) {
                // Kind 3 multiplies the mask weight by alpha (Normal) or alpha + 1 (other modes),
                // so the product is taken down by 16 bits instead of 8.
                w *= mode == kBlendNormal ? src[i + 3] : src[i + 3] + 1;
                shift = 16;
            }
        }
        for (int c = 0; c < 3; ++c) {
            const int d = dst[i + c];
            dst[i + c] = static_cast<uint8_t>(d + (((T(src[i + c], d) - d) * w) >> shift));
        }
    }
}

TEST_F(BlendRows, EveryRowMatchesItsFormula) {
    // A fixed seed keeps the random pixels the same on every run.
    std::mt19937 rng(99);
    // Weights run from -30 to 259, covering skipped pixels, ordinary weights and weights above
    // 256.
    for (int i = 0; i < 256; ++i) gMaskWeightTable[i] = (i * 13) % 290 - 30;
    // Odd pixel counts leave a tail that does not fill a vector group.
    constexpr int kPixels = 37;
    AlignedBytes base(4 * kPixels + 8), src(4 * kPixels + 8), mask(4 * kPixels + 8), a(4 * kPixels + 8),
        b(4 * kPixels + 8);
    for (int kind = 0; kind < 4; ++kind)
        for (int mode = 0; mode < kBlendModeCount; ++mode)
            for (int variant = 0; variant < 2; ++variant) {
                if (kind == 3 && variant == 1) continue;
                const BlendRowEntry& row = FindBlendRow(kind, mode, variant);
                for (int opacity : {1, 100, 200, 255, 256}) {
                    // For kinds 0 and 1, variant 1 is tried only at opacity 256 and variant 0 only
                    // below it. Mask kinds take every opacity, which there only chooses vague.
                    if ((variant == 1) != (opacity == 256) && kind < 2) continue;
                    // Offset 4 moves the canvas one pixel later and shortens the run. Comparing
                    // the whole buffer also catches writes past the run.
                    for (int off : {0, 4}) {
                        FillRandomPixels(base.get(), base.size, rng);
                        FillRandomPixels(src.get(), src.size, rng);
                        FillRandom(mask.get(), mask.size, rng);
                        std::memcpy(a.get(), base.get(), base.size);
                        std::memcpy(b.get(), base.get(), base.size);
                        const int progress = 100, vague = opacity == 256 ? 256 : 64;
                        const int count = 4 * kPixels - off;
                        if (kind < 2) {
                            row.opacityRow(a.get() + off, src.get(), opacity, count);
                        } else {
                            row.maskRow(a.get() + off, src.get(), mask.get(), progress, vague, count);
                        }
                        OracleRow(kind, mode, variant, b.get() + off, src.get(), mask.get(), opacity,
                                  progress, vague, count);
                        ASSERT_EQ(0, std::memcmp(a.get(), b.get(), base.size))
                            << "kind " << kind << " mode " << mode << " variant " << variant
                            << " opacity " << opacity << " off " << off;
                    }
                }
            }
}

// Every (s, d) pair through the full-opacity opaque row of each table mode: the
// row writes the mode's value, the alpha byte included.
TEST_F(BlendRows, TableRowsOverAllBytePairs) {
    std::vector<uint8_t> src(65536), dst(65536);
    for (int mode = kBlendDivide; mode < kBlendModeCount; ++mode) {
        if (mode == kBlendScreen || mode == kBlendLighten || mode == kBlendDarken ||
            mode == kBlendLinearBurn || mode == kBlendLinearLight)
            continue;  // rows of the pixel primitives
        // The row treats every byte alike, so each of the 65536 bytes is its own (s, d) pair,
        // alpha positions included.
        for (int i = 0; i < 65536; ++i) {
            src[i] = static_cast<uint8_t>(i >> 8);
            dst[i] = static_cast<uint8_t>(i);
        }
        FindBlendRow(0, mode, 1).opacityRow(dst.data(), src.data(), 256, 65536);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(dst[i], BlendModeTarget(mode, i >> 8, i & 255)) << "mode " << mode << " at " << i;
    }
}

TEST_F(BlendRows, WeightOfOneStillMovesDownward) {
    // Kind 1 with a fully transparent source (w = 1): a byte stays when T >= d and
    // drops by one when T < d. Darken: T = min(s, d).
    uint8_t dst[4] = {100, 100, 100, 50}, src[4] = {150, 99, 0, 0};
    // Source alpha 0 gives w = 1. Bytes 0..2 are Darken targets 100, 99 and 0: 0 >> 8 = 0 keeps
    // 100, and -1 >> 8 and -100 >> 8 both floor to -1, giving 99. Alpha is untouched.
    FindBlendRow(1, kBlendDarken, 1).opacityRow(dst, src, 256, 4);
    EXPECT_EQ(dst[0], 100);
    EXPECT_EQ(dst[1], 99);
    EXPECT_EQ(dst[2], 99);
    EXPECT_EQ(dst[3], 50);
}

TEST_F(BlendRows, MaskWeightsOfOneOrLessLeaveThePixel) {
    // Mask bytes 0, 1, 2 and 3 map to weights -500, 0, 1 and 256. These sit at pixel starts 0, 4,
    // 8 and 12, so the first three pixels must stay at 200.
    for (int i = 0; i < 256; ++i) gMaskWeightTable[i] = i == 0 ? -500 : (i == 1 ? 0 : (i == 2 ? 1 : 256));
    for (int kind : {2, 3})
        for (int mode = 0; mode < kBlendModeCount; ++mode) {
            uint8_t dst[16], src[16] = {}, mask[16] = {0, 9, 9, 9, 1, 9, 9, 9, 2, 9, 9, 9, 3, 9, 9, 9};
            std::memset(dst, 200, 16);
            for (int i = 0; i < 16; ++i) src[i] = static_cast<uint8_t>(i * 17);
            // Pixel 3 is opaque, so kind 3 Normal gets 256 x 255 >> 16. That falls one short of
            // the full step, which is why kind 3 allows a difference of 1.
            src[15] = 255;
            FindBlendRow(kind, mode, 0).maskRow(dst, src, mask, 128, 64, 16);
            for (int i = 0; i < 12; ++i) ASSERT_EQ(dst[i], 200) << kind << " " << mode << " " << i;
            // Weight 256 of an opaque pixel: the target itself, alpha kept.
            for (int c = 0; c < 3; ++c) {
                const int t = BlendModeTarget(mode, src[12 + c], 200);
                ASSERT_NEAR(dst[12 + c], t, kind == 3 ? 1 : 0) << kind << " " << mode;
            }
            ASSERT_EQ(dst[15], 200);
        }
}

TEST_F(BlendRows, PartialDifferenceTruncatesTowardZero) {
    // d = 100, s = 99: Difference's T = 1, step (1 x -99) / 256 truncates to 0;
    // Darken's T = 99 steps (-1 x 1) >> 8 = -1.
    uint8_t dst[4] = {100, 100, 100, 100}, src[4] = {99, 99, 99, 99};
    FindBlendRow(0, kBlendDifference, 0).opacityRow(dst, src, 1, 4);
    EXPECT_EQ(dst[0], 100);
    // Darken runs on the same canvas, which Difference left at 100.
    FindBlendRow(0, kBlendDarken, 0).opacityRow(dst, src, 1, 4);
    EXPECT_EQ(dst[0], 99);
    // At a larger opacity the quotient rounds toward zero too: 100 + (200 x -99) / 256 = 23.
    uint8_t d2[4] = {100, 100, 100, 100};
    FindBlendRow(0, kBlendDifference, 0).opacityRow(d2, src, 200, 4);
    // -19800 / 256 = -77.3 truncates to -77; flooring would have given 22.
    EXPECT_EQ(d2[0], 100 - 77);
}

// The start-up builds the rows without the mode tables; the first row of a
// table mode that is looked up fills them. True when those rows give the
// formulas' bytes.
bool TableModeRowsRightAfterRowsOnlyStart() {
    InitPixelPrimitives(true, true);
    // Only the row table is built here, not BuildBlendTables, so the mode tables start unfilled.
    BuildBlendRowTable();
    bool same = true;
    for (int mode : {kBlendSoftLight, kBlendOverlay, kBlendColorBurn}) {
        uint8_t dst[64];
        uint8_t src[64];
        uint8_t want[64];
        for (int i = 0; i < 64; ++i) {
            // These products wrap modulo 256, which spreads the s and d values over the range.
            dst[i] = static_cast<uint8_t>(i * 37 + 11);
            src[i] = static_cast<uint8_t>(255 - i * 53);
            want[i] = static_cast<uint8_t>(BlendModeTarget(mode, src[i], dst[i]));
        }
        FindBlendRow(kBlendKindOpaque, mode, 1).opacityRow(dst, src, 256, 64);
        same = same && std::memcmp(dst, want, sizeof dst) == 0;
    }
    return same;
}

// In a process of its own, where no other test has filled the tables yet.
TEST(BlendRowsFromTheStart, TheFirstLookUpOfATableModeFillsItsTable) {
    // The threadsafe style re-runs the test binary for the child, so the child has not run the
    // BlendRows fixture's setup. The child exits 0 only when all three rows match, and the empty
    // pattern accepts any output.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(TableModeRowsRightAfterRowsOnlyStart() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

}  // namespace

// The vector rows against the scalar rows they replace, over every pair of layer
// and canvas bytes in each colour byte, with alpha bytes of every value.
TEST_F(BlendRows, VectorRowsMatchTheScalarRowsOnEveryBytePair) {
    // Static storage keeps the two full tables out of the stack frame.
    static BlendRowEntry scalar[kBlendRowTableSize], vector[kBlendRowTableSize];
    FillScalarBlendRows(scalar);
    FillScalarBlendRows(vector);
    if (!FillAvx2BlendRows(vector)) GTEST_SKIP() << "no AVX2 on this processor";
    constexpr int kPixels = 65536 + 3;  // a tail after the last group of eight
    std::vector<uint8_t> src(4 * kPixels), base(4 * kPixels), a(4 * kPixels), b(4 * kPixels);
    // k packs s and d. Byte 0 is s over d, byte 1 is d over s and byte 2 is s ^ d over 255 - s, so
    // each colour byte meets every pair. The alpha bytes vary as k x 7 and k x 13.
    for (int k = 0; k < kPixels; ++k) {
        const int s = (k >> 8) & 255, d = k & 255;
        const uint8_t sp[4] = {uint8_t(s), uint8_t(d), uint8_t(s ^ d), uint8_t(k * 7)};
        const uint8_t dp[4] = {uint8_t(d), uint8_t(s), uint8_t(255 - s), uint8_t(k * 13)};
        std::memcpy(&src[4 * k], sp, 4);
        std::memcpy(&base[4 * k], dp, 4);
    }
    int replaced = 0;
    for (int kind = 0; kind < 2; ++kind)
        for (int mode = 0; mode < kBlendModeCount; ++mode)
            for (int opacity : {1, 77, 255, 256}) {
                // The three partial opacities share the variant-0 row, so a replaced variant-0 row
                // is tested and counted three times and a variant-1 row once.
                const int index = BlendRowIndex(kind, mode, opacity == 256 ? 1 : 0);
                // Only rows that FillAvx2BlendRows swapped in are compared.
                if (vector[index].opacityRow == scalar[index].opacityRow) continue;
                ++replaced;
                for (int count : {4 * kPixels, 4 * kPixels - 2}) {  // kind 0 works bytes
                    a = base;
                    b = base;
                    vector[index].opacityRow(a.data(), src.data(), opacity, count);
                    scalar[index].opacityRow(b.data(), src.data(), opacity, count);
                    ASSERT_EQ(a, b) << "kind " << kind << " mode " << mode << " opacity " << opacity;
                }
            }
    // Counted once per opacity tried, the total is four times one less than the mode count plus
    // four times three less.
    EXPECT_EQ(replaced, 4 * (kBlendModeCount - 1) + 4 * (kBlendModeCount - 3));
}
