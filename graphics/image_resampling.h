// Resizing a layer's image: an area of the target image, given in 1/100 pixel,
// scaled to a new size by one of eight methods, into the target itself or into
// a second layer.
//
// The five methods of this file map output positions to the source through
// integer tables in 1/256 pixel (bicubic, windowed sinc, linear supersampling)
// or whole pixels (point supersampling). Output rows and columns whose source
// lies before the image or past it are 0. The area may reach outside the image:
// taps of bicubic and sinc outside the image's bytes are skipped, and the
// supersampling methods read the nearest edge pixel there.
#pragma once
#include <cstdint>

#include "core/named_trees.h"

enum ResampleMethod : int32_t {
    kResampleNearest = 10,       // presentation scaler
    kResampleBilinear = 21,      // presentation scaler (threaded when SSE routines are permitted)
    kResampleBicubic = 31,
    kResampleLinearSuper = 41,   // mean of 2 x 2 bilinear samples; reduction only
    kResamplePoint2x4 = 42,      // mean of 2 x 4 point samples; reduction only
    kResamplePoint2x2 = 43,      // mean of 2 x 2 point samples; reduction only
    kResampleBoxShrink = 44,     // box shrink on the blit workers
    kResampleSinc = 51,          // windowed sinc, 5 x 5 taps
};


// Scales the area fx1..fx2, fy1..fy2 (1/100 pixel, inclusive corners) of
// `target`'s image to fw / 100 x fh / 100 pixels with `method`. With a layer
// count of 0 the result replaces the target's image, else `second`'s. A second
// layer of exactly the new size keeps its buffer, and one with the resample
// flag that is larger on both sides keeps its buffer and only reports the
// smaller size; a new buffer takes the target's has-alpha flag. Returns 0, or
// -1 after a reported error (the has-alpha flag may already be copied then).
int ResizeLayerFromSource(TreeNode* target, TreeNode* second, int32_t fx1, int32_t fy1, int32_t fx2,
                          int32_t fy2, int32_t fw, int32_t fh, int32_t layerCount, int32_t method);

// Runs `method` from the source image (srcWidth x srcHeight) into `out`
// (outWidth x outHeight pixels) over the area fx1..fx2, fy1..fy2 in 1/100
// pixel. Methods not in the table, and methods 41 to 43 asked to enlarge, write
// nothing.
void RunResampleMethod(int32_t method, uint32_t* out, const uint32_t* in, int32_t fx1, int32_t fy1,
                       int32_t fx2, int32_t fy2, int32_t srcWidth, int32_t srcHeight,
                       int32_t outWidth, int32_t outHeight);

// The kernel of method 51: sin(pi x) / (pi x), 1 at 0; and the window
// sinc(x) x sinc(x / 2), 0 where |trunc(x)| > 2.
double ComputeSinc(double x);
double ComputeLanczosWeight(double x);

// The workers, from the pixel area x1..x2, y1..y2 of a srcWidth x srcHeight
// image into outWidth x outHeight pixels.
void ResampleBicubic(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t srcWidth, int32_t srcHeight, int32_t outWidth, int32_t outHeight);
void ResampleLinear(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    int32_t srcWidth, int32_t srcHeight, int32_t outWidth, int32_t outHeight);
void ResampleSupersample2x4(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, int32_t srcWidth, int32_t srcHeight, int32_t outWidth,
                            int32_t outHeight);
void ResampleSupersample2x2(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2,
                            int32_t y2, int32_t srcWidth, int32_t srcHeight, int32_t outWidth,
                            int32_t outHeight);
void ResampleLanczos(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t srcWidth, int32_t srcHeight, int32_t outWidth, int32_t outHeight);

// The plain bicubic written tap by tap from the formula: the reference the
// fast ResampleBicubic is checked against.
void ResampleBicubicReference(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2,
                              int32_t y2, int32_t srcWidth, int32_t srcHeight, int32_t outWidth,
                              int32_t outHeight);

// Forgets the position tables, so a new session starts as the first did.
void ResetResamplingState();
