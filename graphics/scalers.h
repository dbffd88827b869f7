// The scalers of presentation and resizing: nearest neighbour, bilinear and the
// box shrink, from a 32-bit source image into a 32-bit destination whose rows
// are `destination width` pixels apart. The threaded ones hand their rows to
// the blit workers; all of them write every destination pixel (cleared where no
// source pixel lies under it).
#pragma once
#include <cstdint>

// Nearest neighbour from the inclusive source rectangle x0..x1, y0..y1 (pixels).
void ScaleImageNearestThreaded(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0,
                               int32_t x1, int32_t y1, int32_t srcWidth, int32_t srcHeight,
                               int32_t dstWidth, int32_t dstHeight);

// Bilinear from the source rectangle x0..x1, y0..y1 in 1/100 pixel into a
// destination of dstWidth x dstHeight in 1/100 pixel (dstWidth / 100 pixels
// wide). The weights pass through a contrast curve. The threaded version rounds
// once at the end; ScaleImageBilinear rounds each stage and runs on the calling
// thread.
void ScaleImageBilinearThreaded(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0,
                                int32_t x1, int32_t y1, int32_t srcWidth, int32_t srcHeight,
                                int32_t dstWidth, int32_t dstHeight);
void ScaleImageBilinear(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1, int32_t srcWidth, int32_t srcHeight, int32_t dstWidth,
                        int32_t dstHeight);

// Box shrink by n = srcWidth / dstWidth: each destination pixel is the mean of an
// n x n block starting at (left, top) (n = 2 rounds like the halving primitive).
void ShrinkImageThreaded(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, int32_t srcWidth, int32_t srcHeight,
                         int32_t dstWidth, int32_t dstHeight);

// The contrast curve of the bilinear weights: (f - 128) x 1.25 + 128, limited to
// 0..255.
int BilinearContrast(int f);
