// Helpers of the layer, compositor and image tests: a layer tree made in code,
// layers with given pixels, and the error codes a call reported.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/error_report.h"
#include "core/tree_roots.h"
#include "graphics/blend_rows.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_primitives.h"
#include "platform/dialogs.h"

// The error codes reported while it lives (every report also goes to standard
// error as "error NNNNNN"), and the message boxes shown.
class ReportRecorder {
public:
    ReportRecorder() {
        ResetErrorReports();
        ClearRecordedDialogs();
        ::testing::internal::CaptureStderr();
    }
    ~ReportRecorder() {
        if (!stopped_) ::testing::internal::GetCapturedStderr();
    }
    std::vector<int> Codes() {
        if (!stopped_) {
            text_ = ::testing::internal::GetCapturedStderr();
            stopped_ = true;
        }
        std::vector<int> codes;
        static const std::regex pattern("error ([0-9]{6})");
        for (auto it = std::sregex_iterator(text_.begin(), text_.end(), pattern); it != std::sregex_iterator(); ++it)
            codes.push_back(std::stoi((*it)[1]));
        return codes;
    }
    // The texts of the message boxes shown so far.
    static std::vector<std::string> Boxes() {
        std::vector<std::string> boxes;
        for (const DialogRecord& d : RecordedDialogs())
            if (d.kind == DialogRecord::kMessageBox) boxes.push_back(d.text);
        return boxes;
    }

private:
    bool stopped_ = false;
    std::string text_;
};

// A layer root (record of the given size, no pixels) made and torn down per test.
class LayerTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        InitPixelPrimitives(true, true);
        FillInterpolationTables();
        BuildBlendTables();
    }
    void SetUp() override {
        gQuitRequested = 0;
        gLayerTreeRoot = new TreeNode{};
        auto* root = new LayerImage{};
        root->width = 64;
        root->height = 64;
        root->referenceCount = 1;
        gLayerTreeRoot->payload = root;
        gLayerTreeRoot->payloadKind = kPayloadLayerImage;
        std::strcpy(gLayerBasePath, "W0");
    }
    void TearDown() override {
        DestroyLayerChildren(gLayerTreeRoot);
        delete LayerImageOf(gLayerTreeRoot);
        delete gLayerTreeRoot;
        gLayerTreeRoot = nullptr;
        gQuitRequested = 0;
    }

    // A folder with a cleared canvas, under the root ("W0") or a resolved path.
    TreeNode* Folder(const char* path, int32_t w, int32_t h, int64_t order = 1) {
        EXPECT_NE(CreateBlankLayer(path, w, h, order), nullptr);
        return FindNodeByPath(gLayerTreeRoot, path, kNodeFolder);
    }
    // A leaf with w x h pixels of one value (B + 256 G + 65536 R + 2^24 A).
    TreeNode* Leaf(const char* path, int32_t w, int32_t h, uint32_t pixel, int64_t order = 1) {
        TreeNode* node = CreateTreeNode(gLayerTreeRoot, path, kNodeLeaf, order);
        LayerImage* image = AttachNewLayerImage(node);
        image->width = w;
        image->height = h;
        image->pixels = AllocPixelBuffer(nullptr, w, h, path);
        for (int32_t i = 0; i < w * h; ++i) std::memcpy(image->pixels + 4 * i, &pixel, 4);
        return node;
    }
    static LayerImage& Img(TreeNode* node) {
        LayerImage* image = LayerImageOf(node);
        if (!image) std::abort();  // a fixture layer always has its record
        return *image;
    }
    static uint32_t PixelOf(const LayerImage& image, int32_t x, int32_t y) {
        uint32_t v;
        std::memcpy(&v, image.pixels + (static_cast<size_t>(y) * image.width + x) * 4, 4);
        return v;
    }
    static void SetPixel(LayerImage& image, int32_t x, int32_t y, uint32_t v) {
        std::memcpy(image.pixels + (static_cast<size_t>(y) * image.width + x) * 4, &v, 4);
    }
};

// A decoder test: one image record, its pixels freed and the quit flag cleared
// after each test.
class DecodedImageTest : public ::testing::Test {
protected:
    void SetUp() override { gQuitRequested = 0; }
    void TearDown() override {
        FreePixelBuffer(image.pixels);
        gQuitRequested = 0;
    }
    uint32_t Pixel(int x, int y) const {
        uint32_t v;
        std::memcpy(&v, image.pixels + (static_cast<size_t>(y) * image.width + x) * 4, 4);
        return v;
    }
    LayerImage image;
};
