// Operations of the image operation command that change the frame of an image
// rather than its pixels: trimming fully transparent borders and growing or
// cutting the canvas by margins. The result goes to the second layer when the
// command names one (layer count above 0), else it replaces the target's image.
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "graphics/layer_image.h"

// Colour of the pixels a canvas gains: the transparent-pixel colour.
inline constexpr uint32_t kCanvasFillPixel = 0x00808080u;

// Bits of the trim side mask.
inline constexpr int32_t kTrimRight = 1;
inline constexpr int32_t kTrimLeft = 2;
inline constexpr int32_t kTrimBottom = 4;
inline constexpr int32_t kTrimTop = 8;

// Cuts the sides chosen by `sides` down to the bounding box of the pixels
// whose alpha is not 0. An image without such a pixel keeps its size. 0, or
// -1 after a reported error (size above 8192: the size box and 100010; no
// memory: 104030); the images are then as they were.
int TrimTransparentBorders(TreeNode* target, TreeNode* second, int32_t layerCount, int32_t sides);

// Gives the image margins: left, right, top, bottom pixels are added (cut when
// negative); new pixels are kCanvasFillPixel. A width or height of 0 or less
// shows the box "リサイズ後のサイズが不正です。" and returns -1 without a number; a
// side above 8192 shows the size box and reports 100010; no memory: 104030.
int ResizeLayerCanvas(TreeNode* target, TreeNode* second, int32_t layerCount, int32_t left,
                      int32_t right, int32_t top, int32_t bottom);

// Copies the part of an old image (width x height) placed at (left, top) of the
// canvas that lies inside the canvas.
void CopyIntoCanvas(uint8_t* canvas, int32_t canvasWidth, int32_t canvasHeight, const uint8_t* old,
                    int32_t width, int32_t height, int64_t left, int64_t top);
