// The effects that move pixels without changing them: the rectangle copies,
// the mirrors, the 2 x 2 block shuffle and the mosaic (which averages blocks).
#include <algorithm>
#include <cstring>

#include "core/random_numbers.h"
#include "graphics/pixel_effects.h"

const uint8_t kShufflePermutationTable[24][4] = {
    {3, 2, 1, 0}, {2, 3, 1, 0}, {3, 1, 2, 0}, {1, 3, 2, 0}, {2, 1, 3, 0}, {1, 2, 3, 0},
    {3, 2, 0, 1}, {2, 3, 0, 1}, {3, 0, 2, 1}, {0, 3, 2, 1}, {2, 0, 3, 1}, {0, 2, 3, 1},
    {3, 1, 0, 2}, {1, 3, 0, 2}, {3, 0, 1, 2}, {0, 3, 1, 2}, {1, 0, 3, 2}, {0, 1, 3, 2},
    {2, 1, 0, 3}, {1, 2, 0, 3}, {2, 0, 1, 3}, {0, 2, 1, 3}, {1, 0, 2, 3}, {0, 1, 2, 3},
};

namespace {

inline const uint32_t* Row(const uint32_t* in, const PixelEffectArea& area, int32_t y) {
    return in + static_cast<ptrdiff_t>(y) * area.width;
}
inline uint32_t* OutRow(uint32_t* out, const PixelEffectArea& area, int32_t y) {
    return out + static_cast<ptrdiff_t>(y - area.y1) * area.Columns();
}

// Reorders the colour bytes of the 2 x 2 block at local (x, y) of the
// rectangle-sized `out`; the alpha bytes stay where they are.
void ShuffleBlock(uint32_t* out, int32_t rw, int32_t x, int32_t y) {
    uint32_t* top = out + static_cast<ptrdiff_t>(y) * rw + x;
    uint32_t* bottom = top + rw;
    uint32_t* cells[4] = {top, top + 1, bottom, bottom + 1};
    const uint32_t old[4] = {*cells[0], *cells[1], *cells[2], *cells[3]};
    const uint8_t* order = kShufflePermutationTable[NextSmallRandom() % 24];
    for (int k = 0; k < 4; ++k) *cells[k] = (old[order[k]] & 0x00FFFFFFu) | (old[k] & 0xFF000000u);
}

// Floor division for the mosaic grid, whose anchor may lie right of a column.
inline int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

void CopyPixelRect(uint32_t* out, const uint32_t* in, const PixelEffectArea& area) {
    const size_t bytes = 4 * static_cast<size_t>(area.Columns());
    for (int32_t y = area.y1; y <= area.y2; ++y) std::memcpy(OutRow(out, area, y), Row(in, area, y) + area.x1, bytes);
}

// The mirrors take the rectangle's pixels from the mirrored whole image: the
// columns come from the other side of the image (W - 1 - x), the rows from the
// top down (y2 - y). Over the whole image that is the plain mirror; a
// rectangle off the centre shows another part of the image than it covers.
// The command keeps the rectangle inside the image, so both reads stay inside:
// W - 1 - x lies in 0..W - 1 for x in 0..W - 1, and y2 - y in 0..y2 - y1.
void FlipHorizontal(uint32_t* out, const uint32_t* in, const PixelEffectArea& area) {
    for (int32_t y = area.y1; y <= area.y2; ++y) {
        const uint32_t* src = Row(in, area, y);
        uint32_t* dst = OutRow(out, area, y);
        for (int32_t x = area.x1; x <= area.x2; ++x) dst[x - area.x1] = src[area.width - 1 - x];
    }
}

void FlipVertical(uint32_t* out, const uint32_t* in, const PixelEffectArea& area) {
    const size_t bytes = 4 * static_cast<size_t>(area.Columns());
    for (int32_t y = area.y1; y <= area.y2; ++y)
        std::memcpy(OutRow(out, area, y), Row(in, area, area.y2 - y) + area.x1, bytes);
}

void ShufflePixelBlocks(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v) {
    CopyPixelRect(out, in, area);
    const int32_t passes = v / 2, rw = area.Columns(), rh = area.Rows();
    // From pass min(rw, rh) - 1 on no block fits, so no number is drawn either.
    const int32_t lastUseful = std::min(rw, rh) - 1;
    for (int32_t k = 0; k < passes && k < lastUseful; ++k) {
        // Local coordinates: the sweeps start k pixels in from the corners.
        int32_t blocksPerRow = 0;
        for (int32_t x = k; x < rw - 1; x += 2) ++blocksPerRow;
        for (int32_t y = k; y < rh - 1; y += 2)
            for (int32_t x = k; x < rw - 1; x += 2) ShuffleBlock(out, rw, x, y);
        for (int32_t y = rh - 2; y >= k; y -= 2)
            for (int32_t b = 0, x = rw - 2 - k; b < blocksPerRow; ++b, x -= 2) ShuffleBlock(out, rw, x, y);
    }
}

void ApplyMosaic(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v) {
    const int64_t size = v < 1 ? 1 : v;
    // The grid is anchored at the centre so that the blocks at both edges match.
    const int64_t anchorX = (int64_t{area.x2} + 1) / 2, anchorY = (int64_t{area.y2} + 1) / 2;
    auto blockEnd = [size](int64_t at, int64_t anchor, int64_t last) {
        return std::min(anchor + (FloorDiv(at - anchor, size) + 1) * size, last + 1);
    };
    for (int64_t top = area.y1; top <= area.y2;) {
        const int64_t bottom = blockEnd(top, anchorY, area.y2);
        for (int64_t left = area.x1; left <= area.x2;) {
            const int64_t right = blockEnd(left, anchorX, area.x2);
            uint64_t sum[3] = {};
            for (int64_t y = top; y < bottom; ++y) {
                const uint32_t* src = Row(in, area, static_cast<int32_t>(y));
                for (int64_t x = left; x < right; ++x)
                    for (int c = 0; c < 3; ++c) sum[c] += (src[x] >> (8 * c)) & 255u;
            }
            const auto count = static_cast<uint64_t>((bottom - top) * (right - left));
            const uint32_t colour = static_cast<uint32_t>(sum[0] / count) | static_cast<uint32_t>(sum[1] / count) << 8 |
                                    static_cast<uint32_t>(sum[2] / count) << 16;
            for (int64_t y = top; y < bottom; ++y) {
                const uint32_t* src = Row(in, area, static_cast<int32_t>(y));
                uint32_t* dst = OutRow(out, area, static_cast<int32_t>(y)) - area.x1;
                for (int64_t x = left; x < right; ++x) dst[x] = colour | (src[x] & 0xFF000000u);
            }
            left = right;
        }
        top = bottom;
    }
}
