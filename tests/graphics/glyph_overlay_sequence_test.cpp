// A glyph's outline and shadow composite one coverage mask many times over
// the same pixels at small offsets: each pass meets the half-transparent,
// half-coloured pixels the passes before it left. The whole-cell vector form,
// pass after pass, against the formula written out with real divisions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/glyph_overlay.h"

namespace {

void OverlayByFormula(uint8_t* out, const uint8_t* mask, int32_t count, const int ink[3]) {
    for (int32_t k = 0; k < count; ++k, out += 4) {
        const int weight = mask[k] + 1, A = out[3];
        const int newA = (A + weight - ((A * weight) >> 8) - 1) % 256;
        for (int c = 0; c < 3; ++c)
            out[c] = static_cast<uint8_t>(out[c] + ((ink[c] - out[c]) * weight) / (newA + 1));
        out[3] = static_cast<uint8_t>(newA);
    }
}

// Coverage like a smoothed glyph's: strokes of full ink with graded edges,
// and every partial value somewhere.
std::vector<uint8_t> StrokeMask(int32_t width, int32_t rows, std::mt19937& rng) {
    std::vector<uint8_t> mask(static_cast<size_t>(width) * rows, 0);
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t k = 0; k < width; ++k) {
            const int32_t toStroke = std::min(std::abs(k - width / 2), std::abs(r - rows / 3));
            const int value = toStroke == 0 ? 255 : toStroke < 3 ? static_cast<int>(rng() % 255) : 0;
            mask[static_cast<size_t>(r) * width + k] = static_cast<uint8_t>(value);
        }
    return mask;
}

// A cell drawn row by row with a run form, as glyph drawing does without the
// whole-cell form; the pixels the form leaves go by the formula.
template <OverlayGlyphPixels run>
void CellByRows(uint8_t* out, ptrdiff_t pitch, const uint8_t* mask, const uint8_t* rowValid, int32_t count,
                int32_t rows, uint8_t b, uint8_t g, uint8_t r) {
    const int ink[3] = {b, g, r};
    for (int32_t row = 0; row < rows; ++row, out += pitch, mask += count) {
        if (!rowValid[row]) continue;
        const int32_t done = run(out, mask, count, b, g, r);
        OverlayByFormula(out + 4 * done, mask + done, count - done, ink);
    }
}

struct CellForm {
    const char* name;
    bool supported;
    OverlayGlyphCell draw;
};
std::vector<CellForm> CellForms() {
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vl");
    return {{"avx2 rows", __builtin_cpu_supports("avx2") != 0, CellByRows<OverlayGlyphPixelsAvx2>},
            {"avx512 rows", avx512, CellByRows<OverlayGlyphPixelsAvx512>},
            {"avx512 cell", avx512, OverlayGlyphCellAvx512}};
}

TEST(GlyphOverlaySequence, OutlineAndShadowPassesMatchTheFormula) {
    int32_t formsRun = 0;
    for (const CellForm& form : CellForms()) {
        if (!form.supported) continue;
        ++formsRun;
        const OverlayGlyphCell cell = form.draw;
        // Offsets of an outline of width 2 and then a shadow at 3, then the body.
        const int offsets[13][2] = {{2, -2}, {2, 0}, {2, 2}, {0, -2}, {0, 0}, {0, 2}, {-2, -2},
                                    {-2, 0}, {-2, 2}, {3, 0},  {0, 3},  {3, 3}, {0, 0}};
        std::mt19937 rng(17);
        for (int32_t width : {7, 24, 25, 33}) {
            const int32_t rows = width + 6, margin = 4;
            const int32_t canvasWidth = width + 2 * margin, canvasRows = rows + 2 * margin;
            const ptrdiff_t pitch = 4 * canvasWidth;
            const std::vector<uint8_t> mask = StrokeMask(width, rows, rng);
            std::vector<uint8_t> rowValid(static_cast<size_t>(rows), 1);
            rowValid[static_cast<size_t>(rows) - 1] = 0;
            // Transparent, opaque and random starting pixels.
            for (int start = 0; start < 3; ++start) {
                std::vector<uint8_t> expected(static_cast<size_t>(pitch) * canvasRows, 0);
                if (start == 1) std::memset(expected.data(), 0xFF, expected.size());
                if (start == 2)
                    for (uint8_t& byte : expected) byte = static_cast<uint8_t>(rng());
                std::vector<uint8_t> got = expected;
                for (int round = 0; round < 2; ++round)
                    for (int pass = 0; pass < 13; ++pass) {
                        const int ink[3] = {pass == 12 ? 250 : 0x20, pass == 12 ? 251 : 0x21,
                                            pass == 12 ? 252 : 0x22};
                        const ptrdiff_t at = (margin + offsets[pass][1]) * pitch +
                                             4 * static_cast<ptrdiff_t>(margin + offsets[pass][0]);
                        cell(got.data() + at, pitch, mask.data(), rowValid.data(), width, rows,
                             static_cast<uint8_t>(ink[0]), static_cast<uint8_t>(ink[1]), static_cast<uint8_t>(ink[2]));
                        for (int32_t r = 0; r < rows; ++r)
                            if (rowValid[static_cast<size_t>(r)])
                                OverlayByFormula(expected.data() + at + r * pitch,
                                                 &mask[static_cast<size_t>(r) * width], width, ink);
                        ASSERT_EQ(expected, got) << form.name << " width " << width << " start " << start
                                                 << " round " << round << " pass " << pass;
                    }
            }
        }
    }
    if (formsRun == 0) GTEST_SKIP() << "no vector form on this processor";
}

}  // namespace
