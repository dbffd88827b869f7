// The box blurs. The window of a pixel is [x - r, x + r] clipped to the
// rectangle, and each channel is the sum over the window divided by its
// length. Every blur keeps running sums (the window grows at the start of a
// line, slides in the middle and shrinks at the end), so its cost does not
// depend on the radius; the window-sum blur gives the same bytes by the same
// route, since both sums are exact.
//
// The divisions by the window length are exact multiplications: with
// m = ceil(2^40 / n), (s x m) >> 40 equals s / n for every sum s below 2^23
// (the sums of at most 16385 bytes).
#include <cstddef>
#include <vector>

#include "platform/aligned_blocks.h"
#include "graphics/pixel_effects.h"
#include "graphics/pixel_effects_internal.h"

namespace {

constexpr int kReciprocalShift = 40;

inline uint64_t Reciprocal(int32_t n) {
    return ((uint64_t{1} << kReciprocalShift) + static_cast<uint64_t>(n) - 1) / static_cast<uint64_t>(n);
}
inline uint32_t Divide(uint32_t sum, uint64_t reciprocal) {
    return static_cast<uint32_t>((sum * reciprocal) >> kReciprocalShift);
}

// The horizontal intermediate of the two-pass blurs: reused between calls.
std::vector<uint32_t, AlignedAllocator<uint32_t>> gBlurScratch;
// Column sums of the vertical pass, four per column.
std::vector<uint32_t> gColumnSums;

int32_t Radius(int32_t v) { return v < 1 ? 1 : v; }

// One horizontal pass over `rows` rows of `count` pixels. Without has-alpha the
// output keeps the A bytes of its input.
void BlurRows(uint32_t* out, ptrdiff_t outStride, const uint32_t* in, ptrdiff_t inStride,
              int32_t count, int32_t rows, int32_t radius, bool hasAlpha) {
    if (radius > count) radius = count;  // a wider window holds the same pixels
    for (int32_t y = 0; y < rows; ++y) {
        const uint32_t* src = in + y * inStride;
        uint32_t* dst = out + y * outStride;
        uint32_t sum[4] = {};
        auto add = [&](uint32_t p, int sign) {
            for (int c = 0; c < 4; ++c) sum[c] += static_cast<uint32_t>(sign) * ((p >> (8 * c)) & 255u);
        };
        // Window [i - r, i + r] ∩ [0, count - 1]; starts as [0, min(r, count - 1)].
        int32_t hi = radius < count - 1 ? radius : count - 1;
        for (int32_t k = 0; k <= hi; ++k) add(src[k], 1);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t lo = i - radius > 0 ? i - radius : 0;
            const uint64_t reciprocal = Reciprocal(hi - lo + 1);
            uint32_t p = Divide(sum[0], reciprocal) | (Divide(sum[1], reciprocal) << 8) |
                         (Divide(sum[2], reciprocal) << 16);
            p |= hasAlpha ? Divide(sum[3], reciprocal) << 24 : src[i] & 0xFF000000u;
            dst[i] = p;
            if (i - radius >= 0) add(src[i - radius], -1);
            if (hi + 1 < count && i + radius + 1 <= count - 1) add(src[++hi], 1);
        }
    }
}

// One vertical pass: column sums for all columns at once, so every row is read
// in order.
void BlurColumns(uint32_t* out, ptrdiff_t outStride, const uint32_t* in, ptrdiff_t inStride,
                 int32_t count, int32_t rows, int32_t radius, bool hasAlpha) {
    if (radius > rows) radius = rows;
    gColumnSums.assign(4 * static_cast<size_t>(count), 0);
    uint32_t* sums = gColumnSums.data();
    auto addRow = [&](int32_t y, int sign) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(in + y * inStride);
        const auto s = static_cast<uint32_t>(sign);
        for (int32_t k = 0; k < 4 * count; ++k) sums[k] += s * bytes[k];
    };
    int32_t hi = radius < rows - 1 ? radius : rows - 1;
    for (int32_t k = 0; k <= hi; ++k) addRow(k, 1);
    for (int32_t y = 0; y < rows; ++y) {
        const int32_t lo = y - radius > 0 ? y - radius : 0;
        const uint64_t reciprocal = Reciprocal(hi - lo + 1);
        auto* dst = reinterpret_cast<uint8_t*>(out + y * outStride);
        const auto* src = reinterpret_cast<const uint8_t*>(in + y * inStride);
        for (int32_t k = 0; k < 4 * count; ++k) {
            dst[k] = (k & 3) == 3 && !hasAlpha ? src[k] : static_cast<uint8_t>(Divide(sums[k], reciprocal));
        }
        if (y - radius >= 0) addRow(y - radius, -1);
        if (y + radius + 1 <= rows - 1) addRow(++hi, 1);
    }
}

void BlurTwoPass(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v, bool hasAlpha) {
    const int32_t rw = area.Columns(), rh = area.Rows();
    gBlurScratch.resize(static_cast<size_t>(rw) * static_cast<size_t>(rh));
    const uint32_t* first = in + static_cast<ptrdiff_t>(area.y1) * area.width + area.x1;
    BlurRows(gBlurScratch.data(), rw, first, area.width, rw, rh, Radius(v), hasAlpha);
    BlurColumns(out, rw, gBlurScratch.data(), rw, rw, rh, Radius(v), hasAlpha);
}

}  // namespace

void BlurHorizontal(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v, bool hasAlpha) {
    const uint32_t* first = in + static_cast<ptrdiff_t>(area.y1) * area.width + area.x1;
    BlurRows(out, area.Columns(), first, area.width, area.Columns(), area.Rows(), Radius(v), hasAlpha);
}

void BlurVertical(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v, bool hasAlpha) {
    const uint32_t* first = in + static_cast<ptrdiff_t>(area.y1) * area.width + area.x1;
    BlurColumns(out, area.Columns(), first, area.width, area.Columns(), area.Rows(), Radius(v), hasAlpha);
}

void BlurBox(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v, bool hasAlpha) {
    BlurTwoPass(out, in, area, v, hasAlpha);
}

void BlurBoxRunningSum(uint32_t* out, const uint32_t* in, const PixelEffectArea& area, int32_t v,
                       bool hasAlpha) {
    BlurTwoPass(out, in, area, v, hasAlpha);
}

void ReleaseBlurScratch() {
    decltype(gBlurScratch)().swap(gBlurScratch);
    std::vector<uint32_t>().swap(gColumnSums);
}
