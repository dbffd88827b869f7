// Trim and canvas resize on small layers, and the texture-path calls that a
// run reaches without a texture device.
#include <gtest/gtest.h>

#include <climits>

#include "core/config_files.h"
#include "graphics/canvas_trim.h"
#include "graphics/texture_path.h"
#include "tests/graphics/layer_test_support.h"

namespace {

using CanvasTrim = LayerTreeTest;

// "リサイズ後のサイズが不正です。"
const std::string kInvalidSizeBox =
    "\x83\x8a\x83\x54\x83\x43\x83\x59\x8c\xe3\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x95\x73\x90"
    "\xb3\x82\xc5\x82\xb7\x81\x42";

// Each case starts from a 100 x 100 layer whose pixels all have alpha 0 except a 10 x 10 block at
// columns 10..19, rows 30..39 with alpha 1, which the trim keeps; sides picks the borders cut.
// With 15 all four go (10 x 10 from (10, 30)), with kTrimLeft the 10 columns on the left (90
// wide), with kTrimRight the 80 on the right (20 wide).
TEST_F(CanvasTrim, TrimBySideMask) {
    const struct {
        int32_t sides;
        int32_t width, height;
        int32_t left, top;  // where the result's (0, 0) came from
    } cases[] = {
        {15, 10, 10, 10, 30}, {0, 100, 100, 0, 0}, {kTrimLeft, 90, 100, 10, 0},
        {kTrimRight, 20, 100, 0, 0}, {kTrimTop | kTrimBottom, 100, 10, 0, 30},
    };
    for (const auto& c : cases) {
        TreeNode* node = Leaf("t", 100, 100, 0x00FFFFFF);
        for (int y = 30; y < 40; ++y)
            for (int x = 10; x < 20; ++x) SetPixel(Img(node), x, y, 0x01000000u | (y << 8) | x);
        Img(node).hasAlpha = 1;
        ASSERT_EQ(TrimTransparentBorders(node, nullptr, 0, c.sides), 0);
        EXPECT_EQ(Img(node).width, c.width) << c.sides;
        EXPECT_EQ(Img(node).height, c.height) << c.sides;
        // The block's corner (10, 30) must land at (10 - left, 30 - top), for example at (0, 30)
        // after kTrimLeft.
        const int32_t x = 10 - c.left, y = 30 - c.top;
        EXPECT_EQ(PixelOf(Img(node), x, y), 0x01000000u | (30 << 8) | 10) << c.sides;
        EXPECT_EQ(Img(node).hasAlpha, 1);
        DestroyLayer(node);
    }
}

TEST_F(CanvasTrim, TrimWithoutOpaquePixelsKeepsTheSizeAndCanFillASecondLayer) {
    TreeNode* clear = Leaf("clear", 7, 5, 0x00123456);
    // A layer with no pixel of nonzero alpha keeps its 7 x 5 size rather than shrinking to
    // nothing.
    ASSERT_EQ(TrimTransparentBorders(clear, nullptr, 0, 15), 0);
    EXPECT_EQ(Img(clear).width, 7);
    EXPECT_EQ(Img(clear).height, 5);

    TreeNode* source = Leaf("s", 4, 4, 0);
    SetPixel(Img(source), 1, 2, 0xFF0000FF);
    TreeNode* second = Leaf("o", 1, 1, 0x77777777);
    uint8_t* kept = Img(second).pixels;
    // With a second layer and flag 1 the result goes into that layer: the one opaque pixel at (1,
    // 2) becomes its whole 1 x 1 image, and the source stays 4 x 4.
    ASSERT_EQ(TrimTransparentBorders(source, second, 1, 15), 0);
    EXPECT_EQ(Img(second).pixels, kept);  // exactly 1 x 1: the buffer is reused
    EXPECT_EQ(PixelOf(Img(second), 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Img(source).width, 4);
}

TEST_F(CanvasTrim, CanvasGrowsWithTheFillAndShrinksToTheMiddle) {
    TreeNode* node = Leaf("c", 100, 100, 0xFF102030);
    // Margins are left, right, top, bottom: 10 on each side grows 100 to 120, with the old image
    // at (10, 10)..(109, 109) and kCanvasFillPixel along every border.
    ASSERT_EQ(ResizeLayerCanvas(node, nullptr, 0, 10, 10, 10, 10), 0);
    ASSERT_EQ(Img(node).width, 120);
    ASSERT_EQ(Img(node).height, 120);
    EXPECT_EQ(Img(node).hasAlpha, 1);
    for (int i = 0; i < 120; ++i) {
        EXPECT_EQ(PixelOf(Img(node), i, 0), kCanvasFillPixel);
        EXPECT_EQ(PixelOf(Img(node), 119, i), kCanvasFillPixel);
    }
    EXPECT_EQ(PixelOf(Img(node), 10, 10), 0xFF102030u);
    EXPECT_EQ(PixelOf(Img(node), 109, 109), 0xFF102030u);

    TreeNode* cut = Leaf("cut", 100, 100, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) SetPixel(Img(cut), x, y, (y << 8) | x);
    // Negative margins cut, 100 - 10 - 10 = 80, and the encoded coordinates show (0, 0) came from
    // (10, 10) and (79, 79) from (89, 89).
    ASSERT_EQ(ResizeLayerCanvas(cut, nullptr, 0, -10, -10, -10, -10), 0);
    EXPECT_EQ(Img(cut).width, 80);
    EXPECT_EQ(Img(cut).hasAlpha, 0);
    EXPECT_EQ(PixelOf(Img(cut), 0, 0), (10u << 8) | 10);
    EXPECT_EQ(PixelOf(Img(cut), 79, 79), (89u << 8) | 89);

    // Mixed margins: the image moves left and gains rows below.
    TreeNode* mixed = Leaf("m", 4, 2, 0xFF000001);
    // Left -3 and bottom 1 give 4 - 3 = 1 column and 2 + 1 = 3 rows; the old rows stay at 0 and 1,
    // the new row 2 takes the fill.
    ASSERT_EQ(ResizeLayerCanvas(mixed, nullptr, 0, -3, 0, 0, 1), 0);
    EXPECT_EQ(Img(mixed).width, 1);
    EXPECT_EQ(Img(mixed).height, 3);
    EXPECT_EQ(PixelOf(Img(mixed), 0, 1), 0xFF000001u);
    EXPECT_EQ(PixelOf(Img(mixed), 0, 2), kCanvasFillPixel);
}

// Margins leaving no width or height, the INT_MIN pair included, fail with only the box and no
// code; margins making the canvas very large (8093 on the right gives 8193 columns) report 100010.
// Either way the layer keeps its buffer and 100 x 100 size.
TEST_F(CanvasTrim, BadCanvasSizesChangeNothing) {
    const struct {
        int32_t left, right, top, bottom;
        int error;  // 0: only the box "リサイズ後のサイズが不正です。"
    } cases[] = {
        {-50, -50, 0, 0, 0}, {0, 0, -100, 0, 0}, {INT_MIN, INT_MIN, 0, 0, 0},
        {INT_MAX, INT_MAX, 0, 0, 100010}, {0, 0, 0, 8100, 100010}, {0, 8093, 0, 0, 100010},
    };
    for (const auto& c : cases) {
        TreeNode* node = Leaf("bad", 100, 100, 0xFF102030);
        uint8_t* before = Img(node).pixels;
        ReportRecorder recorder;
        EXPECT_EQ(ResizeLayerCanvas(node, nullptr, 0, c.left, c.right, c.top, c.bottom), -1);
        const std::vector<int> codes = recorder.Codes();
        if (c.error) {
            EXPECT_EQ(codes, std::vector<int>{c.error});
        } else {
            EXPECT_TRUE(codes.empty());
            ASSERT_EQ(ReportRecorder::Boxes().size(), 1u);
            EXPECT_EQ(ReportRecorder::Boxes()[0], kInvalidSizeBox);
        }
        EXPECT_EQ(Img(node).pixels, before);
        EXPECT_EQ(Img(node).width, 100);
        EXPECT_EQ(Img(node).height, 100);
        DestroyLayer(node);
        // Cleared after each case so that none starts with a quit request pending.
        gQuitRequested = 0;
    }
}

TEST_F(CanvasTrim, CanvasIntoASecondLayerLeavesTheTarget) {
    TreeNode* target = Leaf("t", 2, 2, 0xFF000000);
    TreeNode* second = Leaf("s", 9, 9, 0x12345678);
    // The grown canvas goes into the second layer: a left margin of 1 gives 3 x 2 with the fill in
    // column 0 and the target shifted one right, while the target stays 2 x 2.
    ASSERT_EQ(ResizeLayerCanvas(target, second, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(Img(second).width, 3);
    EXPECT_EQ(Img(second).height, 2);
    EXPECT_EQ(PixelOf(Img(second), 0, 0), kCanvasFillPixel);
    EXPECT_EQ(PixelOf(Img(second), 2, 1), 0xFF000000u);
    EXPECT_EQ(Img(target).width, 2);
}

// Raising turns fields 0, 1 and 2 into method 2 and keeps 3; method 2 maps to texture drawing 0,
// filter mode 1 and smoothing on, method 3 to all zeros.
TEST(TexturePath, DrawingMethodsMapOntoTheCpuFilters) {
    const struct {
        uint32_t field;
        uint32_t raised;
        DrawingMethodMapping mapping;
    } cases[] = {
        {0, 2, {0, 1, 1}}, {1, 2, {0, 1, 1}}, {2, 2, {0, 1, 1}}, {3, 3, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        const uint32_t method = RaiseDrawingMethod(c.field);
        EXPECT_EQ(method, c.raised);
        DrawingMethodMapping m{};
        ASSERT_TRUE(MapDrawingMethod(method, &m));
        EXPECT_EQ(m.textureDrawing, c.mapping.textureDrawing);
        EXPECT_EQ(m.presentFilterMode, c.mapping.presentFilterMode);
        EXPECT_EQ(m.smoothing, c.mapping.smoothing);
    }
    DrawingMethodMapping m{};
    ASSERT_TRUE(MapDrawingMethod(1, &m));  // the row itself, were it ever reached
    EXPECT_EQ(m.presentFilterMode, 2);
    EXPECT_FALSE(MapDrawingMethod(4, &m));
}

// The answer follows the exclusive-full-screen setting: 0 gives 0, 1 gives -1 for either argument;
// releasing answers 1 each time.
TEST(TexturePath, ExclusiveDisplayModeAnswersWithoutAnObject) {
    const uint8_t saved = gSettings.exclusiveFullScreen;
    gSettings.exclusiveFullScreen = 0;
    EXPECT_EQ(EnterExclusiveDisplayMode(0), 0);
    gSettings.exclusiveFullScreen = 1;
    EXPECT_EQ(EnterExclusiveDisplayMode(0), -1);
    EXPECT_EQ(EnterExclusiveDisplayMode(1), -1);
    gSettings.exclusiveFullScreen = saved;
    EXPECT_EQ(ReleaseExclusiveDisplayObjects(), 1);
    EXPECT_EQ(ReleaseExclusiveDisplayObjects(), 1);
}

// Pasting answers 0 with no second layer and -1 with one, capturing answers 0, and no pixel of
// either layer changes.
TEST_F(CanvasTrim, SpritePasteAndCaptureChangeNoPixel) {
    TreeNode* target = Leaf("t", 2, 2, 0xFF00FF00);
    TreeNode* second = Leaf("s", 2, 2, 0x11111111);
    EXPECT_EQ(PasteSpriteGpu(target, nullptr), 0);
    EXPECT_EQ(PasteSpriteGpu(target, second), -1);
    EXPECT_EQ(CaptureScreenToLayer(second), 0);
    EXPECT_EQ(PixelOf(Img(second), 1, 1), 0x11111111u);
    EXPECT_EQ(PixelOf(Img(target), 1, 1), 0xFF00FF00u);
}

}  // namespace
