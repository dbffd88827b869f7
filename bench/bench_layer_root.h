// A layer root of its own for a bench case: made when the case starts and
// released with every layer under it when the case ends, so no case draws on
// a tree another case has already freed.
#pragma once
#include <cstdint>

#include "core/tree_roots.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"

class BenchLayerRoot {
public:
    BenchLayerRoot(int32_t width, int32_t height) {
        gLayerTreeRoot = new TreeNode{};
        auto* root = new LayerImage{};
        root->width = width;
        root->height = height;
        root->referenceCount = 1;
        gLayerTreeRoot->payload = root;
        gLayerTreeRoot->payloadKind = kPayloadLayerImage;
    }
    ~BenchLayerRoot() {
        DestroyLayerChildren(gLayerTreeRoot);
        delete LayerImageOf(gLayerTreeRoot);
        delete gLayerTreeRoot;
        gLayerTreeRoot = nullptr;
    }
    BenchLayerRoot(const BenchLayerRoot&) = delete;
    BenchLayerRoot& operator=(const BenchLayerRoot&) = delete;
};
