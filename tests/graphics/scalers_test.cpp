#include "graphics/scalers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/engine_state.h"
#include "graphics/blit_workers.h"
#include "graphics/pixel_primitives.h"
#include "graphics/scaler_rows.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

// The bilinear scalers written out from their description, pixel by pixel.
std::vector<uint32_t> BilinearOracle(const std::vector<uint32_t>& src, int x0, int y0, int x1, int y1,
                                     int srcW, int srcH, int dstW, int dstH, bool staged) {
    const int W = dstW / 100, H = dstH / 100;
    std::vector<uint32_t> out(static_cast<size_t>(W) * H, 0);
    auto axis = [](int from, int to, int dst, int i, int* source, int* weight) {
        const int64_t f0 = ((from % 100) * 256) / 100, span = to - from;
        const int64_t div = dst - 100 == 0 ? 100 : dst - 100;
        const int64_t a = dst < span ? f0 : 0, b = dst < span ? 0 : f0;
        const int64_t pos = span * (256 * int64_t{i} + a) / div + b;
        *source = static_cast<int>(pos >> 8) + from / 100;
        const int low = static_cast<int>(pos & 255);
        const int t = static_cast<int>((low - 128) * 1.25 + 128);
        *weight = t < 0 ? 0 : (t > 255 ? 255 : t);
    };
    int firstRow = 0, endRow = 0, firstCol = 0, endCol = 0, s, w;
    while (firstRow < H && (axis(y0, y1, dstH, firstRow, &s, &w), s < 0)) ++firstRow;
    endRow = firstRow;
    while (endRow < H && (axis(y0, y1, dstH, endRow, &s, &w), s < srcH)) ++endRow;
    while (firstCol < W && (axis(x0, x1, dstW, firstCol, &s, &w), s < 0)) ++firstCol;
    endCol = firstCol;
    while (endCol < W && (axis(x0, x1, dstW, endCol, &s, &w), s < srcW)) ++endCol;
    if (firstCol >= endCol) return out;
    auto at = [&](int x, int y, int c) {
        x = x < srcW ? x : srcW - 1;  // a neighbour past the edge: the edge pixel
        y = y < srcH ? y : srcH - 1;
        return static_cast<int>((src[static_cast<size_t>(y) * srcW + x] >> (8 * c)) & 255);
    };
    for (int j = firstRow; j < endRow; ++j) {
        int r, fy;
        axis(y0, y1, dstH, j, &r, &fy);
        for (int i = firstCol; i < endCol; ++i) {
            int q, fx;
            axis(x0, x1, dstW, i, &q, &fx);
            uint32_t v = 0;
            for (int c = 0; c < 4; ++c) {
                int o;
                if (staged) {
                    const int top = (at(q, r, c) * (256 - fx) + at(q + 1, r, c) * fx) >> 8;
                    const int bottom = (at(q, r + 1, c) * (256 - fx) + at(q + 1, r + 1, c) * fx) >> 8;
                    o = (top * (256 - fy) + bottom * fy) >> 8;
                } else {
                    const int top = at(q, r, c) * (256 - fx) + at(q + 1, r, c) * fx;
                    const int bottom = at(q, r + 1, c) * (256 - fx) + at(q + 1, r + 1, c) * fx;
                    o = ((top * (256 - fy)) >> 16) + ((bottom * fy) >> 16);
                    o = o > 255 ? 255 : o;
                }
                v |= static_cast<uint32_t>(o) << (8 * c);
            }
            out[static_cast<size_t>(j) * W + i] = v;
        }
    }
    return out;
}

// Runs a test body with the workers stopped, with one and with two.
template <class F>
void ForEachWorkerCount(F body) {
    SetBlitInlineLimit(0);  // the small test images go to the threads too
    for (int workers : {0, 1, 2}) {
        if (workers) StartBlitWorkers(workers);
        body(workers);
        StopBlitWorkers();
    }
    SetBlitInlineLimit(16384);
}

TEST(Scalers, ContrastCurve) {
    for (int f = 0; f <= 26; ++f) EXPECT_EQ(BilinearContrast(f), 0) << f;
    EXPECT_EQ(BilinearContrast(27), 1);
    EXPECT_EQ(BilinearContrast(64), 48);
    EXPECT_EQ(BilinearContrast(77), 64);
    EXPECT_EQ(BilinearContrast(128), 128);
    EXPECT_EQ(BilinearContrast(192), 208);
    EXPECT_EQ(BilinearContrast(200), 218);
    EXPECT_EQ(BilinearContrast(229), 254);
    for (int f = 230; f < 256; ++f) EXPECT_EQ(BilinearContrast(f), 255) << f;
}

TEST(Scalers, BilinearWeightsByHand) {
    // A 2x2 source of grey levels 10, 250 / 30, 200. Destination 432 x 228 in 1/100
    // pixel over a span of 100: column 1 sits at 25600 / 332 = 77 (contrast 64),
    // row 1 at 25600 / 128 = 200 (contrast 218). Top 10 x 192 + 250 x 64 = 17920,
    // bottom 30 x 192 + 200 x 64 = 18560; (17920 x 38) >> 16 + (18560 x 218) >> 16 = 71.
    const std::vector<uint32_t> src = {0x0A0A0A0A, 0xFAFAFAFA, 0x1E1E1E1E, 0xC8C8C8C8};
    std::vector<uint32_t> out(4 * 2, 0xDEADBEEF);
    ScaleImageBilinearThreaded(out.data(), src.data(), 0, 0, 100, 100, 2, 2, 432, 228);
    EXPECT_EQ(out[4 + 1], 0x47474747u);
    // Column 0, row 0 has weight 0 both ways: the pixel itself.
    EXPECT_EQ(out[0], 0x0A0A0A0Au);
    ScaleImageBilinear(out.data(), src.data(), 0, 0, 100, 100, 2, 2, 432, 228);
    // Staged: tops 70 and 72, (70 x 38 + 72 x 218) >> 8 = 71.
    EXPECT_EQ(out[4 + 1], 0x47474747u);
}

struct BilinearCase {
    int srcW, srcH, x0, y0, x1, y1, dstW, dstH;
};
constexpr BilinearCase kBilinearCases[] = {
    {37, 23, 0, 0, 3600, 2200, 6100, 4100},     // enlarge, whole image
    {64, 48, 0, 0, 6300, 4700, 2000, 1500},     // reduce, whole image
    {25, 20, 150, 250, 2050, 1575, 1300, 900},  // fine rectangle inside
    {9, 7, -250, -120, 1000, 900, 1700, 1300},  // rectangle starting outside: cleared edges
    {5, 5, 150, 150, 450, 450, 700, 700},       // fractional positions up to the last pixel
    {6, 4, 0, 0, 500, 300, 100, 100},           // one output pixel: divisor 100
    {8, 8, 0, 0, 700, 700, 1700, 100},          // one output row
};

TEST(Scalers, BilinearMatchesItsFormulaForAnyWorkerCount) {
  for (bool avx2 : {true, false}) {
    // Both packed loops: the AVX2 one where the processor has it, and the SSE2 one.
    SetBilinearAvx2Allowed(avx2);
    ForEachWorkerCount([](int workers) {
        for (const BilinearCase& c : kBilinearCases) {
            // Exactly sized source buffers: any read past the image is caught by
            // the address sanitizer.
            const std::vector<uint32_t> src = RandomImage(c.srcW, c.srcH, c.srcW * 31 + c.dstW);
            const size_t n = static_cast<size_t>(c.dstW / 100) * (c.dstH / 100);
            for (bool staged : {false, true}) {
                std::vector<uint32_t> out(n, 0xDEADBEEF);
                if (staged) {
                    ScaleImageBilinear(out.data(), src.data(), c.x0, c.y0, c.x1, c.y1, c.srcW, c.srcH,
                                       c.dstW, c.dstH);
                } else {
                    ScaleImageBilinearThreaded(out.data(), src.data(), c.x0, c.y0, c.x1, c.y1, c.srcW,
                                               c.srcH, c.dstW, c.dstH);
                }
                EXPECT_EQ(out, BilinearOracle(src, c.x0, c.y0, c.x1, c.y1, c.srcW, c.srcH, c.dstW, c.dstH,
                                              staged))
                    << "source " << c.srcW << "x" << c.srcH << " dst " << c.dstW << "x" << c.dstH
                    << " staged " << staged << " workers " << workers;
            }
        }
    });
  }
  SetBilinearAvx2Allowed(true);
}

TEST(Scalers, BilinearOneToOneIsACopy) {
    const std::vector<uint32_t> src = RandomImage(33, 17, 5);
    std::vector<uint32_t> out(33 * 17);
    ScaleImageBilinearThreaded(out.data(), src.data(), 0, 0, 3200, 1600, 33, 17, 3300, 1700);
    EXPECT_EQ(out, src);
    ScaleImageBilinear(out.data(), src.data(), 0, 0, 3200, 1600, 33, 17, 3300, 1700);
    EXPECT_EQ(out, src);
}

TEST(Scalers, NearestMapsAndClearsOutside) {
    // 4 x 2 source doubled: each pixel twice across and down.
    const std::vector<uint32_t> src = {1, 2, 3, 4, 5, 6, 7, 8};
    std::vector<uint32_t> out(8 * 4, 0xDEADBEEF);
    ScaleImageNearestThreaded(out.data(), src.data(), 0, 0, 3, 1, 4, 2, 8, 4);
    const std::vector<uint32_t> doubled = {1, 1, 2, 2, 3, 3, 4, 4, 1, 1, 2, 2, 3, 3, 4, 4,
                                           5, 5, 6, 6, 7, 7, 8, 8, 5, 5, 6, 6, 7, 7, 8, 8};
    EXPECT_EQ(out, doubled);
    // The rectangle -2..3 across and 0..2 down, one to one: two columns left of the
    // source and the row below it are cleared.
    std::vector<uint32_t> shifted(6 * 3, 0xDEADBEEF);
    ScaleImageNearestThreaded(shifted.data(), src.data(), -2, 0, 3, 2, 4, 2, 6, 3);
    const std::vector<uint32_t> expected = {0, 0, 1, 2, 3, 4, 0, 0, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(shifted, expected);
}

TEST(Scalers, NearestIdenticalForAnyWorkerCount) {
    const std::vector<uint32_t> src = RandomImage(45, 31, 9);
    std::vector<uint32_t> first;
    ForEachWorkerCount([&](int workers) {
        std::vector<uint32_t> out(101 * 67, 0xDEADBEEF);
        ScaleImageNearestThreaded(out.data(), src.data(), -3, 2, 47, 33, 45, 31, 101, 67);
        if (first.empty()) {
            first = out;
            // Spot-check the map: column 50 is (50 x step) >> 16 with step
            // 51 x 65536 / 101, row 10 likewise with 32 x 65536 / 67.
            const uint32_t stepX = 51u * 65536u / 101u, stepY = 32u * 65536u / 67u;
            const int col = static_cast<int>((50u * stepX) >> 16) - 3;
            const int row = static_cast<int>((10u * stepY) >> 16) + 2;
            EXPECT_EQ(out[10 * 101 + 50], src[row * 45 + col]);
            EXPECT_EQ(out[10 * 101 + 0], 0u);
        }
        EXPECT_EQ(out, first) << workers;
    });
}

TEST(Scalers, ShrinkAveragesBlocks) {
    // Shrink by 3: nine pixels per channel, truncated. Shrink by 2: the halving
    // primitive, whose level-2 averages round up.
    std::vector<uint32_t> src(9 * 6);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i % 7);
    std::vector<uint32_t> out(3 * 2, 0xDEADBEEF);
    ShrinkImageThreaded(out.data(), src.data(), 0, 0, 8, 5, 9, 6, 3, 2);
    for (int r = 0; r < 2; ++r)
        for (int i = 0; i < 3; ++i) {
            int sum = 0;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 3; ++x) sum += src[(3 * r + y) * 9 + 3 * i + x];
            EXPECT_EQ(out[r * 3 + i], static_cast<uint32_t>(sum / 9)) << r << "," << i;
        }
    const std::vector<uint32_t> two = {0, 0, 0, 1};  // p4 = 1
    uint32_t halved = 0xDEADBEEF;
    ShrinkImageThreaded(&halved, two.data(), 0, 0, 1, 1, 2, 2, 1, 1);
    EXPECT_EQ(halved, PixelPrimitiveLevel() == 2 ? 1u : 0u);
}

TEST(Scalers, ShrinkIdenticalForAnyWorkerCountAndStaysInside) {
    // Blocks that would reach below the source read its last row instead.
    const std::vector<uint32_t> src = RandomImage(40, 21, 3);
    for (int dstW : {20, 13, 40}) {
        std::vector<uint32_t> first;
        const int dstH = 11;
        ForEachWorkerCount([&](int workers) {
            std::vector<uint32_t> out(static_cast<size_t>(dstW) * dstH, 0xDEADBEEF);
            ShrinkImageThreaded(out.data(), src.data(), 0, 0, 39, 20, 40, 21, dstW, dstH);
            if (first.empty()) first = out;
            EXPECT_EQ(out, first) << dstW << " " << workers;
        });
    }
}

TEST(Scalers, NothingValidClearsEverything) {
    const std::vector<uint32_t> src = RandomImage(4, 4, 1);
    std::vector<uint32_t> out(5 * 5, 0xDEADBEEF);
    ScaleImageBilinearThreaded(out.data(), src.data(), 100000, 0, 100300, 300, 4, 4, 500, 500);
    EXPECT_EQ(out, std::vector<uint32_t>(25, 0));
    std::fill(out.begin(), out.end(), 0xDEADBEEF);
    ScaleImageNearestThreaded(out.data(), src.data(), 0, 10, 3, 13, 4, 4, 5, 5);
    EXPECT_EQ(out, std::vector<uint32_t>(25, 0));
}

TEST(Scalers, ReversedRectanglesReadOnlyInsideTheImage) {
    // x1 < x0 makes the nearest step wrap and the bilinear positions run
    // backwards; the rows and columns whose source lies outside are cleared and
    // nothing outside the (exactly sized) source is read.
    const std::vector<uint32_t> src = RandomImage(4, 3, 2);
    auto inSource = [&](uint32_t v) { return v == 0 || std::find(src.begin(), src.end(), v) != src.end(); };
    std::vector<uint32_t> out(7 * 5, 0xDEADBEEF);
    ScaleImageNearestThreaded(out.data(), src.data(), 3, 2, 0, 0, 4, 3, 7, 5);
    for (uint32_t v : out) EXPECT_TRUE(inSource(v));
    std::fill(out.begin(), out.end(), 0xDEADBEEF);
    ScaleImageBilinearThreaded(out.data(), src.data(), 300, 200, 0, 0, 4, 3, 700, 500);
    for (uint32_t v : out) EXPECT_NE(v, 0xDEADBEEFu);
    EXPECT_EQ(out[0], src[2 * 4 + 3]);  // position 0 is the rectangle's start
}

}  // namespace
