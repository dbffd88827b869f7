// The smoothed cell mask's rows from the 4 x 4 supersampled 1-bit bitmap, many
// pixels at a time. Internal to glyph drawing and its tests.
#pragma once
#include <cstddef>
#include <cstdint>

// Output pixel k of a row is steps[the number of ink (clear) bits in the four
// bitmap rows from `source`, `rowBytes` apart, at columns 4k .. 4k + 3]; ink
// bits are 0, bit 7 of a byte the leftmost. Reads (count + 1) / 2 bytes of each
// row and writes `count` bytes to `out`. Needs AVX2.
void SmoothedCoverageRowAvx2(const uint8_t* source, ptrdiff_t rowBytes, uint8_t* out, int32_t count,
                             const uint8_t steps[32]);

using SmoothedCoverageRow = void (*)(const uint8_t* source, ptrdiff_t rowBytes, uint8_t* out, int32_t count,
                                     const uint8_t steps[32]);
// The vector form when the processor runs it, else null.
SmoothedCoverageRow ChooseSmoothedCoverageRow();
