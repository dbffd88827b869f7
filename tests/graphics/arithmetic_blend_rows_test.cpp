// The AVX-512 and AVX2 rows of the arithmetic table modes against the scalar rows that
// read the mode tables, over every pair of layer and canvas bytes, at every
// opacity case the rows treat apart, with runs that end inside a vector.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/arithmetic_blend_rows.h"
#include "graphics/blend_rows.h"
#include "graphics/pixel_primitives.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

class ArithmeticBlendRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
    }
};

struct ArithmeticForm {
    const char* name;
    bool (*fill)(BlendRowEntry*);
};
constexpr ArithmeticForm kArithmeticForms[] = {{"avx512", FillAvx512ArithmeticBlendRows}, {"avx2", FillAvx2ArithmeticBlendRows}};

TEST_F(ArithmeticBlendRows, MatchTheTableRowsOnEveryBytePair) {
    static BlendRowEntry scalar[kBlendRowTableSize], vector[kBlendRowTableSize];
    FillScalarBlendRows(scalar);
    constexpr int kPixels = 65536 + 21;  // a tail shorter than a vector after the pairs
    std::vector<uint8_t> src(4 * kPixels + 64), base(4 * kPixels + 64), a, b;
    int checked = 0;
    for (const ArithmeticForm& form : kArithmeticForms) {
        FillScalarBlendRows(vector);
        if (!form.fill(vector)) continue;
        ++checked;
        int replaced = 0;
        for (int mode = 0; mode < kBlendModeCount; ++mode)
            for (int kind = 0; kind < 2; ++kind)
                for (int opacity : {256, 0, 1, 77, 128, 255}) {
                    const int index = BlendRowIndex(kind, mode, opacity >> 8);
                    if (vector[index].opacityRow == scalar[index].opacityRow) continue;
                    if (opacity == 256 || opacity == 0) ++replaced;
                    for (int turn = 0; turn < (kind == 1 ? 2 : 1); ++turn) {
                        FillPairs(src, base, kPixels, turn);
                        // A whole run, and one with an unaligned start ending inside a pixel.
                        for (int start : {0, 3}) {
                            const int count = 4 * kPixels - (start == 0 ? 0 : 2) - start;
                            a = base;
                            b = base;
                            vector[index].opacityRow(a.data() + start, src.data() + start, opacity, count);
                            scalar[index].opacityRow(b.data() + start, src.data() + start, opacity, count);
                            ASSERT_EQ(a, b) << form.name << " mode " << mode << " kind " << kind << " opacity "
                                            << opacity << " turn " << turn << " start " << start;
                        }
                    }
                }
        // Eleven modes in both kinds and variants, less Difference's partial opaque row.
        EXPECT_EQ(replaced, 11 * 4 - 1) << form.name;
    }
    if (checked == 0) GTEST_SKIP() << "no vector form of these rows on this processor";
}

// The full-opacity opaque rows of Multiply, Screen, Lighten, Darken, LinearBurn
// and LinearLight stay with the packed primitives, and Difference's partial
// opaque row with its truncating quotient.
TEST_F(ArithmeticBlendRows, PrimitiveRowsStayInPlace) {
    static BlendRowEntry vector[kBlendRowTableSize];
    FillScalarBlendRows(vector);
    if (!FillAvx512ArithmeticBlendRows(vector) && !FillAvx2ArithmeticBlendRows(vector))
        GTEST_SKIP() << "no vector form of these rows on this processor";
    for (int mode : {kBlendMultiply, kBlendScreen, kBlendLighten, kBlendDarken, kBlendLinearBurn, kBlendLinearLight})
        EXPECT_NE(gBlendRowTable[BlendRowIndex(0, mode, 1)].opacityRow, vector[BlendRowIndex(0, mode, 1)].opacityRow)
            << mode;
    EXPECT_NE(gBlendRowTable[BlendRowIndex(0, kBlendDifference, 0)].opacityRow,
              vector[BlendRowIndex(0, kBlendDifference, 0)].opacityRow);
    EXPECT_EQ(gBlendRowTable[BlendRowIndex(1, kBlendOverlay, 1)].opacityRow,
              vector[BlendRowIndex(1, kBlendOverlay, 1)].opacityRow);
}

}  // namespace
