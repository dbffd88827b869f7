// Soft light without its table: the factor form against the mode's three-case
// definition, and each vector form of the rows against the scalar rows over
// every pair of layer and canvas bytes, at every opacity case the rows treat
// apart, with runs that end inside a vector.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/blend_rows.h"
#include "graphics/blend_tables.h"
#include "graphics/pixel_primitives.h"
#include "graphics/soft_light_factors.h"
#include "graphics/soft_light_rows.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

class SoftLightRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
    }
};

// The definition as stated: two curves that step by >> 15, one by >> 16.
int SoftLightAsDefined(int s, int d) {
    constexpr double K = 16384.0;
    const double root = std::sqrt(static_cast<double>(256 - d));
    int v = 0;
    if (s < 128) {
        v = d + (((s - 128) * static_cast<int>(K - root)) >> 15);
    } else if (d <= 32) {
        v = d + (((s - 128) * static_cast<int>(K - root * (768 - 8 * d))) >> 15);
    } else {
        v = d + (((s - 128) * static_cast<int>(K - root)) >> 16);
    }
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}

TEST_F(SoftLightRows, OneShiftFactorGivesTheDefinedBytes) {
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) {
            ASSERT_EQ(BlendModeTarget(kBlendSoftLight, s, d), SoftLightAsDefined(s, d)) << s << " " << d;
            ASSERT_EQ(gBlendLookupTables.mode[kBlendSoftLight][s * 256 + d], SoftLightAsDefined(s, d));
            const int f = SoftLightFactor(s, d);
            ASSERT_GE(f, 1);
            ASSERT_LE(f, 32767);
        }
}

struct SoftLightForm {
    const char* name;
    bool (*fill)(BlendRowEntry*);
};
constexpr SoftLightForm kSoftLightForms[] = {{"avx512", FillAvx512SoftLightRows}, {"avx2", FillAvx2SoftLightRows}};

TEST_F(SoftLightRows, VectorFormsMatchTheScalarRowsOnEveryBytePair) {
    static BlendRowEntry scalar[kBlendRowTableSize];
    FillScalarBlendRows(scalar);
    constexpr int kPixels = 65536 + 21;  // a tail shorter than any vector after the pairs
    std::vector<uint8_t> src(4 * kPixels + 64), base(4 * kPixels + 64), a, b;
    int checked = 0;
    for (const SoftLightForm& form : kSoftLightForms) {
        static BlendRowEntry vector[kBlendRowTableSize];
        FillScalarBlendRows(vector);
        if (!form.fill(vector)) continue;
        ++checked;
        for (int kind = 0; kind < 2; ++kind)
            for (int opacity : {256, 0, 1, 77, 128, 255})
                for (int turn = 0; turn < (kind == 1 ? 3 : 1); ++turn) {
                    const int index = BlendRowIndex(kind, kBlendSoftLight, opacity >> 8);
                    ASSERT_NE(vector[index].opacityRow, scalar[index].opacityRow) << form.name;
                    FillPairs(src, base, kPixels, turn);
                    // Whole runs, a run ending inside a pixel, and an unaligned start.
                    for (int start : {0, 0, 3})
                        for (int count : {4 * kPixels, 4 * kPixels - 2}) {
                            a = base;
                            b = base;
                            vector[index].opacityRow(a.data() + start, src.data() + start, opacity, count - start);
                            scalar[index].opacityRow(b.data() + start, src.data() + start, opacity, count - start);
                            ASSERT_EQ(a, b) << form.name << " kind " << kind << " opacity " << opacity << " turn "
                                            << turn << " start " << start << " count " << count;
                        }
                }
    }
    if (checked == 0) GTEST_SKIP() << "no vector form of soft light on this processor";
}

// Short runs of every length up to two vectors: the masked or buffered tails
// touch only the bytes of the run (kind 1: only its whole pixels).
TEST_F(SoftLightRows, ShortRunsLeaveTheBytesAfterThemAlone) {
    static BlendRowEntry scalar[kBlendRowTableSize];
    FillScalarBlendRows(scalar);
    std::vector<uint8_t> src(192), base(192), a, b;
    for (int i = 0; i < 192; ++i) {
        src[i] = static_cast<uint8_t>(i * 37 + 11);
        base[i] = static_cast<uint8_t>(i * 91 + 5);
    }
    for (const SoftLightForm& form : kSoftLightForms) {
        static BlendRowEntry vector[kBlendRowTableSize];
        FillScalarBlendRows(vector);
        if (!form.fill(vector)) continue;
        for (int kind = 0; kind < 2; ++kind)
            for (int opacity : {256, 200})
                for (int count = 0; count <= 130; ++count) {
                    const int index = BlendRowIndex(kind, kBlendSoftLight, opacity >> 8);
                    a = base;
                    b = base;
                    vector[index].opacityRow(a.data() + 1, src.data(), opacity, count);
                    scalar[index].opacityRow(b.data() + 1, src.data(), opacity, count);
                    ASSERT_EQ(a, b) << form.name << " kind " << kind << " count " << count;
                }
    }
}

TEST_F(SoftLightRows, TheFastestFormIsChosen) {
    const int index = BlendRowIndex(1, kBlendSoftLight, 1);
    BlendRowEntry avx512[kBlendRowTableSize], avx2[kBlendRowTableSize];
    const bool has512 = FillAvx512SoftLightRows(avx512), has2 = FillAvx2SoftLightRows(avx2);
    if (has512) {
        EXPECT_EQ(gBlendRowTable[index].opacityRow, avx512[index].opacityRow);
    } else if (has2) {
        EXPECT_EQ(gBlendRowTable[index].opacityRow, avx2[index].opacityRow);
    }
    // Every AVX2 processor gets the AVX2 form: the factors have its stepped form.
    EXPECT_TRUE(gSoftLightFactorTables.stepped);
}

}  // namespace
