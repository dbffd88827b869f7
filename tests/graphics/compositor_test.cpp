// The compositor on small trees, checked pixel by pixel against values worked
// out by hand from the blend formulas.
#include <gtest/gtest.h>

#include <random>

#include "graphics/blit_workers.h"
#include "graphics/layer_compositor.h"
#include "tests/graphics/layer_test_support.h"

namespace {

class Compositor : public LayerTreeTest {
protected:
    // Marks part of a folder for recomposing; rectangles are inclusive, so {0, 0, 3, 3} is all of
    // a 4 x 4 canvas, and the next ComposeLayerTree redoes only that part.
    static void Dirty(LayerImage& image, LayerRect r) {
        image.dirtyRect = r;
        image.dirtyFlag = 1;
    }
};

TEST_F(Compositor, NormalChildOnClearedCanvasWithinItsRectangleOnly) {
    TreeNode* screen = Folder("W0", 4, 4);
    TreeNode* child = Leaf("W0/a", 2, 2, 0xFF102030);
    Img(child).x = 1;
    Img(child).y = 2;
    std::memset(Img(screen).pixels, 0x55, 4 * 4 * 4);  // what the clear must remove
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // The 2 x 2 child at (1, 2) covers columns 1..2 and rows 2..3; every other pixel must
            // read 0 after the clear.
            const bool inside = x >= 1 && x <= 2 && y >= 2;
            EXPECT_EQ(PixelOf(Img(screen), x, y), inside ? 0xFF102030u : 0u) << x << "," << y;
        }
    EXPECT_EQ(Img(screen).hasAlpha, 1);  // a screen layer is composed with flag 0
    // On a first composition the compose rectangle is the whole canvas, inclusive: 0..3 both ways.
    const LayerRect c = Img(screen).composeRect;
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, 0);
    EXPECT_EQ(c.right, 3);
    EXPECT_EQ(c.bottom, 3);
    EXPECT_EQ(Img(screen).wholeImageFlag, 0);
}

TEST_F(Compositor, OpacityModeAndSkippedChildren) {
    TreeNode* screen = Folder("W0", 4, 1);
    Leaf("W0/base", 4, 1, 0xFE64C800, 1);        // B 0, G 200, R 100, A 254
    TreeNode* half = Leaf("W0/half", 1, 1, 0xFEC800C8, 2);
    Img(half).opacity = 128;                      // every byte d + (((s - d) x 128) >> 8)
    TreeNode* overlay = Leaf("W0/overlay", 1, 1, 0x40404040, 3);
    Img(overlay).x = 1;
    Img(overlay).blendMode = kBlendOverlay;
    // These three would whiten the row if drawn: hidden, at opacity 0, and masked by the base at
    // progress 0; columns 2 and 3 show they leave the base as it was.
    TreeNode* hidden = Leaf("W0/hidden", 4, 1, 0xFFFFFFFF, 4);
    Img(hidden).visible = 0;
    TreeNode* clear = Leaf("W0/clear", 4, 1, 0xFFFFFFFF, 5);
    Img(clear).opacity = 0;
    TreeNode* masked = Leaf("W0/masked", 4, 1, 0xFFFFFFFF, 6);
    std::strcpy(Img(masked).maskLayerPath, "base");
    Img(masked).maskProgress = 0;
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    // B 0 -> 100, G 200 -> 100, R 100 -> 150, A 254 stays.
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFE966464u);
    // Overlay of 64: T(64, 0) = 0, T(64, 200) = 171, T(64, 100) = 50, T(64, 254) = 252.
    EXPECT_EQ(PixelOf(Img(screen), 1, 0), 0xFC32AB00u);
    EXPECT_EQ(PixelOf(Img(screen), 2, 0), 0xFE64C800u);
    EXPECT_EQ(PixelOf(Img(screen), 3, 0), 0xFE64C800u);
}

TEST_F(Compositor, ModeOutsideTheTableBlendsAsNormal) {
    TreeNode* screen = Folder("W0", 2, 1);
    Leaf("W0/base", 2, 1, 0xFF000000, 1);
    TreeNode* odd = Leaf("W0/odd", 2, 1, 0xFF405060, 2);
    // Modes 19 and -3 must both give what a normal opaque blend gives over black: the child's own
    // pixel.
    Img(odd).blendMode = 19;
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF405060u);
    Img(odd).blendMode = -3;
    // Only columns 0..1 of row 0 are marked; without the mark the second call would not redo them.
    Dirty(Img(screen), {0, 0, 1, 0});
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 1, 0), 0xFF405060u);
}

TEST_F(Compositor, MaskAtProgress128WithHardStep) {
    TreeNode* screen = Folder("W0", 4, 1);
    Leaf("W0/base", 4, 1, 0xFF000000, 1);
    TreeNode* rule = Leaf("W0/rule", 4, 1, 0, 2);
    Img(rule).visible = 0;
    const uint8_t blues[4] = {0, 127, 128, 255};
    // Only the low byte, the blue, varies across the hidden rule: 0, 127, 128, 255.
    for (int x = 0; x < 4; ++x) SetPixel(Img(rule), x, 0, 0xFF000000u | blues[x]);
    TreeNode* child = Leaf("W0/child", 4, 1, 0xFF102030, 3);
    std::strcpy(Img(child).maskLayerPath, "rule");
    // At progress 128 with vagueness 256 the step is hard: mask values 0 and 127 keep the base,
    // 128 and 255 show the child in full.
    Img(child).maskProgress = 128;
    Img(child).maskVagueness = 256;
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF000000u);
    EXPECT_EQ(PixelOf(Img(screen), 1, 0), 0xFF000000u);
    EXPECT_EQ(PixelOf(Img(screen), 2, 0), 0xFF102030u);
    EXPECT_EQ(PixelOf(Img(screen), 3, 0), 0xFF102030u);

    // Progress 256 draws without the mask; a path naming no layer too.
    Img(child).maskProgress = 256;
    Dirty(Img(screen), {0, 0, 3, 0});
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF102030u);
    Img(child).maskProgress = 128;
    std::strcpy(Img(child).maskLayerPath, "nothing");
    Dirty(Img(screen), {0, 0, 3, 0});
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF102030u);
}

TEST_F(Compositor, MaskOfAnotherSizeStopsWithTheError) {
    TreeNode* screen = Folder("W0", 4, 1);
    Leaf("W0/base", 4, 1, 0xFF000000, 1);
    // The rule is 3 wide and the child 4, so the mask does not fit.
    Leaf("W0/rule", 3, 1, 0xFFFFFFFF, 2);
    TreeNode* child = Leaf("W0/child", 4, 1, 0xFF102030, 3);
    std::strcpy(Img(child).maskLayerPath, "rule");
    Img(child).maskProgress = 100;
    ReportRecorder reports;
    EXPECT_EQ(ComposeLayerTree(screen, 0, 0), -1);
    EXPECT_EQ(reports.Codes(), std::vector<int>{100310});
    // What was blended before that child stays.
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFFFFFFFFu);  // the rule layer was drawn
    EXPECT_EQ(PixelOf(Img(screen), 3, 0), 0xFF000000u);  // the child was not
}

TEST_F(Compositor, OpaqueCoverSkipsLowerChildrenAndTheClear) {
    TreeNode* screen = Folder("W0", 4, 4);
    // A lower child that would stop the composition if it were reached.
    Leaf("W0/rule", 1, 1, 0, 1);
    TreeNode* lower = Leaf("W0/lower", 4, 4, 0xFF0000FF, 2);
    std::strcpy(Img(lower).maskLayerPath, "rule");
    Img(lower).maskProgress = 100;
    // The 6 x 6 cover at (-1, -1) spans the whole canvas with no alpha, so the lower child, whose
    // 1 x 1 mask does not fit, must never be reached: no code is reported.
    TreeNode* cover = Leaf("W0/cover", 6, 6, 0xFF00FF00, 3);
    Img(cover).x = -1;
    Img(cover).y = -1;
    TreeNode* top = Leaf("W0/top", 1, 1, 0xFFFF0000, 4);
    Img(top).x = 2;
    ReportRecorder reports;
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_TRUE(reports.Codes().empty());
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF00FF00u);
    EXPECT_EQ(PixelOf(Img(screen), 2, 0), 0xFFFF0000u);

    // A cover with source alpha is no cover: the lower child is reached.
    Img(cover).hasAlpha = 1;
    Dirty(Img(screen), {0, 0, 3, 3});
    ReportRecorder again;
    EXPECT_EQ(ComposeLayerTree(screen, 0, 0), -1);
    EXPECT_EQ(again.Codes(), std::vector<int>{100310});
}

TEST_F(Compositor, NestedFoldersComposeFirstAndBlendAsOpaqueCanvases) {
    TreeNode* screen = Folder("W0", 4, 4);
    Leaf("W0/base", 4, 4, 0xFF202020, 1);
    // The inner canvas sits at (1, 1), so the dot at inner (1, 0) lands on the screen at (2, 1).
    TreeNode* inner = Folder("W0/inner", 2, 2, 2);
    Img(inner).x = 1;
    Img(inner).y = 1;
    TreeNode* dot = Leaf("W0/inner/dot", 1, 1, 0xFF0000C0, 1);
    Img(dot).x = 1;
    MarkLayerDirtyUpward(dot);
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(Img(inner).hasAlpha, 0);  // composed with flag 1
    EXPECT_EQ(Img(screen).hasAlpha, 1);
    EXPECT_EQ(PixelOf(Img(inner), 1, 0), 0xFF0000C0u);
    EXPECT_EQ(PixelOf(Img(inner), 0, 0), 0u);
    // A nested folder has no alpha of its own: its cleared pixels cover the base.
    EXPECT_EQ(PixelOf(Img(screen), 1, 1), 0u);
    EXPECT_EQ(PixelOf(Img(screen), 2, 1), 0xFF0000C0u);
    EXPECT_EQ(PixelOf(Img(screen), 3, 3), 0xFF202020u);
}

TEST_F(Compositor, OnlyTheDirtyRectangleIsRecomposed) {
    TreeNode* screen = Folder("W0", 4, 4);
    TreeNode* child = Leaf("W0/a", 4, 4, 0xFF111111);
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    // Every pixel now reads 0xFF111111 and the marks are reset, so only marks set from here on
    // cause work.
    ResetLayerDirtyRects();
    // The layer's pixels change without a mark; only the marked part shows it.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) SetPixel(Img(child), x, y, 0xFF222222);
    // The mark covers (1, 1) and (2, 1) only; those two alone take the new colour and composeRect
    // reports columns 1..2.
    Dirty(Img(screen), {1, 1, 2, 1});
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelOf(Img(screen), x, y), y == 1 && (x == 1 || x == 2) ? 0xFF222222u : 0xFF111111u);
    EXPECT_EQ(Img(screen).composeRect.left, 1);
    EXPECT_EQ(Img(screen).composeRect.right, 2);

    // A clean folder is left alone.
    for (int y = 0; y < 4; ++y) SetPixel(Img(child), 0, y, 0xFF333333);
    // The rectangle is still set, but with the flag off the folder is skipped, so column 0 keeps
    // 0xFF111111.
    Img(screen).dirtyFlag = 0;
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF111111u);

    // A rectangle wholly outside the canvas is clamped to its border.
    Dirty(Img(screen), {-9, 7, -2, 20});
    // Each bound is clamped into 0..3: left -9 and right -2 become column 0, top 7 and bottom 20
    // row 3, so only (0, 3) takes 0xFF333333 while (0, 2) keeps the old colour.
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 3), 0xFF333333u);
    EXPECT_EQ(PixelOf(Img(screen), 0, 2), 0xFF111111u);
}

TEST_F(Compositor, FolderUnderAnOpaqueCoverStaysCurrent) {
    TreeNode* screen = Folder("W0", 2, 2);
    TreeNode* inner = Folder("W0/inner", 2, 2, 1);
    TreeNode* leaf = Leaf("W0/inner/a", 2, 2, 0xFF010101, 1);
    TreeNode* cover = Leaf("W0/cover", 2, 2, 0xFF777777, 2);
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    ResetLayerDirtyRects();
    SetPixel(Img(leaf), 0, 0, 0xFF090909);
    MarkLayerDirtyUpward(leaf);
    Img(screen).dirtyRect = {0, 0, 1, 1};
    Img(screen).dirtyFlag = 1;
    // The leaf changed while the opaque cover hides it; once the cover is hidden below, the screen
    // must show 0xFF090909 without the leaf being marked again.
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    ResetLayerDirtyRects();
    // The cover goes: the folder shows its change without being marked again.
    Img(cover).visible = 0;
    MarkLayerDirtyUpward(cover);
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF090909u);
    (void)inner;
}

// Positions at the ends of the 64-bit range are simply far outside.
TEST_F(Compositor, ExtremePositionsStayOutside) {
    TreeNode* screen = Folder("W0", 4, 4);
    TreeNode* far = Leaf("W0/far", 4, 4, 0xFFFFFFFF, 1);
    TreeNode* near = Leaf("W0/near", 4, 4, 0xFFFFFFFF, 2);
    // Positions near both ends of the signed 64-bit range must not wrap back onto the 4 x 4
    // canvas, so both corners stay cleared to 0.
    Img(far).x = INT64_MAX - 1;
    Img(near).y = INT64_MIN;
    MarkLayerDirtyUpward(far);
    MarkLayerDirtyUpward(near);
    MarkLayerChainDirty(far);
    ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0u);
    EXPECT_EQ(PixelOf(Img(screen), 3, 3), 0u);
}

TEST_F(Compositor, MaskWeightTable) {
    // The listed entries rise by 32 per index from 1 at 124, with -31 at 123, and stop at 256 at
    // 132, where 1 + 8 x 32 = 257 would pass it.
    BuildMaskWeightTable(128, 64, 256);
    EXPECT_EQ(gMaskWeightTable[123], -31);
    EXPECT_EQ(gMaskWeightTable[124], 1);
    EXPECT_EQ(gMaskWeightTable[125], 33);
    EXPECT_EQ(gMaskWeightTable[131], 225);
    EXPECT_EQ(gMaskWeightTable[132], 256);
    EXPECT_EQ(gMaskWeightTable[255], 256);
    // Halving the last argument halves the weights: 33 becomes 16, the cap 128.
    BuildMaskWeightTable(128, 64, 128);
    EXPECT_EQ(gMaskWeightTable[125], 16);
    EXPECT_EQ(gMaskWeightTable[132], 128);
    // With 1 first and 256 second only the top entry is on: 0 at 254, 256 at 255.
    BuildMaskWeightTable(1, 256, 256);
    EXPECT_EQ(gMaskWeightTable[254], 0);
    EXPECT_EQ(gMaskWeightTable[255], 256);
    // Vagueness far outside its range stays defined.
    BuildMaskWeightTable(255, 32767, 256);
    EXPECT_EQ(gMaskWeightTable[255], 256);
}

// Random trees with every kind, several modes and odd sizes and offsets give the
// same bytes on the calling thread and on one or two workers.
TEST_F(Compositor, SameBytesWithAnyNumberOfWorkers) {
    std::mt19937 rng(7);
    TreeNode* screen = Folder("W0", 37, 29);
    TreeNode* rule = Leaf("W0/rule", 23, 19, 0, 1);
    Img(rule).visible = 0;
    // Twelve random leaves: offsets from -8 and -6 let many hang over the canvas edges, modes
    // 0..18, a random alpha flag, full opacity for every third, and every fourth from i = 1 masked
    // by the hidden rule, with vagueness 256 at i = 1 and 9.
    for (int i = 0; i < 12; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "W0/l%d", i);
        TreeNode* node = Leaf(path, 23, 19, 0, 2 + i);
        LayerImage& image = Img(node);
        for (int p = 0; p < 23 * 19 * 4; ++p) image.pixels[p] = static_cast<uint8_t>(rng());
        image.x = static_cast<int>(rng() % 30) - 8;
        image.y = static_cast<int>(rng() % 24) - 6;
        image.blendMode = static_cast<int8_t>(rng() % 19);
        image.hasAlpha = rng() & 1;
        image.opacity = (i % 3 == 0) ? 256 : static_cast<int16_t>(rng() % 256 + 1);
        if (i % 4 == 1) {
            std::strcpy(image.maskLayerPath, "rule");
            image.maskProgress = static_cast<int16_t>(rng() % 255 + 1);
            image.maskVagueness = (i % 8 == 1) ? 256 : static_cast<int16_t>(rng() % 200);
        }
    }
    for (int p = 0; p < 23 * 19 * 4; ++p) Img(rule).pixels[p] = static_cast<uint8_t>(rng());

    std::vector<std::vector<uint8_t>> results;
    for (int workers : {0, 1, 2}) {
        if (workers) {
            ASSERT_TRUE(StartBlitWorkers(workers));
        }
        // The count must match the request, so the three passes really differ in how many threads
        // blend.
        ASSERT_EQ(BlitWorkerCount(), workers);
        // The whole canvas is marked each pass, so every pixel is recomposed with the new worker
        // count rather than left from the pass before.
        Img(screen).dirtyRect = {0, 0, 36, 28};
        Img(screen).dirtyFlag = 1;
        ASSERT_EQ(ComposeLayerTree(screen, 0, 0), 0);
        results.emplace_back(Img(screen).pixels, Img(screen).pixels + 37 * 29 * 4);
        if (workers) StopBlitWorkers();
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

}  // namespace
