// Presentation through the null window backend: small layer trees composed and
// presented, the frame the window received checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config_files.h"
#include "engine/engine_windows.h"
#include "core/screen_geometry.h"
#include "graphics/layer_compositor.h"
#include "core/window_config.h"
#include "graphics/blit_workers.h"
#include "graphics/presentation.h"
#include "graphics/scalers.h"
#include "platform/window_system.h"
#include "tests/graphics/layer_test_support.h"

namespace {

class Present : public LayerTreeTest {
protected:
    void SetUp() override {
        LayerTreeTest::SetUp();
        ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
        savedSettings_ = gSettings;
        gSettings.scaleMode = 1;
        gSettings.cpuScaleFilter = 1;
        gScreenGeometry = ScreenGeometry{};
        for (int i = 0; i < kWindowCount; ++i) {
            records_[i].index = i;
            records_[i].shown = 1;
            WindowCreateInfo info;
            info.clientWidth = 16;
            info.clientHeight = 16;
            records_[i].window = CreatePlatformWindow(info);
            savedWindows_[i] = gWindows[i];
            gWindows[i] = &records_[i];
        }
    }
    void TearDown() override {
        for (int i = 0; i < kWindowCount; ++i) gWindows[i] = savedWindows_[i];
        ShutdownWindowSystem();
        gSettings = savedSettings_;
        gScreenGeometry = ScreenGeometry{};
        gWindowConfigSource = WindowConfigValues{};
        InitPixelPrimitives(true, true);
        LayerTreeTest::TearDown();
    }

    // Window 0 in a normal window of w x h at the output size w x h.
    void Windowed(int32_t w, int32_t h) {
        gScreenGeometry.displayWidth = gScreenGeometry.outputWidth = w;
        gScreenGeometry.displayHeight = gScreenGeometry.outputHeight = h;
    }
    // A screen layer for window `index`: a folder of w x h under the root.
    TreeNode* Screen(int index, const char* path, int32_t w, int32_t h) {
        TreeNode* node = Folder(path, w, h, index + 1);
        records_[index].screenLayer = node;
        return node;
    }
    // The frame's steps for one window: compose, present, reset.
    void Frame(int index = 0) {
        ASSERT_EQ(ComposeWindowLayers(index), 0);
        ASSERT_EQ(PresentWindow(index), 0);
        ResetLayerDirtyRects();
    }
    PresentedFrame Shown(int index = 0) {
        PresentedFrame f;
        EXPECT_TRUE(GetPresentedFrame(records_[index].window, &f));
        return f;
    }
    static uint32_t At(const PresentedFrame& f, int x, int y) {
        uint32_t v;
        std::memcpy(&v, f.pixels.data() + (static_cast<size_t>(y) * f.width + x) * 4, 4);
        return v;
    }
    static std::vector<uint8_t> Canvas(const LayerImage& image) {
        return {image.pixels, image.pixels + 4 * static_cast<size_t>(image.width) * image.height};
    }
    // A 4 x 2 leaf whose pixels all differ, under the screen layer.
    TreeNode* Picture(const char* path) {
        TreeNode* leaf = Leaf(path, 4, 2, 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) SetPixel(Img(leaf), x, y, 0xFF000000u | (y * 4 + x + 1) * 0x101010u);
        return leaf;
    }
    static uint32_t PictureAt(int x, int y) { return 0xFF000000u | (y * 4 + x + 1) * 0x101010u; }

    WindowRecord records_[kWindowCount];
    WindowRecord* savedWindows_[kWindowCount] = {};
    SettingsState savedSettings_;
};

TEST_F(Present, UnscaledWindowShowsTheComposedTreeAndOnlyChangesAgain) {
    Windowed(6, 4);
    TreeNode* screen = Screen(0, "W0", 6, 4);
    TreeNode* back = Leaf("W0/back", 6, 4, 0xFF204060, 1);
    TreeNode* top = Leaf("W0/top", 2, 2, 0x80FFFFFF, 2);
    Img(top).hasAlpha = 1;
    Img(top).x = 3;
    Img(top).y = 1;
    Frame();
    PresentedFrame f = Shown();
    ASSERT_EQ(f.width, 6);
    ASSERT_EQ(f.height, 4);
    EXPECT_EQ(f.destX, 0);
    EXPECT_EQ(f.destY, 0);
    EXPECT_EQ(f.presentCount, 1u);
    EXPECT_EQ(f.pixels, Canvas(Img(screen)));
    EXPECT_EQ(At(f, 0, 0), 0xFF204060u);
    EXPECT_NE(At(f, 3, 1), 0xFF204060u) << "the half-transparent child is blended in";
    EXPECT_EQ(records_[0].drawn, 1);
    EXPECT_EQ(records_[0].bitmapInfo.width, 6);
    EXPECT_EQ(records_[0].bitmapInfo.height, -4);

    // Nothing changed: nothing is presented.
    Frame();
    EXPECT_EQ(Shown().presentCount, 1u);

    // A part changed: the whole layer is presented again (at the same size the
    // scalers give the layer's own pixels).
    SetPixel(Img(back), 0, 0, 0xFF0000FF);
    MarkLayerDirtyUpward(back);
    Img(top).x = 4;
    MarkLayerDirtyUpward(top);
    Frame();
    f = Shown();
    EXPECT_EQ(f.presentCount, 2u);
    EXPECT_EQ(f.width, 6);
    EXPECT_EQ(f.pixels, Canvas(Img(screen)));
    EXPECT_EQ(At(f, 0, 0), 0xFF0000FFu);
}

TEST_F(Present, OnlyChangedWindowsArePresented) {
    Windowed(4, 2);
    Screen(0, "W0", 4, 2);
    TreeNode* subScreen = Screen(1, "W1", 5, 3);
    Img(subScreen).x = 3;
    Img(subScreen).y = 2;
    Leaf("W0/a", 4, 2, 0xFF111111);
    TreeNode* b = Leaf("W1/b", 4, 2, 0xFF222222);
    Img(b).x = 1;
    Img(b).y = 1;
    for (int frame = 0; frame < 2; ++frame) {
        for (int w = 0; w < 2; ++w) {
            ASSERT_EQ(ComposeWindowLayers(w), 0);
            ASSERT_EQ(PresentWindow(w), 0);
        }
        ResetLayerDirtyRects();
    }
    EXPECT_EQ(Shown(0).presentCount, 1u);
    PresentedFrame sub = Shown(1);
    EXPECT_EQ(sub.presentCount, 1u);
    // A sub window shows its layer one to one at the layer's place, whatever
    // the output size.
    EXPECT_EQ(sub.width, 5);
    EXPECT_EQ(sub.height, 3);
    EXPECT_EQ(sub.destX, 3);
    EXPECT_EQ(sub.destY, 2);
    EXPECT_EQ(At(sub, 0, 0), 0u);
    EXPECT_EQ(At(sub, 1, 1), 0xFF222222u);

    Img(b).x = 0;
    MarkLayerDirtyUpward(b);
    for (int w = 0; w < 2; ++w) {
        ASSERT_EQ(ComposeWindowLayers(w), 0);
        ASSERT_EQ(PresentWindow(w), 0);
    }
    ResetLayerDirtyRects();
    EXPECT_EQ(Shown(0).presentCount, 1u);
    EXPECT_EQ(Shown(1).presentCount, 2u);
    EXPECT_EQ(At(Shown(1), 0, 1), 0xFF222222u);
    EXPECT_EQ(At(Shown(1), 0, 0), 0u);
}

TEST_F(Present, HiddenWindowIsPaintedBlackOnce) {
    Windowed(4, 2);
    TreeNode* screen = Screen(0, "W0", 4, 2);
    Leaf("W0/a", 4, 2, 0xFF123456);
    Frame();
    ASSERT_FALSE(Shown().black);

    records_[0].shown = 0;
    EXPECT_EQ(ComposeWindowLayers(0), 0);
    EXPECT_EQ(PresentWindow(0), 0);
    EXPECT_TRUE(Shown().black);
    EXPECT_EQ(records_[0].drawn, 0);
    EXPECT_EQ(records_[0].bitmapInfo.width, 1);

    // Something else draws into the window; a hidden window that is already
    // black is not painted again.
    const uint32_t pixel = 7;
    ASSERT_TRUE(PresentWindowFrame(records_[0].window, FrameView{reinterpret_cast<const uint8_t*>(&pixel), 1, 1, 4}, 0, 0));
    EXPECT_EQ(PresentWindow(0), 0);
    EXPECT_FALSE(Shown().black);

    // Shown again: the next change is presented.
    records_[0].shown = 1;
    MarkLayerChainDirty(screen);
    Frame();
    EXPECT_EQ(Shown().width, 4);
    EXPECT_EQ(At(Shown(), 3, 1), 0xFF123456u);
    EXPECT_EQ(records_[0].drawn, 1);

    // An invisible screen layer and a window without one count as hidden too.
    Img(screen).visible = 0;
    EXPECT_EQ(PresentWindow(0), 0);
    EXPECT_TRUE(Shown().black);
    records_[1].drawn = 1;
    EXPECT_EQ(PresentWindow(1), 0);
    EXPECT_TRUE(Shown(1).black);
}

// Window 0 with a 4 x 2 picture and an output of 8 x 4, 2 x 1 and 4 x 2,
// in a normal window.
TEST_F(Present, ScaledWindowNearestAndBilinear) {
    TreeNode* screen = Screen(0, "W0", 4, 2);
    Picture("W0/p");
    struct Case {
        const char* name;
        int32_t ow, oh;
        uint8_t filter;
        std::vector<uint32_t> want;  // row by row
    };
    const uint32_t p00 = PictureAt(0, 0), p10 = PictureAt(1, 0), p20 = PictureAt(2, 0), p30 = PictureAt(3, 0);
    const uint32_t p01 = PictureAt(0, 1), p11 = PictureAt(1, 1), p21 = PictureAt(2, 1), p31 = PictureAt(3, 1);
    const Case cases[] = {
        {"nearest doubles", 8, 4, 0,
         {p00, p00, p10, p10, p20, p20, p30, p30, p00, p00, p10, p10, p20, p20, p30, p30,
          p01, p01, p11, p11, p21, p21, p31, p31, p01, p01, p11, p11, p21, p21, p31, p31}},
        {"nearest shrinks", 2, 1, 0, {p00, p20}},
        // A bilinear shrink to 2 x 1 lands exactly on the first and last column.
        {"bilinear shrinks", 2, 1, 1, {p00, p30}},
        // One output pixel: the divisor of the positions is 100, not 0.
        {"bilinear to one pixel", 1, 1, 1, {p00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Windowed(c.ow, c.oh);
        gScreenGeometry.scaleBuffer.clear();
        gSettings.cpuScaleFilter = c.filter;
        MarkLayerChainDirty(screen);
        Frame();
        PresentedFrame f = Shown();
        ASSERT_EQ(f.width, c.ow);
        ASSERT_EQ(f.height, c.oh);
        EXPECT_EQ(records_[0].bitmapInfo.width, c.ow);
        EXPECT_EQ(records_[0].bitmapInfo.height, -c.oh);
        for (int32_t y = 0; y < c.oh; ++y)
            for (int32_t x = 0; x < c.ow; ++x) EXPECT_EQ(At(f, x, y), c.want[y * c.ow + x]) << x << "," << y;
    }
}

// The weights of a bilinear enlargement pass through the contrast curve: a
// ramp of 0 to 255 over two pixels widened to four gives weights 74 and 180
// at the inner pixels (positions 85 and 170 of 256).
TEST_F(Present, BilinearWeightsAndTheSingleThreadRounding) {
    TreeNode* screen = Screen(0, "W0", 2, 1);
    TreeNode* ramp = Leaf("W0/ramp", 2, 1, 0xFF000000);
    SetPixel(Img(ramp), 1, 0, 0xFFFFFFFF);
    Windowed(4, 1);
    Frame();
    PresentedFrame f = Shown();
    ASSERT_EQ(f.width, 4);
    const uint32_t want[] = {0xFF000000, 0xFF494949, 0xFFB3B3B3, 0xFFFFFFFF};  // 73 and 179
    for (int x = 0; x < 4; ++x) EXPECT_EQ(At(f, x, 0), want[x]) << x;

    // A larger canvas with every byte different: the threaded scaler, and the
    // single-thread one when the settings do not permit the SSE routines.
    DestroyLayerChildren(screen);
    LayerImage& layer = Img(screen);
    ASSERT_TRUE(ResizeLayerCanvas(&layer, 7, 5, "W0"));
    layer.width = 7;
    layer.height = 5;
    for (bool sse : {true, false}) {
        SCOPED_TRACE(sse ? "threaded" : "single thread");
        InitPixelPrimitives(sse, sse);
        for (int32_t i = 0; i < 7 * 5; ++i) {
            const uint32_t v = 0x9E3779B9u * (i + 1);
            std::memcpy(layer.pixels + 4 * i, &v, 4);
        }
        layer.composeRect = {0, 0, 3, 3};  // a part changed
        layer.changedFlag = 1;
        Windowed(11, 9);
        ASSERT_EQ(PresentWindow(0), 0);
        std::vector<uint32_t> expected(11 * 9);
        auto* src = reinterpret_cast<const uint32_t*>(layer.pixels);
        if (sse)
            ScaleImageBilinearThreaded(expected.data(), src, 0, 0, 600, 400, 7, 5, 1100, 900);
        else
            ScaleImageBilinear(expected.data(), src, 0, 0, 600, 400, 7, 5, 1100, 900);
        f = Shown();
        ASSERT_EQ(f.width, 11);
        ASSERT_EQ(f.height, 9);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 11; ++x) EXPECT_EQ(At(f, x, y), expected[y * 11 + x]) << x << "," << y;
        // The corners are the picture's corners.
        EXPECT_EQ(At(f, 0, 0), src[0]);
        EXPECT_EQ(At(f, 10, 8), src[7 * 5 - 1]);
    }
}

// Window 0 in full screen and in the maximised mode: the output centred in the
// display, the scaler chosen by the scale mode, the filter and the mode.
TEST_F(Present, FullScreenAndMaximisedChooseTheScalerAndCentre) {
    TreeNode* screen = Screen(0, "W0", 4, 2);
    Picture("W0/p");
    struct Case {
        const char* name;
        uint8_t fullScreen, maximised, scaleMode, filter;
        int32_t dw, dh, ow, oh;
        int32_t wantX, wantY;
        bool bilinear;  // else each picture pixel becomes a 2 x 2 block (or stays 1:1)
    };
    const Case cases[] = {
        {"no scale mode: centred as it is", 1, 0, 0, 1, 10, 6, 4, 2, 3, 2, false},
        {"fit with the nearest filter", 1, 0, 1, 0, 9, 5, 8, 4, 0, 0, false},
        {"fit with the bilinear filter", 1, 0, 1, 1, 12, 4, 8, 4, 2, 0, true},
        {"maximised is bilinear whatever the filter", 0, 1, 0, 0, 8, 6, 8, 4, 0, 1, true},
        // A game larger than the screen is shown at half size even without a
        // scale mode.
        {"no scale mode, halved output", 1, 0, 0, 1, 5, 3, 2, 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gScreenGeometry.mode.layout = c.fullScreen ? WindowLayout::kFullScreen
                                      : c.maximised ? WindowLayout::kMaximised
                                                    : WindowLayout::kNormal;
        gSettings.scaleMode = c.scaleMode;
        gSettings.cpuScaleFilter = c.filter;
        gScreenGeometry.displayWidth = c.dw;
        gScreenGeometry.displayHeight = c.dh;
        gScreenGeometry.outputWidth = c.ow;
        gScreenGeometry.outputHeight = c.oh;
        MarkLayerChainDirty(screen);
        Frame();
        PresentedFrame f = Shown();
        EXPECT_EQ(gScreenGeometry.presentOffsetX, c.wantX);
        EXPECT_EQ(gScreenGeometry.presentOffsetY, c.wantY);
        EXPECT_EQ(f.destX, c.wantX);
        EXPECT_EQ(f.destY, c.wantY);
        ASSERT_EQ(f.width, c.ow);
        ASSERT_EQ(f.height, c.oh);
        std::vector<uint32_t> expected(size_t(c.ow) * c.oh);
        auto* src = reinterpret_cast<const uint32_t*>(Img(screen).pixels);
        if (c.bilinear)
            ScaleImageBilinearThreaded(expected.data(), src, 0, 0, 300, 100, 4, 2, c.ow * 100, c.oh * 100);
        else
            ScaleImageNearestThreaded(expected.data(), src, 0, 0, 3, 1, 4, 2, c.ow, c.oh);
        EXPECT_EQ(std::memcmp(f.pixels.data(), expected.data(), f.pixels.size()), 0);
        if (!c.bilinear && c.ow >= 4) {
            EXPECT_EQ(At(f, c.ow - 1, c.oh - 1), PictureAt(3, 1));
        }
        if (c.ow == 2) {
            EXPECT_EQ(At(f, 1, 0), PictureAt(2, 0));
        }
    }
}

TEST_F(Present, NothingIsDrawnWithoutSomethingToDraw) {
    TreeNode* screen = Screen(0, "W0", 4, 2);
    Leaf("W0/a", 4, 2, 0xFF010203);
    LayerImage& layer = Img(screen);
    ASSERT_EQ(ComposeWindowLayers(0), 0);
    struct Case {
        const char* name;
        int32_t ow, oh;
        LayerRect compose;
        uint8_t quit;
    };
    const Case cases[] = {
        {"empty compose rectangle", 4, 2, kEmptyComposeRect, 0},
        {"reversed columns", 4, 2, {3, 0, 2, 1}, 0},
        {"zero output width", 0, 2, {0, 0, 3, 1}, 0},
        {"negative output height", 4, -2, {0, 0, 3, 1}, 0},
        {"quit pending", 4, 2, {0, 0, 3, 1}, 1},
        // No scale buffer can be this wide: nothing is scaled, nothing overrun.
        {"output wider than any buffer", 9000, 2, {0, 0, 3, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Windowed(c.ow, c.oh);
        layer.composeRect = c.compose;
        layer.changedFlag = 1;
        gQuitRequested = c.quit;
        EXPECT_EQ(PresentWindow(0), c.quit);
        EXPECT_EQ(Shown().presentCount, 0u);
        gQuitRequested = 0;
    }
}

// The output size grew after the ScaleBuffer was made (the game-size setting in
// a normal window): the presentation never scales past the buffer it has.
TEST_F(Present, ScaleBufferGrowsWithTheOutput) {
    TreeNode* screen = Screen(0, "W0", 4, 2);
    Picture("W0/p");
    Windowed(4, 2);
    ASSERT_TRUE(FitScaleBufferToOutput());
    EXPECT_EQ(gScreenGeometry.scaleBuffer.size(), 4u * 4 * 2 + 4 * 4 + 4);
    Windowed(40, 20);
    gSettings.cpuScaleFilter = 0;
    MarkLayerChainDirty(screen);
    Frame();
    PresentedFrame f = Shown();
    ASSERT_EQ(f.width, 40);
    EXPECT_GE(gScreenGeometry.scaleBuffer.size(), 4u * 40 * 20 + 4 * 40 + 4);
    EXPECT_EQ(At(f, 39, 19), PictureAt(3, 1));
    EXPECT_EQ(At(f, 9, 9), PictureAt(0, 0));

    for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {8193, 5}, {5, 8193}}) {
        Windowed(w, h);
        EXPECT_FALSE(FitScaleBufferToOutput()) << w << "x" << h;
    }
}

TEST_F(Present, RepaintShowsTheWholeLayerAtOnce) {
    Windowed(4, 2);
    TreeNode* screen = Screen(0, "W0", 4, 2);
    Leaf("W0/a", 4, 2, 0xFF445566);
    Frame();
    ASSERT_EQ(Shown().presentCount, 1u);

    // The window thread repaints the current canvas now and marks it for the
    // next frame.
    InvalidateWindowLayer(&records_[0]);
    EXPECT_EQ(Shown().presentCount, 2u);
    EXPECT_EQ(Shown().width, 4);
    EXPECT_EQ(At(Shown(), 0, 0), 0xFF445566u);
    EXPECT_EQ(Img(screen).changedFlag, 1);
    EXPECT_EQ(Img(screen).composeRect.right, 3);
    ASSERT_EQ(PresentWindow(0), 0);
    EXPECT_EQ(Shown().presentCount, 3u);
    ResetLayerDirtyRects();

    // A window that must show no frame stays black.
    records_[0].shown = 0;
    InvalidateWindowLayer(&records_[0]);
    EXPECT_TRUE(Shown().black);
    records_[0].shown = 1;

    // With the frames on the game thread the repaint waits for that thread's
    // next frame, which presents the whole layer though nothing changed.
    gWindowConfigSource.gameThreadMode = true;
    SetPixel(Img(screen), 0, 0, 0xFF999999);  // seen only when presented
    InvalidateWindowLayer(&records_[0]);
    EXPECT_TRUE(Shown().black);
    EXPECT_EQ(Img(screen).changedFlag, 0);
    Frame();
    EXPECT_EQ(Shown().width, 4);
    EXPECT_EQ(At(Shown(), 0, 0), 0xFF999999u);
    EXPECT_EQ(Shown().presentCount, 4u);
    Frame();
    EXPECT_EQ(Shown().presentCount, 4u);
}

TEST_F(Present, CompositionOfHiddenAndFailingWindows) {
    Windowed(4, 2);
    TreeNode* screen = Screen(0, "W0", 4, 2);
    Leaf("W0/a", 4, 2, 0xFF010101);
    records_[0].shown = 0;
    EXPECT_EQ(ComposeWindowLayers(0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0u) << "a hidden window is not composed";
    EXPECT_EQ(records_[0].drawn, 0);
    records_[0].shown = 1;
    EXPECT_EQ(ComposeWindowLayers(0), 0);
    EXPECT_EQ(PixelOf(Img(screen), 0, 0), 0xFF010101u);
    EXPECT_EQ(records_[0].drawn, 1);
    EXPECT_EQ(ComposeWindowLayers(2), 0) << "a window without a screen layer";

    // A mask layer of another size stops the frame.
    TreeNode* masked = Leaf("W0/m", 4, 2, 0xFFFFFFFF, 2);
    Leaf("W0/mask", 3, 2, 0xFFFFFFFF, 3);
    std::strcpy(Img(masked).maskLayerPath, "mask");
    Img(masked).maskProgress = 128;
    MarkLayerDirtyUpward(masked);
    ReportRecorder reports;
    EXPECT_EQ(ComposeWindowLayers(0), -1);
    EXPECT_EQ(reports.Codes(), std::vector<int>{100310});
}

}  // namespace
