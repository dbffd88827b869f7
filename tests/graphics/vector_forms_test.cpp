// Every vector form of the hottest rows, each held against its scalar
// reference on the cases where the forms part ways: alphas 0, 1, 254 and 255,
// runs shorter than a vector, odd lengths and unaligned starts. Forms the
// processor lacks are skipped by name.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/glyph_overlay.h"
#include "graphics/pixel_primitives.h"
#include "graphics/pixel_primitives_internal.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

// Source pixels of one alpha value, or of random alphas with the edge values among them.
void FillSource(uint8_t* p, size_t n, int alpha, std::mt19937& rng) {
    FillRandomPixels(p, n, rng);
    if (alpha >= 0)
        for (size_t i = 3; i < n; i += 4) p[i] = static_cast<uint8_t>(alpha);
}

TEST(VectorForms, SourceAlphaRowsMatchTheReference) {
    const PixelPrimitiveTable& ref = ReferencePixelPrimitives(2);
    std::mt19937 rng(99);
    constexpr size_t kBytes = 4 * 200 + 128;
    AlignedBytes original(kBytes), expected(kBytes), got(kBytes), src(kBytes);
    int checked = 0;
    for (const SrcAlphaRowVariant& form : SrcAlphaRowVariants()) {
        if (!form.supported) continue;
        ++checked;
        for (int alpha : {-1, 0, 1, 127, 128, 254, 255}) {
            for (int opacity : {256, 0, 1, 128, 254, 255}) {
                // Pixel counts around the 2-, 8- and 16-pixel vector widths.
                for (int pixels : {0, 1, 2, 3, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 127, 200}) {
                    // Every pixel start within a cache line, the source elsewhere.
                    for (int dstOffset = 0; dstOffset < 64; dstOffset += 4) {
                        const int srcOffset = 4 * ((pixels + dstOffset / 4 * 3) % 16);
                        FillRandomPixels(original.get(), kBytes, rng);
                        FillSource(src.get(), kBytes, alpha, rng);
                        std::memcpy(expected.get(), original.get(), kBytes);
                        std::memcpy(got.get(), original.get(), kBytes);
                        const int32_t count = 4 * pixels;
                        uint8_t* e = expected.get() + dstOffset;
                        uint8_t* g = got.get() + dstOffset;
                        const uint8_t* s = src.get() + srcOffset;
                        if (opacity == 256) {
                            ref.blendSrcAlpha(e, s, count);
                            form.blendSrcAlpha(g, s, count);
                        } else {
                            ref.blendSrcAlphaOpacity(e, s, opacity, count);
                            form.blendSrcAlphaOpacity(g, s, opacity, count);
                        }
                        ASSERT_EQ(0, std::memcmp(expected.get(), got.get(), kBytes))
                            << form.name << " alpha " << alpha << " opacity " << opacity << " pixels " << pixels
                            << " dst offset " << dstOffset;
                    }
                }
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// The composite written out with real divisions.
void OverlayByFormula(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b, uint8_t g, uint8_t r) {
    const int S[3] = {b, g, r};
    for (int32_t k = 0; k < count; ++k, out += 4) {
        const int weight = mask[k] + 1, A = out[3];
        const int newA = (A + weight - ((A * weight) >> 8) - 1) % 256;
        for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(out[c] + ((S[c] - out[c]) * weight) / (newA + 1));
        out[3] = static_cast<uint8_t>(newA);
    }
}

struct OverlayForm {
    const char* name;
    bool supported;
    OverlayGlyphPixels run;
};
std::vector<OverlayForm> OverlayForms() {
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2");
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl");
    return {{"avx2", avx2, OverlayGlyphPixelsAvx2}, {"avx512", avx512, OverlayGlyphPixelsAvx512}};
}

// Every destination alpha against every coverage, over every colour byte the
// dividend's sign and size depend on: the quotient's rounding is exact
// everywhere or not at all.
TEST(VectorForms, GlyphOverlayMatchesTheFormulaForEveryAlphaAndCoverage) {
    for (const OverlayForm& form : OverlayForms()) {
        if (!form.supported) continue;
        for (int colour : {0, 1, 127, 254, 255}) {
            for (int destination : {0, 1, 2, 128, 200, 253, 254, 255}) {
                std::vector<uint8_t> expected(4 * 256 * 256), got, mask(256 * 256);
                for (int A = 0; A < 256; ++A)
                    for (int m = 0; m < 256; ++m) {
                        uint8_t* p = &expected[4 * (A * 256 + m)];
                        p[0] = static_cast<uint8_t>(destination);
                        p[1] = static_cast<uint8_t>(255 - destination);
                        p[2] = static_cast<uint8_t>(destination ^ 0x55);
                        p[3] = static_cast<uint8_t>(A);
                        mask[A * 256 + m] = static_cast<uint8_t>(m);
                    }
                got = expected;
                const auto c = static_cast<uint8_t>(colour), c2 = static_cast<uint8_t>(255 - colour);
                OverlayByFormula(expected.data(), mask.data(), 256 * 256, c, c2, c);
                const int32_t done = form.run(got.data(), mask.data(), 256 * 256, c, c2, c);
                ASSERT_EQ(done, 256 * 256) << form.name;
                for (size_t i = 0; i < expected.size(); i += 4)
                    ASSERT_EQ(0, std::memcmp(&expected[i], &got[i], 4))
                        << form.name << " colour " << colour << " destination " << destination << " alpha "
                        << i / 4 / 256 << " coverage " << i / 4 % 256;
            }
        }
    }
}

// Every input the quotient sees: each colour difference from -255 to 255
// (every destination byte under ink 0 and ink 255) with every alpha and
// coverage, so every dividend meets every divisor it can meet.
TEST(VectorForms, GlyphOverlayMatchesTheFormulaForEveryColourDifference) {
    for (const OverlayForm& form : OverlayForms()) {
        if (!form.supported) continue;
        for (int ink : {0, 255}) {
            std::vector<uint8_t> expected(4 * 256 * 256), mask(256 * 256);
            for (int destination = 0; destination < 256; ++destination) {
                for (int i = 0; i < 256 * 256; ++i) {
                    uint8_t* p = &expected[4 * i];
                    p[0] = p[1] = p[2] = static_cast<uint8_t>(destination);
                    p[3] = static_cast<uint8_t>(i >> 8);
                    mask[i] = static_cast<uint8_t>(i);
                }
                std::vector<uint8_t> got = expected;
                const auto c = static_cast<uint8_t>(ink);
                OverlayByFormula(expected.data(), mask.data(), 256 * 256, c, c, c);
                ASSERT_EQ(form.run(got.data(), mask.data(), 256 * 256, c, c, c), 256 * 256);
                ASSERT_EQ(expected, got) << form.name << " ink " << ink << " destination " << destination;
            }
        }
    }
}

// Pixels that already have the ink's colour or are transparent need no
// division; groups made wholly of them, and groups where one lane differs by a
// single colour step, against the formula for every alpha and coverage.
TEST(VectorForms, GlyphOverlayOverPixelsOfTheInkColourOrTransparent) {
    const uint8_t ink[3] = {0x20, 0x21, 0x22};  // B, G, R
    for (const OverlayForm& form : OverlayForms()) {
        if (!form.supported) continue;
        for (int kind = 0; kind < 4; ++kind) {
            std::vector<uint8_t> expected(4 * 256 * 256), mask(256 * 256);
            for (int A = 0; A < 256; ++A)
                for (int m = 0; m < 256; ++m) {
                    const int i = A * 256 + m;
                    uint8_t* p = &expected[4 * i];
                    std::memcpy(p, ink, 3);
                    p[3] = static_cast<uint8_t>(A);
                    if (kind == 1 && i % 3 == 0) p[0] = 200, p[1] = 7, p[2] = 99, p[3] = 0;  // transparent, other colour
                    if (kind == 2 && i % 16 == 5) p[i % 3] ^= 1;                            // one lane one step off
                    if (kind == 3) p[3] = static_cast<uint8_t>(i % 2 ? 0 : A), p[2] ^= static_cast<uint8_t>(i % 5 ? 0 : 0x80);
                    mask[i] = static_cast<uint8_t>(m);
                }
            std::vector<uint8_t> got = expected;
            OverlayByFormula(expected.data(), mask.data(), 256 * 256, ink[0], ink[1], ink[2]);
            ASSERT_EQ(form.run(got.data(), mask.data(), 256 * 256, ink[0], ink[1], ink[2]), 256 * 256);
            for (size_t i = 0; i < expected.size(); i += 4)
                ASSERT_EQ(0, std::memcmp(&expected[i], &got[i], 4))
                    << form.name << " kind " << kind << " alpha " << i / 4 / 256 << " coverage " << i / 4 % 256;
        }
    }
}

// Runs of every length up to three vectors, at unaligned starts, over pixels and
// coverage that mix the shortcut groups (no ink over opaque or transparent
// pixels, full ink) with partial ones; the pixels past the run stay as they were.
TEST(VectorForms, GlyphOverlayRunsOfEveryLengthAndStart) {
    std::mt19937 rng(5);
    for (const OverlayForm& form : OverlayForms()) {
        if (!form.supported) continue;
        for (int32_t count = 0; count <= 48; ++count) {
            for (int start : {0, 1, 3}) {
                for (int pattern = 0; pattern < 4; ++pattern) {
                    std::vector<uint8_t> expected(4 * 64), mask(64);
                    FillRandomPixels(expected.data(), expected.size(), rng);
                    FillRandom(mask.data(), mask.size(), rng);
                    for (size_t i = 0; i < 64; ++i) {
                        if (pattern == 1) mask[i] = 0, expected[4 * i + 3] = 255;
                        if (pattern == 2) mask[i] = 0, expected[4 * i + 3] = 0;
                        if (pattern == 3) mask[i] = (i / 8) % 2 ? 255 : 0;
                    }
                    std::vector<uint8_t> got = expected;
                    const int32_t done = form.run(got.data() + 4 * start, mask.data() + start, count, 9, 200, 77);
                    ASSERT_LE(done, count);
                    OverlayByFormula(expected.data() + 4 * start, mask.data() + start, done, 9, 200, 77);
                    ASSERT_EQ(expected, got) << form.name << " count " << count << " start " << start
                                             << " pattern " << pattern;
                }
            }
        }
    }
}

// The whole-cell form over cells of every width around the vector width (rests
// that pair across rows and rests that do not), with rows left out here and
// there so the pairs form across gaps and one rest is left over at the end.
TEST(VectorForms, GlyphOverlayCellMatchesTheFormulaRowByRow) {
    __builtin_cpu_init();
    if (!ChooseOverlayGlyphCell()) GTEST_SKIP() << "no whole-cell form on this processor";
    std::mt19937 rng(11);
    for (int32_t width = 1; width <= 41; ++width) {
        for (int32_t rows : {1, 2, 5, 30}) {
            const ptrdiff_t pitch = 4 * (width + 7);
            std::vector<uint8_t> expected(static_cast<size_t>(pitch) * (rows + 1)), mask(size_t(width) * rows);
            std::vector<uint8_t> rowValid(rows);
            FillRandomPixels(expected.data(), expected.size(), rng);
            FillRandom(mask.data(), mask.size(), rng);
            for (int32_t r = 0; r < rows; ++r) {
                rowValid[r] = r % 4 != 1;
                if (r % 3 == 0)  // shortcut rows among the partial ones
                    for (int32_t k = 0; k < width; ++k) mask[size_t(r) * width + k] = r % 2 ? 255 : 0;
            }
            std::vector<uint8_t> got = expected;
            ChooseOverlayGlyphCell()(got.data() + 4, pitch, mask.data(), rowValid.data(), width, rows, 3, 140, 250);
            for (int32_t r = 0; r < rows; ++r)
                if (rowValid[r]) OverlayByFormula(expected.data() + 4 + r * pitch, &mask[size_t(r) * width], width, 3, 140, 250);
            ASSERT_EQ(expected, got) << "width " << width << " rows " << rows;
        }
    }
}

}  // namespace
