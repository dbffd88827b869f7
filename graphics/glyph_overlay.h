// The vector form of the smoothed glyph composite over layer pixels (one
// colour along the run). Internal to glyph drawing.
#pragma once
#include <cstdint>

// Composites `count` consecutive pixels at `out` (B, G, R, A) with the
// coverage alphas of `mask` in groups of eight; returns how many it did (the
// caller does the rest). Needs a processor with AVX2.
int32_t OverlayGlyphPixelsAvx2(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b, uint8_t g, uint8_t r);
