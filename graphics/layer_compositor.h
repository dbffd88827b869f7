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

// The four ways a child is blended, by has-alpha and mask use.
enum LayerBlendJobType : int32_t {
    kBlendJobOpaque = 101,        // source alpha ignored
    kBlendJobMask = 102,          // weighted by a mask layer
    kBlendJobSrcAlpha = 103,      // weighted by source alpha
    kBlendJobMaskSrcAlpha = 104,  // mask weight times source alpha
};

// One child's blend: rows 0..clip.height - 1 of the clipped part.
struct LayerBlendJob {
    int32_t type;
    ClipRect clip;
    LayerImage* destination;
    const LayerImage* source;
    const LayerImage* mask;  // job types 102 and 104
};

// Composes the folder's dirty rectangle. `flag` is 0 for a window's screen layer
// and 1 for nested folders and the immediate composition after a folder resize;
// the folder's has-alpha flag becomes 1 - flag. Returns 0, or -1 after a
// reported error (a mask layer of another size, 100310) or a mask path that
// does not resolve.
int ComposeLayerTree(TreeNode* folder, int32_t flag, int32_t depth);
// ComposeLayerTree with depth 0.
int ComposeLayer(TreeNode* folder, int32_t flag);

// Adds the dirty rectangle to the compose rectangle, or takes the whole canvas
// (and clears the whole-image flag) when that flag is set.
void AccumulateDirtyRect(LayerImage* image);
// The clipped part of `child` inside `parent`'s dirty rectangle.
ClipRect ComputeChildClipRect(const LayerImage& parent, const LayerImage& child);

// Fills gMaskWeightTable for a mask progress (1..255), vagueness and opacity.
void BuildMaskWeightTable(int32_t progress, int32_t vagueness, int32_t opacity);

// Runs rows [rowStart, rowEnd) of a blend job on the calling thread.
void RunLayerBlendRows(const LayerBlendJob& job, int32_t rowStart, int32_t rowEnd);
// Runs a blend job over the workers: the rows are split evenly in bands (with
// two workers, rows 0..h/2 and h/2..h); the bytes do not depend on the split.
void DispatchLayerBlendJob(const LayerBlendJob& job);
// Number of row bands a blend job is split into; 0 takes the engine's worker count.
extern int32_t gCompositorWorkerCount;
