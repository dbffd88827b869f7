// The pixel effects against values computed from their formulas, and the
// dispatcher's handling of outputs, second layers and bad requests.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/error_codes.h"
#include "core/random_numbers.h"
#include "graphics/pixel_effects.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

// Packs the four channels into one word with blue in the lowest byte and alpha in the highest, so
// Bgra(1, 2, 3, 4) is 0x04030201; every expected value below is built this way and compared as a
// whole word.
uint32_t Bgra(uint32_t b, uint32_t g, uint32_t r, uint32_t a) { return b | g << 8 | r << 16 | a << 24; }

// One pixel through a cropping worker on a 1 x 1 image.
template <class Worker>
uint32_t OnePixel(uint32_t p, Worker worker) {
    // The fields are width, height, then the inclusive corners x1, y1, x2, y2, so this rectangle
    // is the single pixel of a 1 x 1 image and the worker writes exactly one output word.
    const PixelEffectArea area{1, 1, 0, 0, 0, 0};
    uint32_t out = 0;
    worker(&out, &p, area);
    return out;
}

TEST(PixelEffectValues, PerPixelEffectsGiveTheFormulasValues) {
    struct Case {
        const char* name;
        uint32_t in, expected;
        // The captureless lambdas in the table convert to this plain function pointer, so each
        // case fixes its effect and setting while OnePixel stays one template instantiation.
        void (*run)(uint32_t*, const uint32_t*, const PixelEffectArea&);
    } cases[] = {
        {"sepia white", Bgra(255, 255, 255, 7), Bgra(210, 254, 255, 7),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { ConvertToSepia(o, i, a); }},
        {"sepia black", Bgra(0, 0, 0, 9), Bgra(0, 0, 17, 9),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { ConvertToSepia(o, i, a); }},
        {"balance full on black", Bgra(0, 0, 0, 1), Bgra(253, 253, 253, 1),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustColourBalance(o, i, a, 0xFFFFFF); }},
        {"balance zero red", Bgra(200, 200, 200, 1), Bgra(200, 200, 0, 1),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustColourBalance(o, i, a, 0x008080); }},
        {"brightness up clips", Bgra(10, 200, 255, 3), Bgra(110, 255, 255, 3),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustBrightness(o, i, a, 228); }},
        {"brightness down clips", Bgra(10, 200, 255, 3), Bgra(0, 72, 127, 3),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustBrightness(o, i, a, 0); }},
        {"negative", Bgra(0, 100, 255, 42), Bgra(255, 155, 0, 42),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { InvertColours(o, i, a); }},
        {"saturation 0 is the mean grey", Bgra(10, 20, 90, 5), Bgra(40, 40, 40, 5),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustSaturation(o, i, a, 0); }},
        {"saturation 256 doubles", Bgra(100, 150, 200, 5), Bgra(50, 150, 250, 5),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustSaturation(o, i, a, 256); }},
        // Red would clip first: the factor drops to (15 x 128) / 110 = 17.
        {"saturation 256 stops at the first clip", Bgra(50, 100, 240, 5), Bgra(39, 96, 254, 5),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustSaturation(o, i, a, 256); }},
        {"saturation 64 halves", Bgra(0, 60, 120, 5), Bgra(30, 60, 90, 5),
         [](uint32_t* o, const uint32_t* i, const PixelEffectArea& a) { AdjustSaturation(o, i, a, 64); }},
    };
    // The case name is streamed into the failure message, so a failing row names itself instead of
    // only its index.
    for (const Case& c : cases) EXPECT_EQ(OnePixel(c.in, c.run), c.expected) << c.name;
}

// Each effect here gets the middle of its range, and the result must equal the input word for
// word, alpha included, so any rounding in the neutral path shows up as a mismatch.
TEST(PixelEffectValues, NeutralSettingsLeaveTheImageUnchanged) {
    const auto image = RandomImage(13, 7, 1);
    // The corners 12 and 6 are the last column and row, so the rectangle is the whole 13 x 7 image
    // and the output has the same size as the input.
    const PixelEffectArea area{13, 7, 0, 0, 12, 6};
    std::vector<uint32_t> out(image.size());
    // Brightness is an offset of value minus 128, as the single-pixel cases show: 228 adds 100 (10
    // becomes 110), 0 subtracts 128 (200 becomes 72), so 128 adds nothing.
    AdjustBrightness(out.data(), image.data(), area, 128);
    EXPECT_EQ(out, image);
    // The same output vector is reused: each call covers the whole image, so every word is
    // overwritten and no result of the previous call can leak into this check.
    AdjustColourBalance(out.data(), image.data(), area, 0x808080);
    EXPECT_EQ(out, image);
    AdjustSaturation(out.data(), image.data(), area, 128);
    EXPECT_EQ(out, image);
}

// The four pixels cover the ends of the sum of blue, green and red: 0, 765, 1 and 27; the alpha
// bytes 1 to 4 differ so a lost or swapped alpha is caught.
TEST(PixelEffectValues, ThresholdAtItsEnds) {
    std::vector<uint32_t> image = {Bgra(0, 0, 0, 1), Bgra(255, 255, 255, 2), Bgra(1, 0, 0, 3), Bgra(9, 9, 9, 4)};
    const PixelEffectArea area{2, 2, 0, 0, 1, 1};
    auto zero = image;
    // With threshold 0 no sum falls below 0, so every pixel turns white and keeps its own alpha
    // byte.
    ThresholdMonochrome(zero.data(), area, 0);
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(zero[k], (image[k] & 0xFF000000u) | 0xFFFFFFu);
    auto full = image;
    ThresholdMonochrome(full.data(), area, 256);  // 765 < 768: even white turns black
    for (size_t k = 0; k < 4; ++k) EXPECT_EQ(full[k], image[k] & 0xFF000000u);
    auto part = image;
    // Only pixel (1, 1) lies in this rectangle; its sum 27 equals 3 x 9 and is not below it, so it
    // turns white, which pins the comparison as strict.
    ThresholdMonochrome(part.data(), PixelEffectArea{2, 2, 1, 1, 1, 1}, 9);
    EXPECT_EQ(part[3], Bgra(255, 255, 255, 4));
    EXPECT_EQ(part[0], image[0]);  // outside the rectangle
}

// The window sums written straight from the formula.
std::vector<uint32_t> WindowBlur(const std::vector<uint32_t>& in, const PixelEffectArea& a, int32_t v, bool hasAlpha,
                                 bool horizontal, bool vertical) {
    // A radius below 1 acts as 1, so -5 and 0 give the same three-wide window as 1; the rectangle
    // is copied out first so the passes index from 0.
    const int32_t r = v < 1 ? 1 : v, rw = a.Columns(), rh = a.Rows();
    std::vector<uint32_t> src(static_cast<size_t>(rw) * rh), out(src.size());
    for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = 0; x < rw; ++x) src[y * rw + x] = in[(a.y1 + y) * a.width + a.x1 + x];
    auto pass = [&](bool alongRows) {
        for (int32_t y = 0; y < rh; ++y)
            for (int32_t x = 0; x < rw; ++x) {
                const int32_t i = alongRows ? x : y, n = alongRows ? rw : rh;
                // The window is clipped to the rectangle and the sum divided by the pixels
                // actually in it: at x = 0 with radius 2 in a row of 10, lo = 0 and hi = 2, so
                // three values are averaged, not five.
                const int32_t lo = std::max(i - r, 0), hi = std::min(i + r, n - 1);
                uint32_t p = 0;
                for (int c = 0; c < 4; ++c) {
                    uint32_t sum = 0;
                    for (int32_t k = lo; k <= hi; ++k)
                        sum += (src[alongRows ? y * rw + k : k * rw + x] >> (8 * c)) & 255u;
                    // Integer division truncates, so a window summing to 10 over three pixels
                    // gives 3.
                    p |= (sum / static_cast<uint32_t>(hi - lo + 1)) << (8 * c);
                }
                // Without the alpha flag the alpha byte is not averaged but taken from the pixel's
                // own source word.
                if (!hasAlpha) p = (p & 0xFFFFFFu) | (src[y * rw + x] & 0xFF000000u);
                out[y * rw + x] = p;
            }
        // The second pass reads the first pass's truncated result, so a box blur must equal
        // horizontal then vertical with rounding in between, not one two-dimensional average.
        src = out;
    };
    if (horizontal) pass(true);
    if (vertical) pass(false);
    return src;
}

// The radii include values below 1 and 100000, far beyond any row, where each window becomes the
// whole row or column.
TEST(PixelEffectValues, RunningSumBlursMatchWindowSumsAtEveryRadius) {
    const auto image = RandomImage(37, 23, 2);
    // The second area is a single row (y1 = y2 = 5) and the third a single column (x1 = x2 = 5),
    // so one-pixel-wide windows are covered.
    const PixelEffectArea areas[] = {{37, 23, 0, 0, 36, 22}, {37, 23, 3, 5, 30, 5}, {37, 23, 5, 1, 5, 20},
                                     {37, 23, 7, 2, 33, 21}};
    for (const PixelEffectArea& a : areas)
        for (int32_t v : {-5, 0, 1, 2, 7, 64, 100000})
            for (bool hasAlpha : {false, true}) {
                std::vector<uint32_t> out(static_cast<size_t>(a.Columns()) * a.Rows());
                // The output holds only the rectangle, Columns() x Rows(), not the whole image.
                BlurHorizontal(out.data(), image.data(), a, v, hasAlpha);
                EXPECT_EQ(out, WindowBlur(image, a, v, hasAlpha, true, false)) << "h " << v << " " << a.x1;
                BlurVertical(out.data(), image.data(), a, v, hasAlpha);
                EXPECT_EQ(out, WindowBlur(image, a, v, hasAlpha, false, true)) << "v " << v << " " << a.x1;
                const auto both = WindowBlur(image, a, v, hasAlpha, true, true);
                // The plain box blur and the running-sum box blur must both equal the same
                // two-pass reference for every area, radius and alpha setting.
                BlurBox(out.data(), image.data(), a, v, hasAlpha);
                EXPECT_EQ(out, both) << "box " << v;
                BlurBoxRunningSum(out.data(), image.data(), a, v, hasAlpha);
                EXPECT_EQ(out, both) << "running " << v;
            }
}

// With block size 32 the grid is anchored so one block starts at 50, the centre of 100; the blocks
// before and after are cut short at the image edges.
TEST(PixelEffectValues, MosaicGridIsAnchoredAtTheCentre) {
    // B is the column, G the row: each block's mean shows where it starts and ends.
    std::vector<uint32_t> image(100 * 100);
    for (uint32_t y = 0; y < 100; ++y)
        for (uint32_t x = 0; x < 100; ++x) image[y * 100 + x] = Bgra(x, y, 0, x);
    std::vector<uint32_t> out(image.size());
    // Means are truncated: 0..17 averages 8.5 and gives 8, 82..99 averages 90.5 and gives 90.
    ApplyMosaic(out.data(), image.data(), PixelEffectArea{100, 100, 0, 0, 99, 99}, 32);
    // Blocks 0..17, 18..49, 50..81, 82..99: means 8, 33, 65, 90.
    const uint32_t means[] = {8, 33, 65, 90};
    const int32_t starts[] = {0, 18, 50, 82, 100};
    // Only the first and last pixel of each block are checked in each direction, which is enough
    // to show where every block begins and ends.
    for (int bx = 0; bx < 4; ++bx)
        for (int by = 0; by < 4; ++by)
            for (int32_t x : {starts[bx], starts[bx + 1] - 1})
                for (int32_t y : {starts[by], starts[by + 1] - 1})
                    EXPECT_EQ(out[y * 100 + x], Bgra(means[bx], means[by], 0, static_cast<uint32_t>(x)))
                        << x << "," << y;
}

// The shuffle written from the sweeps in image coordinates.
void ReferenceShuffle(std::vector<uint32_t>* out, const PixelEffectArea& a, int32_t v) {
    const int32_t rw = a.Columns();
    // Maps image coordinates to the cropped output, so the sweeps below can be written with the
    // same x1, y1, x2, y2 the effect receives.
    auto at = [&](int32_t x, int32_t y) -> uint32_t& { return (*out)[(y - a.y1) * rw + (x - a.x1)]; };
    auto block = [&](int32_t x, int32_t y) {
        uint32_t* cells[4] = {&at(x, y), &at(x + 1, y), &at(x, y + 1), &at(x + 1, y + 1)};
        const uint32_t old[4] = {*cells[0], *cells[1], *cells[2], *cells[3]};
        // Each 2 x 2 block draws one random number and takes row number mod 24 of the permutation
        // table; the order of blocks therefore fixes which permutation each block gets.
        const uint8_t* row = kShufflePermutationTable[NextSmallRandom() % 24];
        // Colour moves with the permutation while each cell keeps its own alpha byte.
        for (int k = 0; k < 4; ++k) *cells[k] = (old[row[k]] & 0xFFFFFFu) | (old[k] & 0xFF000000u);
    };
    // There are v / 2 rounds, each shifted by k along both axes; values 0 and 1 give no round at
    // all, and a large v adds rounds whose starting corner already lies past the rectangle.
    for (int32_t k = 0; k < v / 2; ++k) {
        int32_t count = 0;
        // The forward sweep runs left to right, top to bottom, over blocks whose right column x +
        // 1 still lies within x2.
        for (int32_t y = a.y1 + k; y < a.y2; y += 2) {
            count = 0;
            for (int32_t x = a.x1 + k; x < a.x2; x += 2, ++count) block(x, y);
        }
        if (count == 0)
            for (int32_t x = a.x1 + k; x < a.x2; x += 2) ++count;
        // The backward sweep runs bottom to top and right to left, taking per row the number of
        // blocks the forward sweep's last row held.
        for (int32_t y = a.y2 - 1; y >= a.y1 + k; y -= 2)
            for (int32_t b = 0, x = a.x2 - 1 - k; b < count; ++b, x -= 2) block(x, y);
    }
}

TEST(PixelEffectValues, BlockShuffleFollowsTheSweepsAndTheGenerator) {
    const auto image = RandomImage(11, 9, 3);
    for (int32_t v : {0, 1, 2, 7, 40, 1000}) {
        for (const PixelEffectArea& a : {PixelEffectArea{11, 9, 0, 0, 10, 8}, PixelEffectArea{11, 9, 2, 1, 9, 6}}) {
            std::vector<uint32_t> expected(static_cast<size_t>(a.Columns()) * a.Rows()), out(expected.size());
            CopyPixelRect(expected.data(), image.data(), a);
            // Both sides start from the same seed, so they see the same numbers only if they draw
            // them in the same order.
            SeedSmallRandom(77);
            ReferenceShuffle(&expected, a, v);
            const uint32_t seedAfter = gSmallRandomSeed;
            SeedSmallRandom(77);
            ShufflePixelBlocks(out.data(), image.data(), a, v);
            EXPECT_EQ(out, expected) << v;
            // The seed afterwards must match too, which shows the effect draws exactly as many
            // numbers as the reference.
            EXPECT_EQ(gSmallRandomSeed, seedAfter) << v;
        }
    }
    // The generator's own sequence from seed 1.
    SeedSmallRandom(1);
    // Pinning the generator's first two values from seed 1 keeps the shuffle comparison from
    // passing with a generator changed on both sides.
    EXPECT_EQ(NextSmallRandom(), 41);
    EXPECT_EQ(NextSmallRandom(), 18467);
}

// Each pixel of the 5 x 4 fixture holds its own coordinates (0xYX), so every
// expected row below names the input pixels it came from.
TEST(PixelEffectValues, MirrorsReadTheMirroredWholeImage) {
    // Alpha 0xA0 on every pixel lets the check below see that the horizontal mirror keeps the
    // alpha byte.
    std::vector<uint32_t> image(5 * 4);
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 5; ++x) image[y * 5 + x] = 0xA0000000u | (y << 4) | x;
    const struct {
        PixelEffectArea area;
        std::vector<uint32_t> horizontal, vertical;  // without the alpha byte
    } cases[] = {
        // The whole image: the plain mirrors.
        {{5, 4, 0, 0, 4, 3},
         {0x04, 0x03, 0x02, 0x01, 0x00, 0x14, 0x13, 0x12, 0x11, 0x10,
          0x24, 0x23, 0x22, 0x21, 0x20, 0x34, 0x33, 0x32, 0x31, 0x30},
         {0x30, 0x31, 0x32, 0x33, 0x34, 0x20, 0x21, 0x22, 0x23, 0x24,
          0x10, 0x11, 0x12, 0x13, 0x14, 0x00, 0x01, 0x02, 0x03, 0x04}},
        // Off the centre: columns 1..2 take columns 3..2, rows 1..3 take rows 2..0.
        {{5, 4, 1, 1, 2, 3},
         {0x13, 0x12, 0x23, 0x22, 0x33, 0x32},
         {0x21, 0x22, 0x11, 0x12, 0x01, 0x02}},
        // One pixel at the right edge takes the left edge's; the bottom-right
        // corner's vertical mirror is the top row.
        {{5, 4, 4, 3, 4, 3}, {0x30}, {0x04}},
        // The top-left pixel stays for the vertical mirror (row y2 - y = 0).
        {{5, 4, 0, 0, 0, 0}, {0x04}, {0x00}},
    };
    for (const auto& c : cases) {
        const PixelEffectArea& a = c.area;
        std::vector<uint32_t> h(static_cast<size_t>(a.Columns()) * a.Rows()), v(h.size());
        // As the cases show, horizontal reads column width - 1 - x of the whole image while
        // vertical reads row y2 - y, so the two mirrors map a rectangle differently.
        FlipHorizontal(h.data(), image.data(), a);
        FlipVertical(v.data(), image.data(), a);
        for (uint32_t& p : h) {
            // Alpha is checked for the horizontal mirror only, then masked off before the colour
            // comparison.
            EXPECT_EQ(p >> 24, 0xA0u);
            p &= 0xFFFFFFu;
        }
        for (uint32_t& p : v) p &= 0xFFFFFFu;
        EXPECT_EQ(h, c.horizontal) << a.x1 << "," << a.y1 << "-" << a.x2 << "," << a.y2;
        EXPECT_EQ(v, c.vertical) << a.x1 << "," << a.y1 << "-" << a.x2 << "," << a.y2;
    }
}

TEST(PixelEffectValues, WavesShiftRowsAndColumnsByTheSine) {
    const auto image = RandomImage(40, 30, 5);
    const PixelEffectArea a{40, 30, 2, 3, 37, 28};
    std::vector<uint32_t> out(static_cast<size_t>(a.Columns()) * a.Rows()), copy(out.size());
    CopyPixelRect(copy.data(), image.data(), a);
    // With amplitude 0 every shift is 0, so the result must be a plain copy of the rectangle.
    ApplyWaveDistortion(out.data(), image.data(), a, 0, 33, kWaveBoth);
    EXPECT_EQ(out, copy);  // amplitude 0
    // Amplitude 9, phase 50: every product is at least 0.01 from an integer,
    // so the single- or double-precision sine of any C library gives the same
    // truncation (checked here).
    for (int32_t dir : {kWaveHorizontal, kWaveVertical, kWaveBoth}) {
        ApplyWaveDistortion(out.data(), image.data(), a, 9, 50, dir);
        for (int32_t y = a.y1; y <= a.y2; ++y)
            for (int32_t x = a.x1; x <= a.x2; ++x) {
                // The horizontal shift comes from the sine of the row plus the phase, the vertical
                // from the cosine of the column plus the phase, both taken as degrees and scaled
                // by the amplitude.
                const double sx = std::sin((y + 50) * 0.017453292) * 9, sy = std::cos((x + 50) * 0.017453292) * 9;
                ASSERT_GT(std::fabs(sx - std::round(sx)), 0.01);
                ASSERT_GT(std::fabs(sy - std::round(sy)), 0.01);
                // The cast truncates toward zero, so a shift of -3.4 becomes -3, not -4.
                const int32_t dx = dir != kWaveVertical ? static_cast<int32_t>(sx) : 0;
                const int32_t dy = dir != kWaveHorizontal ? static_cast<int32_t>(sy) : 0;
                // Source coordinates are clamped into the rectangle, so pixels shifted past its
                // edge repeat the edge pixel instead of reading outside it.
                const int32_t fx = std::clamp(x + dx, a.x1, a.x2), fy = std::clamp(y + dy, a.y1, a.y2);
                EXPECT_EQ(out[(y - a.y1) * a.Columns() + x - a.x1], image[fy * 40 + fx]) << dir << " " << x << "," << y;
            }
    }
}

TEST(PixelEffectValues, SwirlOfZeroCopiesAndItsCacheFollowsTheSize) {
    const auto image = RandomImage(31, 17, 6);
    const PixelEffectArea a{31, 17, 3, 2, 27, 15}, b{31, 17, 0, 0, 30, 16};
    std::vector<uint32_t> out(static_cast<size_t>(31) * 17), copy(out.size());
    CopyPixelRect(copy.data(), image.data(), a);
    // The output vector is image-sized but only its first Columns() x Rows() words are written and
    // compared.
    SwirlImage(out.data(), image.data(), a, 0);
    EXPECT_TRUE(std::equal(copy.begin(), copy.begin() + a.Columns() * a.Rows(), out.begin()));
    // A swirl after one of another size equals one from a cold cache.
    std::vector<uint32_t> warm(static_cast<size_t>(a.Columns()) * a.Rows()), cold(warm.size());
    std::vector<uint32_t> whole(static_cast<size_t>(31) * 17);
    // The whole-image swirl fills the effect's cache at a different size before the rectangle's
    // swirl runs.
    SwirlImage(whole.data(), image.data(), b, 900);
    SwirlImage(warm.data(), image.data(), a, 900);
    // After the reset the cache is cold, so the warm and cold results can only match if the cache
    // was rebuilt for the new size; the check below then finds the rectangle's centre (12, 7)
    // unmoved at image pixel (15, 9).
    ResetPixelEffectState();
    SwirlImage(cold.data(), image.data(), a, 900);
    EXPECT_EQ(warm, cold);
    // The centre pixel stays where it is.
    EXPECT_EQ(cold[7 * 25 + 12], image[(2 + 7) * 31 + 3 + 12]);
}

// ---------------------------------------------------------------------------
// The dispatcher on layers.

class PixelEffectLayerTest : public LayerTreeTest {
protected:
    void SetUp() override {
        LayerTreeTest::SetUp();
        // Each test's layers sit in the 64 x 64 folder W0 under the root.
        Folder("W0", 64, 64);
    }
};

TEST_F(PixelEffectLayerTest, CroppingEffectsReplaceTheTargetOrFillTheSecondLayer) {
    TreeNode* target = Leaf("W0/a", 20, 10, Bgra(10, 20, 30, 40));
    Img(target).hasAlpha = 1;
    SetPixel(Img(target), 5, 3, Bgra(1, 2, 3, 4));
    // A cropping effect with no second layer replaces the target by the rectangle 5..9 x 3..7, so
    // the pixel set at (5, 3) lands at (0, 0), inverted to 254, 253, 252 with alpha 4 kept.
    ASSERT_EQ(ApplyPixelEffect(kEffectNegative, target, nullptr, 5, 3, 9, 7, 0, 0, 0, 0), 0);
    EXPECT_EQ(Img(target).width, 5);
    EXPECT_EQ(Img(target).height, 5);
    EXPECT_EQ(PixelOf(Img(target), 0, 0), Bgra(254, 253, 252, 4));

    TreeNode* source = Leaf("W0/b", 20, 10, Bgra(10, 20, 30, 40));
    TreeNode* second = Leaf("W0/c", 3, 3, 0);
    Img(source).hasAlpha = 1;
    // With a second layer the source stays as it was, and the second layer is resized to the 10 x
    // 5 rectangle and takes the source's alpha flag.
    ASSERT_EQ(ApplyPixelEffect(kEffectSepia, source, second, 0, 0, 9, 4, 0, 0, 1, 0), 0);
    EXPECT_EQ(Img(source).width, 20);
    EXPECT_EQ(PixelOf(Img(source), 0, 0), Bgra(10, 20, 30, 40));
    EXPECT_EQ(Img(second).width, 10);
    EXPECT_EQ(Img(second).height, 5);
    EXPECT_EQ(Img(second).hasAlpha, 1);
}

TEST_F(PixelEffectLayerTest, CopyWithPropertiesTakesTheTargetsDisplay) {
    TreeNode* target = Leaf("W0/a", 8, 8, Bgra(1, 2, 3, 4));
    LayerImage& t = Img(target);
    t.x = 11; t.y = -7; t.opacity = 99; t.maskProgress = 12; t.maskVagueness = 34; t.hasAlpha = 1;
    t.blendMode = 5; t.visible = 0;
    std::strcpy(t.maskLayerPath, "W0/mask");
    TreeNode* second = Leaf("W0/b", 2, 2, 0);
    // The second layer gets the 4 x 5 rectangle plus every display property of the target:
    // position, opacity, mask settings and path, blend mode, visibility and alpha flag.
    ASSERT_EQ(ApplyPixelEffect(kEffectCopyWithProperties, target, second, 2, 2, 5, 6, 0, 0, 1, 0), 0);
    const LayerImage& s = Img(second);
    EXPECT_EQ(s.width, 4);
    EXPECT_EQ(s.height, 5);
    EXPECT_EQ(s.x, 11);
    EXPECT_EQ(s.y, -7);
    EXPECT_EQ(s.opacity, 99);
    EXPECT_EQ(s.maskProgress, 12);
    EXPECT_EQ(s.maskVagueness, 34);
    EXPECT_EQ(s.blendMode, 5);
    EXPECT_EQ(s.visible, 0);
    EXPECT_EQ(s.hasAlpha, 1);
    EXPECT_STREQ(s.maskLayerPath, "W0/mask");
}

TEST_F(PixelEffectLayerTest, InPlaceEffectsKeepTheSizeAndSetTheAlphaFlag) {
    TreeNode* target = Leaf("W0/a", 6, 4, Bgra(10, 20, 30, 255));
    uint8_t* const pixels = Img(target).pixels;
    ASSERT_EQ(ApplyPixelEffect(kEffectFillOrAlpha, target, nullptr, 0, 0, 5, 3, 255, 0, 0, kFillAlpha), 0);
    // Comparing the pixel pointer shows the in-place effect reused the buffer rather than
    // allocating a new one.
    EXPECT_EQ(Img(target).pixels, pixels);  // worked where it stands
    EXPECT_EQ(Img(target).hasAlpha, 0);
    ASSERT_EQ(ApplyPixelEffect(kEffectFillOrAlpha, target, nullptr, 1, 1, 2, 2, 255, 0, 0, kFillAlpha), 0);
    // The flag follows the rectangle, not the values: every alpha byte is already 255 here, yet
    // filling only part of the image sets it.
    EXPECT_EQ(Img(target).hasAlpha, 1);  // part of the image
    ASSERT_EQ(ApplyPixelEffect(kEffectFillOrAlpha, target, nullptr, 0, 0, 5, 3, static_cast<int32_t>(0xFF123456u), 0,
                               0, kFillPixel), 0);
    EXPECT_EQ(Img(target).hasAlpha, 0);
    EXPECT_EQ(PixelOf(Img(target), 5, 3), 0xFF123456u);
    ASSERT_EQ(ApplyPixelEffect(kEffectFillOrAlpha, target, nullptr, 1, 0, 1, 0, 0x00ABCDEF, 0, 0, kFillColour), 0);
    // The colour's zero alpha byte does not reach the result; pixel (1, 0) ends as 0xFFABCDEF.
    EXPECT_EQ(PixelOf(Img(target), 1, 0), 0xFFABCDEFu);

    // With a second layer: a full-size copy changed, the target untouched.
    TreeNode* second = Leaf("W0/b", 1, 1, 0);
    // An in-place effect with a second layer gives it a full-size copy of the target with only the
    // rectangle changed: (0, 0) turns white under threshold 0, (5, 3) keeps the filled value.
    ASSERT_EQ(ApplyPixelEffect(kEffectThreshold, target, second, 0, 0, 2, 1, 0, 0, 1, 0), 0);
    EXPECT_EQ(Img(second).width, 6);
    EXPECT_EQ(Img(second).height, 4);
    EXPECT_EQ(PixelOf(Img(second), 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(PixelOf(Img(second), 5, 3), 0xFF123456u);
    EXPECT_EQ(PixelOf(Img(target), 0, 0), 0xFF123456u);
}

TEST_F(PixelEffectLayerTest, BadRequestsReportAndChangeNothing) {
    TreeNode* target = Leaf("W0/a", 6, 4, Bgra(1, 2, 3, 4));
    struct Case {
        int32_t code, x1, y1, x2, y2;
    } cases[] = {
        {kEffectNegative, -1, 0, 3, 3}, {kEffectNegative, 0, 0, 6, 3},     {kEffectNegative, 4, 0, 3, 3},
        {kEffectBoxBlur, 0, 2, 5, 1},   {kEffectThreshold, 0, 0, 5, 100000}, {99, 0, 0, 1, 1},
        {kEffectSepia, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        // A fresh recorder per case requires each bad request to report exactly one error of its
        // own.
        ReportRecorder recorder;
        EXPECT_EQ(ApplyPixelEffect(c.code, target, nullptr, c.x1, c.y1, c.x2, c.y2, 0, 0, 0, 0), -1);
        EXPECT_EQ(recorder.Codes(), std::vector<int>{kErrorEffectBadRequest}) << c.code;
        EXPECT_EQ(Img(target).width, 6);
        EXPECT_EQ(PixelOf(Img(target), 5, 3), Bgra(1, 2, 3, 4));
    }
    // A target without pixels is no error.
    TreeNode* empty = CreateTreeNode(gLayerTreeRoot, "W0/e", kNodeLeaf, 1);
    AttachNewLayerImage(empty);
    // A node whose image has no pixels returns 0 even for a one-pixel rectangle.
    EXPECT_EQ(ApplyPixelEffect(kEffectNegative, empty, nullptr, 0, 0, 0, 0, 0, 0, 0, 0), 0);
}

}  // namespace
