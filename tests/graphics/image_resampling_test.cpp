// Resampling and rotation: the fast bicubic against the tap-by-tap version,
// the supersampling means and the rotation mapping from their formulas, and
// the buffer and flag rules of the layer routines.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/error_codes.h"
#include "graphics/image_resampling.h"
#include "graphics/image_rotation.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

TEST(Resampling, FastBicubicGivesTheReferenceBytes) {
    struct Case {
        int32_t w, h, x1, y1, x2, y2, ow, oh;
    } cases[] = {
        {37, 29, 0, 0, 36, 28, 61, 47},      // enlarge
        {37, 29, 0, 0, 36, 28, 13, 9},       // reduce
        {37, 29, 3, 5, 30, 20, 41, 33},      // inner area
        {37, 29, -6, -4, 44, 31, 50, 40},    // area past every edge
        {16, 16, 15, 15, 15, 15, 3, 3},      // one pixel
        {33, 21, 30, 2, 2, 18, 17, 11},      // reversed columns
    };
    for (const Case& c : cases) {
        const auto image = RandomImage(c.w, c.h, static_cast<uint32_t>(c.w * 100 + c.ow));
        std::vector<uint32_t> fast(static_cast<size_t>(c.ow) * c.oh, 1), reference(fast.size(), 2);
        ResampleBicubic(fast.data(), image.data(), c.x1, c.y1, c.x2, c.y2, c.w, c.h, c.ow, c.oh);
        ResampleBicubicReference(reference.data(), image.data(), c.x1, c.y1, c.x2, c.y2, c.w, c.h, c.ow, c.oh);
        EXPECT_EQ(fast, reference) << c.w << "x" << c.h << " -> " << c.ow << "x" << c.oh << " at " << c.x1;
    }
}

TEST(Resampling, AreaLeftOfTheImageGivesClearedColumns) {
    const auto image = RandomImage(20, 10, 9);
    for (int32_t method : {kResampleBicubic, kResampleSinc}) {
        std::vector<uint32_t> out(30 * 10, 0xDEADBEEF);
        // 30 columns from x = -10: the first 10 have their source left of the image.
        RunResampleMethod(method, out.data(), image.data(), -1000, 0, 1900, 900, 20, 10, 30, 10);
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(out[y * 30 + x], 0u) << method;
            EXPECT_NE(out[y * 30 + 10], 0xDEADBEEFu);
        }
    }
}

TEST(Resampling, SincAtWholePixelPositionsTakesTheCentreTap) {
    // At fraction 0 the other taps lie at whole distances, where sin(pi n) is
    // within 1e-9 of 0 in any C library: their weights truncate to 0.
    EXPECT_EQ(ComputeSinc(0), 1.0);
    EXPECT_NE(ComputeLanczosWeight(2.5), 0.0);  // the support test truncates
    EXPECT_EQ(ComputeLanczosWeight(3.0), 0.0);
    const auto image = RandomImage(8, 8, 10);
    std::vector<uint32_t> out(16);
    RunResampleMethod(kResampleSinc, out.data(), image.data(), 0, 0, 700, 700, 8, 8, 4, 4);
    for (int32_t j = 0; j < 4; ++j)
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(out[j * 4 + i], image[(2 * j) * 8 + 2 * i]);
}

uint32_t MeanOf(std::initializer_list<uint32_t> pixels, int shift) {
    uint32_t r = 0;
    for (int c = 0; c < 4; ++c) {
        uint32_t sum = 0;
        for (uint32_t p : pixels) sum += (p >> (8 * c)) & 255u;
        r |= (sum >> shift) << (8 * c);
    }
    return r;
}

TEST(Resampling, PointSupersamplingAveragesItsSamplesAndOnlyReduces) {
    const auto image = RandomImage(640, 480, 11);
    std::vector<uint32_t> out(320 * 240);
    RunResampleMethod(kResamplePoint2x4, out.data(), image.data(), 0, 0, 63900, 47900, 640, 480, 320, 240);
    // Columns cx(4i) = 2i, cx(4i + 2) = 2i + 1; rows 2j, 2j, 2j + 1, 2j + 1.
    auto at = [&](int32_t x, int32_t y) { return image[y * 640 + x]; };
    for (auto [i, j] : {std::pair{0, 0}, {17, 33}, {319, 238}}) {
        const uint32_t a = at(2 * i, 2 * j), b = at(2 * i + 1, 2 * j), c = at(2 * i, 2 * j + 1), d = at(2 * i + 1, 2 * j + 1);
        EXPECT_EQ(out[j * 320 + i], MeanOf({a, b, a, b, c, d, c, d}, 3));
    }
    EXPECT_EQ(out[239 * 320 + 5], MeanOf({at(10, 478), at(11, 478)}, 1));  // the last row: one row only

    // 2 x 2: rounded pair averages when the SSE routines are permitted.
    const uint32_t tiny[4] = {0, 1, 0, 0};
    uint32_t one = 0;
    InitPixelPrimitives(true, true);
    RunResampleMethod(kResamplePoint2x2, &one, tiny, 0, 0, 100, 100, 2, 2, 1, 1);
    EXPECT_EQ(one, 0u);  // the single output row is the last: (0 + 1) >> 1
    const uint32_t block[9] = {0, 1, 0, 0, 0, 0, 0, 0, 0};
    uint32_t two[1] = {};
    RunResampleMethod(kResamplePoint2x2, two, block, 0, 0, 100, 100, 3, 3, 1, 1);
    EXPECT_EQ(two[0], 0u);  // last row again

    std::vector<uint32_t> big(1280 * 960, 0x12345678);
    for (int32_t method : {kResampleLinearSuper, kResamplePoint2x4, kResamplePoint2x2}) {
        RunResampleMethod(method, big.data(), image.data(), 0, 0, 63900, 47900, 640, 480, 1280, 960);
        EXPECT_EQ(big[0], 0x12345678u) << method;
        EXPECT_EQ(big[1280 * 960 - 1], 0x12345678u) << method;
    }
}

TEST(Resampling, PointSupersampling2x2RoundsBySetting) {
    // A 4 x 4 image to 1 x 2: output row 0 from rows 0 and 1, columns 0 and 2.
    std::vector<uint32_t> image(16, 0);
    image[2] = 1;           // p01
    image[4 + 0] = 0;       // p10
    image[4 + 2] = 0;       // p11
    uint32_t out[2] = {};
    InitPixelPrimitives(true, true);
    RunResampleMethod(kResamplePoint2x2, out, image.data(), 0, 0, 300, 300, 4, 4, 1, 2);
    EXPECT_EQ(out[0], 1u);  // avg(avg(avg(0, 1), 0), 0) = 1
    InitPixelPrimitives(false, false);
    RunResampleMethod(kResamplePoint2x2, out, image.data(), 0, 0, 300, 300, 4, 4, 1, 2);
    EXPECT_EQ(out[0], 0u);  // (0 + 1 + 0 + 0) >> 2
    InitPixelPrimitives(true, true);
}

TEST(Rotation, QuarterAndHalfTurnsFollowTheMapping) {
    const int32_t w = 64, h = 48;
    const auto image = RandomImage(w, h, 12);
    std::vector<uint32_t> out(w * h), other(w * h);
    for (int32_t angle : {0, 360, -720}) {
        RotateBlitClearOutside(out.data(), image.data(), w, h, angle);
        EXPECT_EQ(out, image) << angle;
    }
    RotateBlitClearOutside(out.data(), image.data(), w, h, 180);
    for (int32_t k = 0; k < w * h; ++k) ASSERT_EQ(out[k], image[w * h - 1 - k]);
    // 90 degrees: Kc = 0, Ks = 65536, so out(x, y) = in(cx + cy - y, x - cx + cy).
    RotateBlitClearOutside(out.data(), image.data(), w, h, 90);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t sx = 32 + 24 - y, sy = x - 32 + 24;
            const bool inside = sy >= 0 && sy < h;
            EXPECT_EQ(out[y * w + x], inside ? image[sy * w + sx] : 0u) << x << "," << y;
        }
    RotateBlitClearOutside(other.data(), image.data(), w, h, -90);
    RotateBlitClearOutside(out.data(), image.data(), w, h, 270);
    EXPECT_EQ(other, out);
    RotateBlitClearOutside(other.data(), image.data(), w, h, INT32_MIN);  // -2147483648 mod 360 = -128, so 232
    RotateBlitClearOutside(out.data(), image.data(), w, h, 232);
    EXPECT_EQ(other, out);

    // Mode 12 keeps what lies outside, except the side bands of a quarter turn.
    std::vector<uint32_t> kept(w * h, 0xAAAAAAAA);
    RotateBlitKeepOutside(kept.data(), image.data(), w, h, 45);
    EXPECT_EQ(kept[0], 0xAAAAAAAAu);
    std::fill(kept.begin(), kept.end(), 0xAAAAAAAA);
    RotateBlitKeepOutside(kept.data(), image.data(), w, h, 90);
    for (int32_t y = 0; y < h; ++y) {
        EXPECT_EQ(kept[y * w + 7], 0u);
        EXPECT_EQ(kept[y * w + 56], 0u);
    }
}

class ResampleLayerTest : public LayerTreeTest {
protected:
    void SetUp() override {
        LayerTreeTest::SetUp();
        Folder("W0", 64, 64);
    }
};

TEST_F(ResampleLayerTest, RotationOfAWideImageKeepsItsSizeAndSetsTheFlag) {
    TreeNode* target = Leaf("W0/a", 640, 480, 0xFF336699);
    ASSERT_EQ(RotateLayerFromSource(target, nullptr, 0, 0, 0, 0, 90, 0, kRotateClearOutside), 0);
    EXPECT_EQ(Img(target).width, 640);
    EXPECT_EQ(Img(target).height, 480);
    for (int32_t y : {0, 240, 479}) {
        EXPECT_EQ(PixelOf(Img(target), 79, y), 0u);
        EXPECT_EQ(PixelOf(Img(target), 80, y), 0xFF336699u);
        EXPECT_EQ(PixelOf(Img(target), 559, y), 0xFF336699u);
        EXPECT_EQ(PixelOf(Img(target), 560, y), 0u);
    }
    EXPECT_EQ(Img(target).hasAlpha, 1);

    // Into a second layer of the turned size: a new buffer of the target's size.
    TreeNode* source = Leaf("W0/b", 20, 10, 0xFF000001);
    TreeNode* second = Leaf("W0/c", 10, 20, 0);
    ASSERT_EQ(RotateLayerFromSource(source, second, 0, 0, 0, 0, 180, 1, kRotateKeepOutside), 0);
    EXPECT_EQ(Img(second).width, 20);
    EXPECT_EQ(Img(second).height, 10);
    EXPECT_EQ(PixelOf(Img(second), 19, 9), 0xFF000001u);
    EXPECT_EQ(Img(second).hasAlpha, Img(source).hasAlpha);
    // Same size: written into the second layer's own buffer.
    uint8_t* const buffer = Img(second).pixels;
    ASSERT_EQ(RotateLayerFromSource(source, second, 0, 0, 0, 0, 45, 1, kRotateClearOutside), 0);
    EXPECT_EQ(Img(second).pixels, buffer);
    EXPECT_EQ(Img(second).hasAlpha, 1);
}

TEST_F(ResampleLayerTest, ResizeReusesOrReplacesTheOutputBuffer) {
    TreeNode* target = Leaf("W0/a", 40, 30, 0xFF808080);
    Img(target).hasAlpha = 1;
    TreeNode* second = Leaf("W0/b", 30, 20, 0);
    Img(second).resampleFlag = 1;
    uint8_t* const buffer = Img(second).pixels;
    ASSERT_EQ(ResizeLayerFromSource(target, second, 0, 0, 3900, 2900, 2000, 1500, 1, kResampleBicubic), 0);
    EXPECT_EQ(Img(second).pixels, buffer);  // larger on both sides: kept, smaller size reported
    EXPECT_EQ(Img(second).width, 20);
    EXPECT_EQ(Img(second).height, 15);
    EXPECT_EQ(Img(second).hasAlpha, 0);     // reused buffers keep their own flag
    EXPECT_EQ(PixelOf(Img(second), 10, 7), 0xFF808080u);
    ASSERT_EQ(ResizeLayerFromSource(target, second, 0, 0, 3900, 2900, 2000, 1500, 1, kResampleSinc), 0);
    EXPECT_EQ(Img(second).pixels, buffer);  // the same size
    ASSERT_EQ(ResizeLayerFromSource(target, second, 0, 0, 3900, 2900, 8000, 6000, 1, kResampleNearest), 0);
    EXPECT_EQ(Img(second).width, 80);
    EXPECT_EQ(Img(second).hasAlpha, 1);     // a new buffer takes the target's flag
    EXPECT_EQ(PixelOf(Img(second), 79, 59), 0xFF808080u);

    // Without a second layer the target itself is replaced.
    ASSERT_EQ(ResizeLayerFromSource(target, nullptr, 0, 0, 3900, 2900, 1000, 1000, 0, kResampleBoxShrink), 0);
    EXPECT_EQ(Img(target).width, 10);
    EXPECT_EQ(Img(target).height, 10);
    EXPECT_EQ(PixelOf(Img(target), 9, 9), 0xFF808080u);
}

// The box shrink of a picture 5000 wide to one pixel sums a block of 5000 x
// 5000 bytes a channel (rows past the picture read its last one), more than
// 32 bits hold: the mean of 200s is 200.
TEST_F(ResampleLayerTest, BoxShrinkOfAWidePictureToOnePixel) {
    TreeNode* target = Leaf("W0/a", 5000, 1, 0xC8C8C8C8);
    ASSERT_EQ(ResizeLayerFromSource(target, nullptr, 0, 0, 499900, 0, 100, 100, 0, kResampleBoxShrink), 0);
    EXPECT_EQ(Img(target).width, 1);
    EXPECT_EQ(PixelOf(Img(target), 0, 0), 0xC8C8C8C8u);
}

TEST_F(ResampleLayerTest, BadSizesReportAndKeepTheImage) {
    TreeNode* target = Leaf("W0/a", 8, 8, 0xFF010203);
    struct Case {
        int32_t fw, fh;
        size_t boxes;
    } cases[] = {{50, 800, 0}, {800, 0, 0}, {-100, 800, 0}, {819300, 800, 1}, {800, 819300, 1}};
    for (const Case& c : cases) {
        ReportRecorder recorder;
        EXPECT_EQ(ResizeLayerFromSource(target, nullptr, 0, 0, 700, 700, c.fw, c.fh, 0, kResampleBicubic), -1);
        EXPECT_EQ(recorder.Codes(), std::vector<int>{kErrorOutOfMemory});
        EXPECT_EQ(ReportRecorder::Boxes().size(), c.boxes);
        EXPECT_EQ(Img(target).width, 8);
        EXPECT_EQ(PixelOf(Img(target), 7, 7), 0xFF010203u);
    }
    // Unknown methods and modes change nothing.
    EXPECT_EQ(ResizeLayerFromSource(target, nullptr, 0, 0, 700, 700, 400, 400, 0, 32), 0);
    EXPECT_EQ(RotateLayerFromSource(target, nullptr, 0, 0, 0, 0, 90, 0, 13), 0);
    EXPECT_EQ(Img(target).width, 8);
    EXPECT_EQ(PixelOf(Img(target), 0, 0), 0xFF010203u);
}

}  // namespace
