// The pixel effects of the image operation command: brightness, saturation,
// colour balance, sepia, negative, threshold, the box blurs, mirrors, mosaic,
// block shuffle, waves, swirl, fills and alpha setting, and rectangle copies.
//
// ApplyPixelEffect prepares the output and runs one worker. Every worker reads
// the target image (B, G, R, A pixels, rows `width` pixels apart) over an
// inclusive rectangle that lies inside it. Threshold and fill work in a
// full-size image in place; every other worker writes a rectangle-sized image
// (rows rw pixels apart) whose pixel (x - x1, y - y1) comes from the input
// around (x, y). None of them blends, and all arithmetic is integer except the
// waves and the swirl's tables.
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "graphics/layer_image.h"

// Effect codes as the image operation command passes them.
enum PixelEffectCode : int32_t {
    kEffectBrightness = 1,
    kEffectBoxBlur = 2,           // window sums
    kEffectHorizontalBlur = 3,
    kEffectVerticalBlur = 4,
    kEffectBoxBlurRunning = 5,    // running sums; the same bytes as 2
    kEffectCopyWithProperties = 6,
    kEffectCopy = 7,
    kEffectBlockShuffle = 8,
    kEffectHorizontalMirror = 9,
    kEffectColourBalance = 10,
    kEffectThreshold = 17,
    kEffectMosaic = 18,
    kEffectHorizontalWave = 19,
    kEffectVerticalWave = 20,
    kEffectWave = 21,
    kEffectFillOrAlpha = 22,
    kEffectNegative = 25,
    kEffectSaturation = 27,
    kEffectVerticalMirror = 35,
    kEffectSepia = 36,
    kEffectSwirl = 37,
};

// Modes of effect 22.
enum FillMode : int32_t {
    kFillColour = 1,  // colour v & 0xFFFFFF, alpha 255
    kFillAlpha = 2,   // alpha v & 0xFF, colours kept
    kFillPixel = 3,   // the whole 32-bit v
};

// Directions of the waves.
enum WaveDirection : int32_t { kWaveHorizontal = 1, kWaveVertical = 2, kWaveBoth = 3 };

// The target image and the inclusive rectangle an effect works on.
struct PixelEffectArea {
    int32_t width = 0, height = 0;  // the target image
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int32_t Columns() const { return x2 - x1 + 1; }
    int32_t Rows() const { return y2 - y1 + 1; }
};

// Runs effect `code` on `target`'s image over x1..x2, y1..y2. With a layer
// count of 0 the result replaces the target's image (cropped to the rectangle
// except for 17 and 22, which change the target in place); otherwise it
// replaces `second`'s image and the target's pixels stay as they were. Effect 6
// also gives the second layer the target's display properties. `mode` is the
// fill mode of effect 22. Returns 0 (also for a target without pixels), or -1
// after a reported error; nothing changes after an error.
int ApplyPixelEffect(int32_t code, TreeNode* target, TreeNode* second, int32_t x1, int32_t y1,
                     int32_t x2, int32_t y2, int32_t v, int32_t w, int32_t layerCount, int32_t mode);

// The workers. `out` is rectangle-sized (rw x rh) unless noted; `in` is the
// full target image. `hasAlpha` is the target's has-alpha flag.
void AdjustBrightness(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v);
void BlurBox(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v, bool hasAlpha);
void BlurHorizontal(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v,
                    bool hasAlpha);
void BlurVertical(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v,
                  bool hasAlpha);
void BlurBoxRunningSum(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v,
                       bool hasAlpha);
void CopyPixelRect(uint32_t* out, const uint32_t* in, const PixelEffectArea& area);
// Draws from the engine's small random generator (NextSmallRandom).
void ShufflePixelBlocks(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v);
void FlipHorizontal(uint32_t* out, const uint32_t* in, const PixelEffectArea& area);
void FlipVertical(uint32_t* out, const uint32_t* in, const PixelEffectArea& area);
void AdjustColourBalance(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v);
// In place on the full-size `image`.
void ThresholdMonochrome(uint32_t* image, const PixelEffectArea& area, int32_t v);
void ApplyMosaic(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v);
void ApplyWaveDistortion(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v,
                         int32_t w, int32_t direction);
// In place on the full-size `image`; returns the has-alpha flag the fill leaves
// (modes 2 and 3), or `hasAlpha` unchanged (mode 1 and unknown modes, which
// change nothing).
bool FillRectOrAlpha(uint32_t* image, const PixelEffectArea& area, int32_t v, int32_t mode,
                     bool hasAlpha);
void InvertColours(uint32_t* out, const uint32_t* in, const PixelEffectArea& area);
void AdjustSaturation(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v);
void ConvertToSepia(uint32_t* out, const uint32_t* in, const PixelEffectArea& area);
// The swirl keeps its distance table for the last rectangle size.
void SwirlImage(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v);

// The 24 orders of a 2 x 2 block: row r names the old pixel (0 top-left,
// 1 top-right, 2 bottom-left, 3 bottom-right) that each position takes.
extern const uint8_t kShufflePermutationTable[24][4];

// Forgets the swirl's distance table and the blurs' scratch image, so a new
// session starts as the first did. The start-up runs it.
void ResetPixelEffectState();
