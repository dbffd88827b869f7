// The layer commands as operations over evaluated arguments.
#include <gtest/gtest.h>

#include <cstdio>

#include "graphics/image_decoding.h"
#include "graphics/layer_operations.h"
#include "script/option_flags.h"
#include "tests/graphics/layer_test_support.h"

namespace {

// Loads "WxH" as a W x H image whose pixel (x, y) is 0xFF000000 + 256 y + x, and
// fails for "bad".
int FakeLoader(LayerImage* image, const char* name) {
    // A name that does not parse as two integers around an x returns -1 before the buffer is
    // touched, so "bad" leaves the image as it was.
    int w = 0, h = 0;
    if (std::sscanf(name, "%dx%d", &w, &h) != 2) return -1;
    image->pixels = AllocPixelBuffer(image->pixels, w, h, name);
    image->width = w;
    image->height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Worked value: pixel (3, 2) is 0xFF000000 + 512 + 3 = 0xFF000203, so the low bits
            // hold x and the next bits hold y, which the crop, mask and colour queries below read
            // back.
            const uint32_t v = 0xFF000000u + 256u * y + x;
            // The byte offset is (y * w + x) * 4, widened to size_t before the multiply so that
            // large images cannot overflow an int.
            std::memcpy(image->pixels + (static_cast<size_t>(y) * w + x) * 4, &v, 4);
        }
    return 0;
}

// Each test starts with the fake loader installed, the option flags reset, a 64 x 64 screen folder
// "W0" and clean dirty rectangles. TearDown puts back the real loader, the flags and the saved
// window-point hook, so later tests see the globals as before.
class LayerCommands : public LayerTreeTest {
protected:
    void SetUp() override {
        LayerTreeTest::SetUp();
        gLayerImageLoader = FakeLoader;
        ResetOptionFlags();
        // Saved because a test may replace this hook with a lambda of its own, as
        // PixelUnderAWindowPoint does; TearDown restores it.
        savedWindowPoint = gWindowPointForLayers;
        // Every relative path such as "a" or "f/" resolves under this folder, which is why lookups
        // use "W0/a".
        screen = Folder("W0", 64, 64);
        // Cleared after the screen is made, so dirty-rectangle checks see only what the test's own
        // commands mark.
        ResetLayerDirtyRects();
    }
    void TearDown() override {
        gLayerImageLoader = LoadImageIntoLayer;
        ResetOptionFlags();
        gWindowPointForLayers = savedWindowPoint;
        LayerTreeTest::TearDown();
    }

    // Each setter marks its slot present and returns *this so calls chain. Path writes slot 0. The
    // op argument selects the operator: 0 sets, 1 adds, 2 subtracts and 3 multiplies, as the cases
    // below name them.
    struct Args {
        LayerArguments a;
        Args& Path(const char* p) { return Text(0, p); }
        Args& Int(int id, int64_t v, int op = 0) {
            a[id].present = true;
            a[id].integer = v;
            a[id].op = op;
            return *this;
        }
        Args& Text(int id, const char* t) {
            a[id].present = true;
            a[id].text = t;
            return *this;
        }
    };
    // Leaves are the default kind; folders need kNodeFolder and their path without the trailing
    // slash ("W0/f").
    TreeNode* Find(const char* path, uint8_t kind = kNodeLeaf) { return FindNodeByPath(gLayerTreeRoot, path, kind); }
    TreeNode* screen = nullptr;
    // decltype keeps the saved value's type matched to the global hook, whatever its signature.
    decltype(gWindowPointForLayers) savedWindowPoint = nullptr;
};


TEST_F(LayerCommands, MissingLeafWithoutImage) {
    // With flag 1 off, a move of a missing leaf with no image returns 0 with no report and makes
    // nothing. With the flag on, the same command fails with 101230.
    gOptionFlags[1] = 0;
    {
        // Scoped in a block so that the second recorder starts with no codes.
        ReportRecorder reports;
        EXPECT_EQ(SetLayer(Args().Path("a").Int(3, 10).Int(4, 20).a), 0);
        EXPECT_TRUE(reports.Codes().empty());
    }
    EXPECT_EQ(Find("W0/a"), nullptr);
    gOptionFlags[1] = 1;
    ReportRecorder reports;
    EXPECT_EQ(SetLayer(Args().Path("a").Int(3, 10).a), -1);
    EXPECT_EQ(reports.Codes(), std::vector<int>{101230});
}

TEST_F(LayerCommands, CreationErrors) {
    struct Case {
        const char* what;
        Args args;
        int code;
    };
    // Each case must fail with -1 and exactly one code. An empty shared-layer path gives the same
    // 101250 as a missing one.
    Case cases[] = {
        {"image in the folder form", Args().Path("f/").Int(5, 1).Int(6, 4).Int(7, 4).Text(29, "2x2"), 101280},
        {"leaf without z-order", Args().Path("a").Text(29, "2x2"), 100240},
        {"size without image", Args().Path("a").Int(5, 1).Text(30, "base").Int(6, 4).Int(7, 4), 100244},
        {"only a width", Args().Path("a").Int(5, 1).Text(29, "2x2").Int(6, 4), 100243},
        {"shared layer missing", Args().Path("a").Int(5, 1).Text(30, "nobody"), 101250},
        {"shared layer path empty", Args().Path("a").Int(5, 1).Text(30, ""), 101250},
    };
    // The existing "base" leaf lets the "size without image" case get past the shared-layer lookup
    // and reach the size check (100244).
    Leaf("W0/base", 2, 2, 0);
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRecorder reports;
        EXPECT_EQ(SetLayer(c.args.a), -1);
        EXPECT_EQ(reports.Codes(), std::vector<int>{c.code});
        // A failing case may leave a node behind; it is destroyed so that the next case starts
        // with no "W0/a".
        if (TreeNode* made = Find("W0/a")) DestroyLayer(made);
        // Cleared so that a case which requests the quit does not carry it into the next one.
        gQuitRequested = 0;
    }
    // A missing shared layer leaves no node behind.
    EXPECT_EQ(Find("W0/a"), nullptr);
    // A folder without size or z-order is silently not made.
    EXPECT_EQ(SetLayer(Args().Path("f/").Int(6, 4).Int(7, 4).a), 0);
    EXPECT_EQ(Find("W0/f", kNodeFolder), nullptr);
}

TEST_F(LayerCommands, OpacityAndVisibilityWaitForTheCommit) {
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 1).Text(29, "2x2").a), 0);
    LayerImage& image = Img(Find("W0/a"));
    image.opacity = 200;
    // Opacity add: 200 + 100 = 300, held back until the commit and then clamped to 256. Visibility
    // 0 is also deferred until then.
    ASSERT_EQ(SetLayer(Args().Path("a").Int(2, 100, 1).Int(1, 0).a), 0);
    EXPECT_EQ(image.opacity, 200);
    EXPECT_EQ(image.visible, 1);
    CommitPendingLayerProperties();
    EXPECT_EQ(image.opacity, 256);
    EXPECT_EQ(image.visible, 0);
    // A set operator stores values above 256 as they are.
    ASSERT_EQ(SetLayer(Args().Path("a").Int(2, 300).a), 0);
    CommitPendingLayerProperties();
    EXPECT_EQ(image.opacity, 300);
}

TEST_F(LayerCommands, ZOrderAndPosition) {
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 5).Text(29, "2x2").a), 0);
    ASSERT_EQ(SetLayer(Args().Path("b").Int(5, 7).Text(29, "2x2").a), 0);
    TreeNode* a = Find("W0/a");
    // Subtracting 10 from key 5 would give -5; the subtract operator floors it at 1.
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 10, 2).a), 0);  // 5 - 10 stops at 1
    EXPECT_EQ(a->orderKey, 1);
    // 1 + 100 = 101, the highest key among the siblings, so a moves to the end of the screen's
    // child list.
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 100, 1).a), 0);  // no upper limit
    EXPECT_EQ(a->orderKey, 101);
    EXPECT_EQ(screen->lastChild, a);

    ResetLayerDirtyRects();
    // x is set to 10 and y gets 3 added to 0. The dirty area is the union of the old 2 x 2 place
    // (0..1, 0..1) and the new one (10..11, 3..4), with inclusive edges, so left 0, right 11,
    // bottom 4.
    ASSERT_EQ(SetLayer(Args().Path("a").Int(3, 10).Int(4, 3, 1).a), 0);
    EXPECT_EQ(Img(a).x, 10);
    EXPECT_EQ(Img(a).y, 3);
    // Old and new places are both dirty.
    EXPECT_EQ(Img(screen).dirtyRect.left, 0);
    EXPECT_EQ(Img(screen).dirtyRect.right, 11);
    EXPECT_EQ(Img(screen).dirtyRect.bottom, 4);
}

TEST_F(LayerCommands, SizeWithImageCropsAndPads) {
    // A 20 x 5 picture forced to 10 x 10: columns 10..19 are cut away and rows 5..9 are added.
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 1).Text(29, "20x5").Int(6, 10).Int(7, 10).a), 0);
    const LayerImage& image = Img(Find("W0/a"));
    ASSERT_EQ(image.width, 10);
    ASSERT_EQ(image.height, 10);
    // Column 9 of row 4 is the last loaded pixel that survives the crop.
    EXPECT_EQ(PixelOf(image, 9, 4), 0xFF000000u + 256 * 4 + 9);
    EXPECT_EQ(PixelOf(image, 0, 5), 0xFF000000u);
    EXPECT_EQ(PixelOf(image, 9, 9), 0xFF000000u);
}

TEST_F(LayerCommands, FailedLoadRequestsTheQuit) {
    // FakeLoader returns -1 for "bad"; SetLayer passes the failure on as -1 and requests the quit.
    EXPECT_EQ(SetLayer(Args().Path("a").Int(5, 1).Text(29, "bad").a), -1);
    EXPECT_EQ(gQuitRequested.load(), 1);
}

TEST_F(LayerCommands, SharedLayersAndDeletion) {
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 1).Text(29, "3x3").a), 0);
    // Given both a shared path and an image file, b loads its own image instead of referencing
    // a's.
    ASSERT_EQ(SetLayer(Args().Path("b").Int(5, 2).Text(30, "a").Text(29, "1x1").a), 0);
    // With both an image and a shared layer, the layer gets its own image.
    EXPECT_NE(LayerImageOf(Find("W0/b")), LayerImageOf(Find("W0/a")));
    // With only a shared path, c points at a's image, so that image has two references (a and c).
    ASSERT_EQ(SetLayer(Args().Path("c").Int(5, 3).Text(30, "a").a), 0);
    LayerImage* shared = LayerImageOf(Find("W0/a"));
    EXPECT_EQ(LayerImageOf(Find("W0/c")), shared);
    EXPECT_EQ(shared->referenceCount, 2);
    // Changing one changes both.
    ASSERT_EQ(SetLayer(Args().Path("c").Int(3, 9).a), 0);
    EXPECT_EQ(shared->x, 9);

    // Deleting a drops one reference; the 3 x 3 image lives on through c.
    ASSERT_EQ(DeleteLayer(Args().Path("a").a), 0);
    EXPECT_EQ(Find("W0/a"), nullptr);
    EXPECT_EQ(LayerImageOf(Find("W0/c"))->width, 3);
    // A path that resolves to nothing is not an error for the delete command.
    EXPECT_EQ(DeleteLayer(Args().Path("nothing").a), 0);
    // Deleting a folder takes its subtree.
    ASSERT_EQ(SetLayer(Args().Path("f/").Int(5, 4).Int(6, 4).Int(7, 4).a), 0);
    ASSERT_EQ(SetLayer(Args().Path("f/x").Int(5, 1).Text(29, "1x1").a), 0);
    ASSERT_EQ(DeleteLayer(Args().Path("f/").a), 0);
    EXPECT_EQ(Find("W0/f", kNodeFolder), nullptr);
}

TEST_F(LayerCommands, FolderFormResizesAndComposesAtOnce) {
    ASSERT_EQ(SetLayer(Args().Path("f/").Int(5, 1).Int(6, 4).Int(7, 2).a), 0);
    ASSERT_EQ(SetLayer(Args().Path("f/x").Int(5, 1).Text(29, "1x1").a), 0);
    // Resizing the folder composes it at once. Child x (1 x 1, pixel 0xFF000000) lands at (0, 0),
    // and the newly added corner (2, 2) stays 0.
    ASSERT_EQ(SetLayer(Args().Path("f/").Int(6, 3).Int(7, 3).a), 0);
    const LayerImage& folder = Img(Find("W0/f", kNodeFolder));
    EXPECT_EQ(folder.width, 3);
    EXPECT_EQ(folder.height, 3);
    EXPECT_EQ(PixelOf(folder, 0, 0), 0xFF000000u);  // composed at once
    EXPECT_EQ(PixelOf(folder, 2, 2), 0u);

    ReportRecorder reports;
    // 9000 is beyond the largest allowed side, so the command reports 100010 and returns -1 before
    // the folder's size changes.
    EXPECT_EQ(SetLayer(Args().Path("f/").Int(6, 9000).a), -1);
    EXPECT_EQ(reports.Codes(), std::vector<int>{100010});
    // The refused size is not kept: the canvas and its size stay together.
    EXPECT_EQ(folder.width, 3);
}

TEST_F(LayerCommands, MaskBlueBytesBecomeAlpha) {
    // m's two pixels have blue bytes 0 and 1, because the loader puts x in the low byte. These
    // become a's alpha while a keeps its own colour bits.
    ASSERT_EQ(SetLayer(Args().Path("m").Int(5, 1).Text(29, "2x1").a), 0);
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 2).Text(29, "2x1").Text(31, "m").a), 0);
    const LayerImage& image = Img(Find("W0/a"));
    EXPECT_EQ(image.hasAlpha, 1);
    EXPECT_EQ(PixelOf(image, 0, 0), 0x00000000u);  // mask blue 0
    EXPECT_EQ(PixelOf(image, 1, 0), 0x01000001u);  // mask blue 1

    ReportRecorder reports;
    // A 3 x 1 image with a 2 x 1 mask: the size mismatch fails the command, requests the quit and
    // shows one message box.
    EXPECT_EQ(SetLayer(Args().Path("b").Int(5, 3).Text(29, "3x1").Text(31, "m").a), -1);
    EXPECT_EQ(gQuitRequested.load(), 1);
    EXPECT_EQ(ReportRecorder::Boxes().size(), 1u);
}

TEST_F(LayerCommands, StoredValuesAndTheirOperators) {
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 1).Text(29, "1x1").a), 0);
    Args args;
    args.Path("a").Int(33, 300, 1).Int(35, 64).Int(36, 10).Int(23, 1000).Int(24, 5, 2).Int(25, 0x1FF)
        .Int(27, 3, 3).Int(28, 5).Int(38, 7, 1).Int(14, 100).Text(26, "other").Text(34, "maskpath");
    // Slot 18 carries a floating value rather than an integer. Adding 2.9 to 0 stores 2.0, so the
    // fraction is dropped.
    args.a[18].present = true;
    args.a[18].number = 2.9;
    args.a[18].op = 1;
    // Worked results: mask progress add 300 is clamped to 256; colour balance subtract 5 starts
    // from 0x808080; 0x1FF keeps its low byte 0xFF; drawing level times 3 stays 0.
    ASSERT_EQ(SetLayer(args.a), 0);
    const LayerImage& image = Img(Find("W0/a"));
    EXPECT_EQ(image.maskProgress, 256);
    EXPECT_EQ(image.maskVagueness, 64);
    EXPECT_EQ(image.blendMode, 10);
    EXPECT_EQ(image.saturation, 1000);      // set: unclamped
    EXPECT_EQ(image.colourBalance, 0x808080 - 5);
    EXPECT_EQ(image.drawingByte, 0xFF);
    EXPECT_EQ(image.drawingLevel, 0);
    EXPECT_EQ(image.resampleFlag, 5);       // set: unclamped
    EXPECT_EQ(image.scriptValue, 7);
    EXPECT_EQ(image.drawPositionX, 100);
    EXPECT_EQ(image.drawFloats[0], 2.0f);   // 0 + 2
    EXPECT_STREQ(image.secondLayerPath, "other");
    EXPECT_STREQ(image.maskLayerPath, "maskpath");
}

// The set operator stores its value unclamped, and a value the narrow field
// cannot hold keeps its low bits there, as a store into the field does; the
// other operators keep their clamps. Every narrow field of the record is
// covered: the pending opacity (read back as the opacity after the commit),
// the mask progress and vagueness, the drawing level, the saturation, the
// colour balance and the resample flag.
TEST_F(LayerCommands, SetValuesWrapIntoNarrowFields) {
    struct Case {
        const char* what;
        int id;
        int64_t value;
        int op;
        int64_t expected;
    };
    // 40000 into a 16-bit signed field reads back as 40000 - 65536 = -25536, and 65543 as 7. 2^32
    // + 5 in a 32-bit field becomes 5, and 258 in a byte becomes 2.
    const Case cases[] = {
        {"opacity 40000", 2, 40000, 0, -25536},
        {"opacity 65535", 2, 65535, 0, -1},
        {"opacity 65536 + 7", 2, 65543, 0, 7},
        {"opacity -40000", 2, -40000, 0, 25536},
        {"opacity add 40000 (at most 256)", 2, 40000, 1, 256},
        {"opacity subtract 40000 (at least 0)", 2, 40000, 2, 0},
        {"opacity times 1000 (within 0..256)", 2, 1000, 3, 256},
        {"mask progress 40000", 33, 40000, 0, -25536},
        {"mask progress 65535", 33, 65535, 0, -1},
        {"mask progress add 40000 (at most 256)", 33, 40000, 1, 256},
        {"mask progress subtract 40000 (at least 0)", 33, 40000, 2, 0},
        {"mask vagueness 40000", 35, 40000, 0, -25536},
        {"mask vagueness 65535", 35, 65535, 0, -1},
        {"drawing level 40000", 27, 40000, 0, -25536},
        {"drawing level add 40000 (at most 256)", 27, 40000, 1, 256},
        {"saturation 2^32 + 5", 23, (int64_t{1} << 32) + 5, 0, 5},
        {"saturation add 2^32 (at most 256)", 23, int64_t{1} << 32, 1, 256},
        {"colour balance 2^32 - 1", 24, 0xFFFFFFFFll, 0, -1},
        {"resample flag 258", 28, 258, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh 1 x 1 leaf for each case, destroyed at the end, so every operator starts from
        // the layer's initial values.
        ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 1).Text(29, "1x1").a), 0);
        ASSERT_EQ(SetLayer(Args().Path("a").Int(c.id, c.value, c.op).a), 0);
        // Needed for the opacity cases, whose value stays pending until the commit; the other
        // fields are already stored.
        CommitPendingLayerProperties();
        const LayerImage& image = Img(Find("W0/a"));
        const int64_t stored = c.id == 2    ? image.opacity
                               : c.id == 33 ? image.maskProgress
                               : c.id == 35 ? image.maskVagueness
                               : c.id == 27 ? image.drawingLevel
                               : c.id == 23 ? image.saturation
                               : c.id == 24 ? image.colourBalance
                                            : image.resampleFlag;
        EXPECT_EQ(stored, c.expected);
        if (c.id == 2 || c.id == 33 || c.id == 35) {
            // Queries 3, 8 and 10 read opacity, mask progress and mask vagueness, matching the
            // Queries test's expected 256, 256 and 0.
            const int query = c.id == 2 ? 3 : c.id == 33 ? 8 : 10;
            LayerInfoResult result;
            ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(query, 0).a, &result), 0);
            EXPECT_EQ(result.integer, c.expected) << "read back by the layer information command";
        }
        DestroyLayer(Find("W0/a"));
    }
}

TEST_F(LayerCommands, Queries) {
    // a is 4 x 3 at (10, 20) with z-order 4; the cases below read these values back.
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 4).Text(29, "4x3").Int(3, 10).Int(4, 20).a), 0);
    LayerImage& image = Img(Find("W0/a"));
    image.scriptValue = 99;
    std::strcpy(image.maskLayerPath, "m");
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 3; ++y) image.pixels[(y * 4 + x) * 4 + 3] = (x == 1 || x == 2) && y == 1 ? 9 : 0;
    struct Case {
        int id;
        int64_t value;
        int64_t expected;
    };
    const Case cases[] = {
        {1, 0, 1}, {2, 0, 1}, {3, 0, 256}, {8, 0, 256}, {10, 0, 0}, {4, 0, 10}, {5, 0, 20}, {6, 0, 4},
        {11, 0, 0}, {12, 0, 4}, {13, 0, 3}, {19, 0, 99},
        {18, 1, 1}, {18, 2, 1}, {18, 3, 1}, {18, 4, 2}, {18, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        LayerInfoResult result;
        ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(c.id, c.value).a, &result), 0);
        EXPECT_EQ(result.kind, LayerInfoResult::kInteger);
        EXPECT_EQ(result.integer, c.expected);
    }
    LayerInfoResult result;
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(9, 0).a, &result), 0);
    EXPECT_EQ(result.kind, LayerInfoResult::kText);
    EXPECT_STREQ(result.text, "m");
    // The first present argument in the table's order wins: x before the width.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(12, 0).Int(4, 0).a, &result), 0);
    EXPECT_EQ(result.integer, 10);
    // Without any query argument, the command still succeeds and returns 0.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").a, &result), 0);
    EXPECT_EQ(result.integer, 0);
    // A missing layer is not an error: the command returns 0 and marks the result kMissing.
    ASSERT_EQ(GetLayerInfo(Args().Path("nothing").Int(12, 0).a, &result), 0);
    EXPECT_EQ(result.kind, LayerInfoResult::kMissing);

    // Pixel colour at a point of the image.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(17, 0).Int(21, 3).Int(22, 2).a, &result), 0);
    EXPECT_EQ(result.integer, 0x000203);
    // x 4 is one past the last column of a 4-wide image, so the result is -1 rather than a
    // failure.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(17, 0).Int(21, 4).Int(22, 0).a, &result), 0);
    EXPECT_EQ(result.integer, -1);
    {
        ReportRecorder reports;
        // With no y given (slot 22), the command fails with 101295.
        EXPECT_EQ(GetLayerInfo(Args().Path("a").Int(17, 0).Int(21, 3).a, &result), -1);
        EXPECT_EQ(reports.Codes(), std::vector<int>{101295});
    }
    // No pixel with alpha: -1 for the bounds.
    for (int i = 0; i < 12; ++i) image.pixels[i * 4 + 3] = 0;
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(18, 1).a, &result), 0);
    EXPECT_EQ(result.integer, -1);
}

TEST_F(LayerCommands, PixelUnderAWindowPoint) {
    ASSERT_EQ(SetLayer(Args().Path("a").Int(5, 1).Text(29, "4x4").Int(3, 10).Int(4, 20).a), 0);
    // The screen's x of 1 shifts every window point one column left before the layer's own place
    // is applied.
    Img(screen).x = 1;  // the screen layer's own position counts too
    gWindowPointForLayers = [](int32_t window, int32_t* x, int32_t* y, int32_t* w, int32_t* h) {
        if (window != 3) return false;  // 7 is clamped to 3
        *x = 13;
        *y = 22;
        *w = 64;
        *h = 64;
        return true;
    };
    LayerInfoResult result;
    // Window point (13, 22), less the screen x 1 and the layer place (10, 20), gives layer pixel
    // (2, 2), which holds 0xFF000202.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(16, 7).a, &result), 0);
    EXPECT_EQ(result.integer, 0xFF000000 + 256 * 2 + 2);
    // Query 15 gives the alpha byte of that same pixel, 255.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(15, 7).a, &result), 0);
    EXPECT_EQ(result.integer, 255);
    // Slot 21 replaces the window x: 11 - 1 - 10 = 0. Combined with the window's y it gives pixel
    // (0, 2), reported without alpha as 0x000200.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(14, 7).Int(21, 11).a, &result), 0);
    EXPECT_EQ(result.integer, 256 * 2 + 0);
    // x 64 is at or past the window width of 64, so the answer is -1.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(14, 7).Int(21, 64).a, &result), 0);  // past the game width
    EXPECT_EQ(result.integer, -1);
    // The hook refuses window 0, and the query returns -1 instead of failing.
    ASSERT_EQ(GetLayerInfo(Args().Path("a").Int(14, 0).a, &result), 0);  // a window without a point
    EXPECT_EQ(result.integer, -1);
}

}  // namespace
