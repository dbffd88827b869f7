// The layer compositor: redraws the dirty rectangle of a folder layer's canvas
// from its children, in z-order, recursing into child folders first.
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "graphics/layer_image.h"

// The part of a child that lies inside its parent's dirty rectangle.
struct ClipRect {
    int32_t sourceX, sourceY;        // in the child's pixels
    int32_t destinationX, destinationY;  // in the parent's canvas
    int32_t width, height;
};

// Composes the folder's dirty rectangle. `flag` is 0 for a window's screen layer
// and 1 for nested folders and the immediate composition after a folder resize;
// the folder's has-alpha flag becomes 1 - flag. Returns 0, or -1 after a
// reported error (a mask layer of another size, 100310) or a mask path that
// does not resolve.
int ComposeLayerTree(TreeNode* folder, int32_t flag, int32_t depth);
// The frame's composition of window `window` (0..3): a window that is shown,
// has a screen layer and whose screen layer is visible is marked as drawn, and
// its screen layer is composed when it changed. -1 when the composition failed,
// else the quit flag.
int ComposeWindowLayers(int window);
// ComposeLayerTree with depth 0.
int ComposeLayer(TreeNode* folder, int32_t flag);

// Adds the dirty rectangle to the compose rectangle, or takes the whole canvas
// (and clears the whole-image flag) when that flag is set.
void AccumulateDirtyRect(LayerImage* image);
// The clipped part of `child` inside `parent`'s dirty rectangle.
ClipRect ComputeChildClipRect(const LayerImage& parent, const LayerImage& child);

// Fills gMaskWeightTable for a mask progress (1..255), vagueness and opacity.
void BuildMaskWeightTable(int32_t progress, int32_t vagueness, int32_t opacity);

