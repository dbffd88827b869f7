// The layer tree: operators, dirty marking, the commit of pending values, the
// reset, destruction with shared records, z-order moves, swaps and the stored
// form of the record.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "core/zeroed_bytes.h"
#include "engine/engine_windows.h"
#include "script/assignment_operators.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/support/restore_on_exit.h"

namespace {

struct OperatorCase {
    int op;
    int64_t current, operand, plain, clamped, minClamped;
};

TEST(LayerOperators, TableOfCases) {
    // Clamped: min 0, max 256. Min-clamped: min 1.
    const OperatorCase cases[] = {
        {0, 200, 300, 300, 300, 300},     // set is never clamped
        {0, 5, -7, -7, -7, -7},
        {1, 200, 100, 300, 256, 300},     // add: only the maximum
        {1, -50, 10, -40, -40, -40},
        {2, 5, 10, -5, 0, 1},             // subtract: only the minimum
        {2, 300, 10, 290, 290, 290},
        {3, 100, 3, 300, 256, 300},
        {3, 100, -1, -100, 0, 1},
        {4, -7, 2, -3, 0, 1},             // division truncates toward zero
        {4, 600, 2, 300, 256, 300},
        {4, 77, 0, 77, 77, 77},           // a zero divisor keeps the value
        {5, 42, 9, 42, 42, 42},           // unknown operators keep the value
        {-1, 42, 9, 42, 42, 42},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "op " << c.op << " " << c.current << " " << c.operand);
        EXPECT_EQ(ApplyOperator(c.op, c.current, c.operand), c.plain);
        EXPECT_EQ(ApplyOperatorClamped(c.op, c.current, c.operand, 0, 256), c.clamped);
        EXPECT_EQ(ApplyOperatorMinClamped(c.op, c.current, c.operand, 1), c.minClamped);
    }
    // The ends of the range stay defined.
    const int64_t lo = std::numeric_limits<int64_t>::min();
    EXPECT_EQ(ApplyOperator(4, lo, -1), lo);
    EXPECT_EQ(ApplyOperator(1, std::numeric_limits<int64_t>::max(), 1), lo);
}

using LayerTree = LayerTreeTest;

TEST_F(LayerTree, DirtyMarksGrowUpwardAndSkipParentsTheyMiss) {
    TreeNode* screen = Folder("W0", 100, 100);
    TreeNode* group = Folder("W0/g", 20, 20);
    Img(group).x = 30;
    Img(group).y = 40;
    TreeNode* leaf = Leaf("W0/g/a", 5, 5, 0);
    ResetLayerDirtyRects();

    Img(leaf).x = 2;
    Img(leaf).y = 3;
    MarkLayerDirtyUpward(leaf);
    EXPECT_EQ(Img(group).dirtyFlag, 1);
    EXPECT_EQ(Img(group).changedFlag, 1);
    EXPECT_EQ(Img(group).dirtyRect.left, 2);
    EXPECT_EQ(Img(group).dirtyRect.bottom, 7);
    // The screen gets the group's whole placement.
    EXPECT_EQ(Img(screen).dirtyRect.left, 30);
    EXPECT_EQ(Img(screen).dirtyRect.top, 40);
    EXPECT_EQ(Img(screen).dirtyRect.right, 49);
    EXPECT_EQ(Img(screen).dirtyRect.bottom, 59);

    // A second mark grows the rectangle to the union.
    Img(leaf).x = 12;
    MarkLayerDirtyUpward(leaf);
    EXPECT_EQ(Img(group).dirtyRect.left, 2);
    EXPECT_EQ(Img(group).dirtyRect.right, 16);
    EXPECT_EQ(Img(group).dirtyCount, 1u);

    // A child wholly outside its parent marks nothing there, but still the ancestors above.
    ResetLayerDirtyRects();
    Img(leaf).x = 20;
    MarkLayerDirtyUpward(leaf);
    EXPECT_EQ(Img(group).dirtyFlag, 0);
    EXPECT_EQ(Img(group).changedFlag, 0);
    EXPECT_EQ(Img(screen).dirtyFlag, 1);
}

TEST_F(LayerTree, ChainMarkAndReset) {
    TreeNode* screen = Folder("W0", 100, 100);
    TreeNode* group = Folder("W0/g", 20, 10);
    ResetLayerDirtyRects();
    Img(group).x = 5;
    Img(group).y = 6;
    MarkLayerChainDirty(group);
    // A first mark takes (0, 0) to the placement's far corner.
    EXPECT_EQ(Img(group).dirtyRect.left, 0);
    EXPECT_EQ(Img(group).dirtyRect.top, 0);
    EXPECT_EQ(Img(group).dirtyRect.right, 24);
    EXPECT_EQ(Img(group).dirtyRect.bottom, 15);
    EXPECT_EQ(Img(group).dirtyCount, 1u);
    MarkLayerChainDirty(group);
    EXPECT_EQ(Img(group).dirtyCount, 2u);
    EXPECT_EQ(Img(screen).dirtyFlag, 1);

    ResetLayerDirtyRects();
    for (TreeNode* n : {screen, group}) {
        EXPECT_EQ(Img(n).dirtyCount, 0u);
        EXPECT_EQ(Img(n).dirtyFlag, 0);
        EXPECT_EQ(Img(n).changedFlag, 0);
        EXPECT_EQ(Img(n).composeRect.left, 999999999);
        EXPECT_EQ(Img(n).composeRect.bottom, -999999999);
    }
}

TEST_F(LayerTree, PendingValuesWaitForTheCommit) {
    TreeNode* screen = Folder("W0", 10, 10);
    TreeNode* group = Folder("W0/g", 10, 10);
    TreeNode* leaf = Leaf("W0/g/a", 2, 2, 0);
    ResetLayerDirtyRects();
    Img(leaf).opacity = 200;
    Img(leaf).pendingOpacity = 256;
    Img(leaf).pendingOpacityFlag = 1;
    Img(leaf).pendingVisible = 0;
    Img(leaf).pendingVisibleFlag = 1;
    CommitPendingLayerProperties();
    EXPECT_EQ(Img(leaf).opacity, 256);
    EXPECT_EQ(Img(leaf).visible, 0);
    EXPECT_EQ(Img(leaf).pendingOpacityFlag, 0);
    EXPECT_EQ(Img(group).dirtyFlag, 1);
    EXPECT_EQ(Img(screen).dirtyFlag, 1);

    // A pending value equal to the current one marks nothing.
    ResetLayerDirtyRects();
    Img(leaf).pendingOpacityFlag = 1;
    CommitPendingLayerProperties();
    EXPECT_EQ(Img(group).dirtyFlag, 0);
}

// A canvas made again comes cleared, whatever memory it reuses: canvases of a
// few megabytes, drawn on and let go, are the blocks the next ones are cut from.
TEST_F(LayerTree, CanvasesMadeAgainAreClearedWhereverTheirMemoryCameFrom) {
    constexpr int32_t kSide = 1000;
    const size_t bytes = PixelBufferBytes(kSide, kSide);
    LayerImage* first = CreateBlankLayer("W0", kSide, kSide, 1);
    ASSERT_NE(first, nullptr);
    std::memset(first->pixels, 0xAB, bytes);
    // Smaller, then the size it had: the drawn block is let go in between.
    ASSERT_TRUE(ResizeLayerCanvas(first, kSide / 2, kSide / 2, "W0"));
    ASSERT_TRUE(ResizeLayerCanvas(first, kSide, kSide, "W0"));
    LayerImage* second = CreateBlankLayer("W1", kSide, kSide, 2);
    ASSERT_NE(second, nullptr);
    for (const LayerImage* image : {first, second}) {
        size_t dirty = 0;
        for (size_t i = 0; i < bytes; ++i) dirty += image->pixels[i] != 0;
        EXPECT_EQ(dirty, 0u);
    }
}

TEST_F(LayerTree, CreateBlankLayerMakesAClearedWholeDirtyCanvas) {
    LayerImage* image = CreateBlankLayer("W0", 3, 2, 1);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 3);
    EXPECT_EQ(image->height, 2);
    EXPECT_EQ(image->wholeImageFlag, 1);
    EXPECT_EQ(image->dirtyFlag, 1);
    EXPECT_EQ(image->dirtyRect.right, 2);
    for (int i = 0; i < 3 * 2 * 4; ++i) EXPECT_EQ(image->pixels[i], 0);

    ReportRecorder reports;
    EXPECT_EQ(CreateBlankLayer(nullptr, 3, 2, 1), nullptr);
    EXPECT_EQ(CreateBlankLayer("W1", 8193, 2, 1), nullptr);
    EXPECT_EQ(CreateBlankLayer("W2", -10, 2, 1), nullptr);  // a negative pixel count
    // A side of 0 makes a canvas without pixels.
    const LayerImage* empty = CreateBlankLayer("W3", 10, 0, 1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->width, 10);
    EXPECT_EQ(empty->height, 0);
    EXPECT_EQ(reports.Codes(), (std::vector<int>{900020, 100010, 104030}));
    ASSERT_EQ(ReportRecorder::Boxes().size(), 1u);
    // ＣＧサイズが大きすぎます。X=8193, Y=2
    EXPECT_NE(ReportRecorder::Boxes()[0].find("X=8193, Y=2"), std::string::npos);
    // A failed canvas leaves its record consistent: no pixels, the default size.
    const LayerImage* failed = LayerImageOf(FindNodeByPath(gLayerTreeRoot, "W1", kNodeFolder));
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->pixels, nullptr);
    EXPECT_EQ(failed->width, 1);
}

TEST_F(LayerTree, SharedRecordsLiveUntilTheirLastLayer) {
    Folder("W0", 10, 10);
    TreeNode* a = Leaf("W0/a", 2, 2, 0xFF0000FF);
    TreeNode* b = CreateTreeNode(gLayerTreeRoot, "W0/b", kNodeLeaf, 2);
    LayerImage* shared = AttachSharedLayerImage(b, LayerImageOf(a));
    EXPECT_EQ(shared->referenceCount, 2);
    DestroyLayer(a);
    EXPECT_EQ(FindNodeByPath(gLayerTreeRoot, "W0/a", kNodeLeaf), nullptr);
    ASSERT_EQ(LayerImageOf(b), shared);
    EXPECT_EQ(shared->referenceCount, 1);
    EXPECT_EQ(PixelOf(*shared, 1, 1), 0xFF0000FFu);
    DestroyLayer(b);  // frees the record (the sanitizer build checks it)
    EXPECT_EQ(FindNodeByPath(gLayerTreeRoot, "W0/b", kNodeLeaf), nullptr);
}

TEST_F(LayerTree, DestroyingClearsOutsideReferences) {
    static TreeNode* forgottenScreen;
    static TreeNode* forgottenTarget;
    forgottenScreen = forgottenTarget = nullptr;
    const RestoreOnExit forgetScreen(gForgetScreenLayerNode, [](TreeNode* n) { forgottenScreen = n; });
    const RestoreOnExit forgetTarget(gForgetMessageTextTarget, [](TreeNode* n) { forgottenTarget = n; });
    Folder("W0", 10, 10);
    TreeNode* group = Folder("W0/g", 4, 4);
    TreeNode* leaf = Leaf("W0/g/a", 2, 2, 0);
    Img(group).screenLayerFlag = 1;
    Img(leaf).textTargetFlag = 1;
    DestroyLayerSubtree(group);
    EXPECT_EQ(forgottenScreen, group);
    EXPECT_EQ(forgottenTarget, leaf);
    EXPECT_EQ(FindNodeByPath(gLayerTreeRoot, "W0/g", kNodeFolder), nullptr);
}

TEST_F(LayerTree, DestroyedScreenLayerLeavesTheWindowRecords) {
    WindowRecord window;
    WindowRecord* const saved = gWindows[2];
    gWindows[2] = &window;
    TreeNode* screen = Folder("W0", 4, 4);
    window.screenLayer = screen;
    Img(screen).screenLayerFlag = 1;
    DestroyLayerSubtree(screen);
    EXPECT_EQ(window.screenLayer, nullptr);
    gWindows[2] = saved;
}

TEST_F(LayerTree, DragLayerPictureAndItsDestruction) {
    TreeNode* screen = Folder("W0", 40, 40);
    TreeNode* group = Folder("W0/g", 20, 20);
    TreeNode* leaf = Leaf("W0/g/a", 3, 2, 0xFF123456);
    Img(screen).x = 1;
    Img(group).x = 10;
    Img(group).y = 20;
    Img(leaf).x = 2;
    Img(leaf).y = -4;
    const LayerPicture p = GetLayerAbsolutePicture(leaf, LayerImageOf(leaf));
    EXPECT_EQ(p.x, 13);
    EXPECT_EQ(p.y, 16);
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.pitch, 12);
    EXPECT_EQ(p.pixels, Img(leaf).pixels);
    EXPECT_TRUE(IsDragLayerHit(15, 17, p.x, p.y, p.width, p.height, p.pixels, p.pitch));

    gDragLayer.enabled = 1;
    gDragLayer.node = leaf;
    gDragLayer.image = LayerImageOf(leaf);
    DestroyLayerSubtree(group);
    EXPECT_EQ(gDragLayer.enabled.load(), 0);
    EXPECT_EQ(gDragLayer.node, nullptr);
    EXPECT_EQ(gDragLayer.image, nullptr);
}

TEST_F(LayerTree, OrderMovesAndSwaps) {
    TreeNode* screen = Folder("W0", 10, 10);
    TreeNode* a = Leaf("W0/a", 1, 1, 0xFFAAAAAA, 1);
    TreeNode* b = Leaf("W0/b", 1, 1, 0xFFBBBBBB, 2);
    TreeNode* c = Leaf("W0/c", 1, 1, 0xFFCCCCCC, 3);
    EXPECT_EQ(SetNodeOrder(a, 3), 1);  // after the sibling with an equal key
    EXPECT_EQ(screen->firstChild, b);
    EXPECT_EQ(screen->lastChild, a);
    EXPECT_EQ(SetNodeOrder(nullptr, 3), 0);

    Img(b).x = 5;
    SwapLayers(b, c, 0);  // names and z-orders only
    EXPECT_EQ(LayerImageOf(FindNodeByPath(gLayerTreeRoot, "W0/b", kNodeLeaf))->pixels[0], 0xCC);
    EXPECT_EQ(LayerImageOf(FindNodeByPath(gLayerTreeRoot, "W0/c", kNodeLeaf))->pixels[0], 0xBB);
    EXPECT_EQ(b->orderKey, 3);
    EXPECT_EQ(c->orderKey, 2);
    EXPECT_EQ(Img(b).x, 5);
    SwapLayers(b, c, 1);
    EXPECT_EQ(Img(b).x, 0);
    EXPECT_EQ(Img(c).x, 5);
    Img(b).opacity = 10;
    Img(b).blendMode = 3;
    SwapLayers(b, c, 2);
    EXPECT_EQ(Img(c).opacity, 10);
    EXPECT_EQ(Img(c).blendMode, 3);
    EXPECT_EQ(Img(b).opacity, 256);

    // A folder swapped with a leaf stays a folder that a folder path finds.
    TreeNode* folder = Folder("W0/f", 2, 2, 4);
    SwapLayers(folder, a, 0);
    EXPECT_EQ(FindNodeByPath(gLayerTreeRoot, "W0/a", kNodeFolder), folder);
    EXPECT_EQ(FindNodeByPath(gLayerTreeRoot, "W0/f", kNodeLeaf), a);
}

TEST(LayerRecord, StoredFormHasFixedOffsetsAndNoPointers) {
    LayerImage image;
    image.width = 640;
    image.height = -2;
    image.opacity = 200;
    image.x = -3;
    image.blendMode = -1;
    image.saturation = 77;
    image.drawFloats[1] = 1.5f;
    image.referenceCount = 2;
    image.resampleFlag = 1;
    std::strcpy(image.maskLayerPath, "mask");
    uint8_t stored[kStoredLayerImageSize];
    std::vector<uint8_t> pixels(16, 0xAB);
    image.pixels = pixels.data();
    StoreLayerImageRecord(image, stored);
    image.pixels = nullptr;
    auto u32 = [&](size_t at) { return stored[at] | stored[at + 1] << 8 | stored[at + 2] << 16 | uint32_t(stored[at + 3]) << 24; };
    EXPECT_EQ(u32(112), 640u);
    EXPECT_EQ(u32(116), 0xFFFFFFFEu);
    EXPECT_EQ(stored[120], 200);
    EXPECT_EQ(stored[121], 0);
    EXPECT_EQ(stored[96], 0xFD);
    EXPECT_EQ(stored[127], 0xFF);
    EXPECT_EQ(stored[129], 1);   // visible
    EXPECT_EQ(stored[122], 0);   // mask progress 256
    EXPECT_EQ(stored[123], 1);
    EXPECT_EQ(stored[153], 1);
    EXPECT_EQ(u32(492), 77u);
    EXPECT_EQ(u32(496), 0x808080u);
    EXPECT_EQ(u32(76), 0u);      // pointer fields are stored as 0
    EXPECT_EQ(u32(144), 0u);
    EXPECT_EQ(u32(156), 0u);
    EXPECT_EQ(u32(504), 0u);
    for (size_t i = 512; i < kStoredLayerImageSize; ++i) ASSERT_EQ(stored[i], 0) << i;

    LayerImage back;
    LoadStoredLayerImageRecord(stored, &back);
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, -2);
    EXPECT_EQ(back.x, -3);
    EXPECT_EQ(back.blendMode, -1);
    EXPECT_EQ(back.drawFloats[1], 1.5f);
    EXPECT_EQ(back.pixels, nullptr);
    EXPECT_EQ(back.maskLayerPath[0], 0);
}

bool OnALine(const void* p) { return reinterpret_cast<uintptr_t>(p) % 64 == 0; }

// Every way the engine gets pixels starts them on a 64-byte boundary, the
// heap's own blocks (16 past one for large blocks) included: new buffers of
// odd and frame sizes, buffers grown and shrunk (contents kept), cleared
// blocks, canvases and the scale buffer.
TEST_F(LayerTreeTest, PixelBuffersStartOnACacheLine) {
    uint8_t* p = AllocPixelBuffer(nullptr, 3, 7, "x");
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(OnALine(p));
    for (int i = 0; i < 4 * 3 * 7; ++i) p[i] = static_cast<uint8_t>(i * 7 + 1);
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{5, 3}, std::pair{1281, 719}, std::pair{2048, 1024}}) {
        p = AllocPixelBuffer(p, w, h, "x");
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(OnALine(p)) << w << "x" << h;
        for (int i = 0; i < 4 * 5 * 3; ++i) ASSERT_EQ(p[i], static_cast<uint8_t>(i * 7 + 1)) << w << "x" << h;
    }
    FreePixelBuffer(p);
    for (size_t bytes : {size_t{1}, size_t{100}, PixelBufferBytes(1280, 720)}) {
        uint8_t* zeroed = NewZeroedPixelBlock(bytes);
        uint8_t* plain = NewPixelBlock(bytes);
        ASSERT_TRUE(zeroed && plain);
        EXPECT_TRUE(OnALine(zeroed) && OnALine(plain)) << bytes;
        for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(zeroed[i], 0) << i;
        FreePixelBuffer(zeroed);
        FreePixelBuffer(plain);
    }
    for (auto [w, h] : {std::pair{1280, 720}, std::pair{33, 9}})
        EXPECT_TRUE(OnALine(Img(Folder(("W" + std::to_string(w)).c_str(), w, h)).pixels)) << w;
    ZeroedBytes scale;
    for (size_t bytes : {size_t{0}, size_t{20}, size_t{4} * 1920 * 1080}) {
        ASSERT_TRUE(scale.Allocate(bytes));
        EXPECT_TRUE(OnALine(scale.data())) << bytes;
        for (size_t i = 0; i < bytes; i += 997) ASSERT_EQ(scale.data()[i], 0);
    }
}

TEST(PixelBuffers, SizesAndLimits) {
    EXPECT_EQ(PixelBufferBytes(3, 2), 4u * 3 * 3 + 4);
    EXPECT_EQ(PixelBufferBytes(8192, 8192), 4ull * 8192 * 8193 + 4);
    ReportRecorder reports;
    uint8_t* p = AllocPixelBuffer(nullptr, 2, 2, "x");
    ASSERT_NE(p, nullptr);
    p[0] = 7;
    uint8_t* q = AllocPixelBuffer(p, 8193, 1, "x");  // refused: the old buffer stays
    EXPECT_EQ(q, nullptr);
    EXPECT_EQ(AllocPixelBuffer(nullptr, 1, 8193, "x"), nullptr);
    EXPECT_EQ(AllocPixelBuffer(nullptr, 5, -1, "x"), nullptr);  // a negative pixel count
    // A side of 0: an image without pixels, its buffer the 4 spare bytes.
    EXPECT_EQ(PixelBufferBytes(0, 5), 4u);
    EXPECT_EQ(PixelBufferBytes(5, 0), 4u);
    uint8_t* empty = AllocPixelBuffer(nullptr, 0, 5, "x");
    EXPECT_NE(empty, nullptr);
    FreePixelBuffer(empty);
    p = AllocPixelBuffer(p, 4, 4, "x");  // resized, contents kept
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 7);
    FreePixelBuffer(p);
    EXPECT_EQ(reports.Codes(), (std::vector<int>{100010, 100010, 100010}));
    EXPECT_EQ(ReportRecorder::Boxes().size(), 2u);
    gQuitRequested = 0;
}

}  // namespace
