// The vector forms of the smoothed glyph composite over layer pixels (one
// colour along the run). Internal to glyph drawing and its tests.
#pragma once
#include <cstddef>
#include <cstdint>

// Composites `count` consecutive pixels at `out` (B, G, R, A) with the
// coverage alphas of `mask`; returns how many it did (the caller does the
// rest). The AVX2 form does groups of eight and needs a processor with AVX2;
// the AVX-512 form does the whole run and needs AVX-512F, BW and VL.
int32_t OverlayGlyphPixelsAvx2(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b, uint8_t g, uint8_t r);
int32_t OverlayGlyphPixelsAvx512(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b, uint8_t g,
                                 uint8_t r);
// The same over a whole upright cell: `rows` rows of `count` pixels, `pitch`
// bytes apart, with consecutive mask rows of `count` bytes; rows whose
// `rowValid` is 0 are left alone. Needs AVX-512F, BW and VL.
void OverlayGlyphCellAvx512(uint8_t* out, ptrdiff_t pitch, const uint8_t* mask, const uint8_t* rowValid,
                            int32_t count, int32_t rows, uint8_t b, uint8_t g, uint8_t r);

using OverlayGlyphPixels = int32_t (*)(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b, uint8_t g,
                                       uint8_t r);
// The widest form the processor runs, or null when it has neither.
OverlayGlyphPixels ChooseOverlayGlyphPixels();

using OverlayGlyphCell = void (*)(uint8_t* out, ptrdiff_t pitch, const uint8_t* mask, const uint8_t* rowValid,
                                  int32_t count, int32_t rows, uint8_t b, uint8_t g, uint8_t r);
// The whole-cell form when the processor runs it, else null.
OverlayGlyphCell ChooseOverlayGlyphCell();

// The forms glyph drawing uses: at start the widest the processor runs.
extern OverlayGlyphPixels gOverlayGlyphPixels;
extern OverlayGlyphCell gOverlayGlyphCell;
// For tests and benchmarks only: with false, glyph drawing uses the AVX2 form
// even where AVX-512 is there, so both can be measured on one machine; true
// goes back to the widest form.
void SetOverlayGlyphAvx512Allowed(bool allowed);
