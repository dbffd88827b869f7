// One-shot layer-to-layer operations of the image operation command: the
// target's image S is drawn onto, faded into, or compared with the image of
// another layer, once, at the moment of the command. Nothing is remembered for
// later frames; the compositor does the per-frame blending.
//
// S is placed with its top-left pixel at (x, y) of the destination D; only the
// part inside D is written (ComputeBlitClipRect). The second and third inputs
// of the fades (B and the rule image M) are read at S's own clipped
// coordinates, each with its own width; where one of them is smaller than that
// area its missing pixels read as 0. An input that shares its pixels with D is
// read from a copy taken first, so an operation never reads what it already
// wrote.
//
// Every operation returns 0: a missing layer or one without pixels makes it do
// nothing. None marks a layer dirty (the command marks them first).
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"

// The part of an image of width x height placed at (x, y) that lies inside D:
// destination start max(x, 0), max(y, 0); width and height 0 or less when
// nothing lies inside.
ClipRect ComputeBlitClipRect(const LayerImage& destination, int32_t width, int32_t height, int64_t x,
                             int64_t y);

// Source-over of S onto the second layer, with S's opacity. S's opacity 0
// changes nothing, not even D's has-alpha flag.
int BlendLayerOnto(TreeNode* target, TreeNode* second, int64_t x, int64_t y);
// The same with D's alpha scaled by D's own opacity.
int BlendLayerOntoWithDestOpacity(TreeNode* target, TreeNode* second, int64_t x, int64_t y);
// Third := S moved toward the second layer's image B by min(v, 255) + 1 (v
// below 0 counts as 0).
int BlendLayerWithOpacity(TreeNode* target, TreeNode* second, TreeNode* third, int64_t x, int64_t y,
                          int64_t v);
// Fourth := the rule-image transition from S (v = 0) to B (v = 255 and above)
// through the third layer's image M, vagueness w (256 a hard edge).
int CrossfadeLayersByMask(TreeNode* target, TreeNode* second, TreeNode* third, TreeNode* fourth,
                          int64_t x, int64_t y, int64_t v, int64_t w);
// Second := 0 where it equals S, else S.
int KeepDifferingPixels(TreeNode* target, TreeNode* second, int64_t x, int64_t y);
// Second keeps the pixels that equal S and becomes 0 elsewhere.
int KeepEqualPixels(TreeNode* target, TreeNode* second, int64_t x, int64_t y);
