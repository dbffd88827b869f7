// Turning a layer's image about its centre. The image keeps its size; 0 and 180
// degrees are exact copies and reflections, other angles step the source
// position in 16.16 fixed point along each row.
#pragma once
#include <cstdint>

#include "core/named_trees.h"

enum RotationMode : int32_t {
    kRotateClearOutside = 11,  // pixels whose source lies outside the image become 0
    kRotateKeepOutside = 12,   // such pixels keep the output's previous content
};


// Turns `target`'s image by `angle` degrees (any value; taken mod 360) with
// `mode` into the target (layer count 0) or into `second`. The rectangle is
// not used. The output's has-alpha flag is the target's for multiples of 180,
// else 1. Returns 0, or -1 after a reported error.
int RotateLayerFromSource(TreeNode* target, TreeNode* second, int32_t x1, int32_t y1, int32_t x2,
                          int32_t y2, int32_t angle, int32_t layerCount, int32_t mode);

// The workers: `out` and `in` are both width x height.
void RotateBlitClearOutside(uint32_t* out, const uint32_t* in, int32_t width, int32_t height,
                            int32_t angle);
void RotateBlitKeepOutside(uint32_t* out, const uint32_t* in, int32_t width, int32_t height,
                           int32_t angle);
