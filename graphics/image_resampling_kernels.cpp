// Bicubic (4 x 4 taps) and windowed sinc (5 x 5 taps) resampling. A tap whose
// pixel lies before the image's first byte or past its last is skipped, and
// the weights of the taps that remain divide the sums; a tap past the end of a
// row but inside the image reads the next row's pixel, as the byte positions
// say.
//
// The fast bicubic computes the pixels whose 16 taps all lie inside the image
// with packed multiply-adds: the sums are the same integers as the plain
// version's, and the quotient of two integers below 2^23 truncated from its
// single-precision value is the integer quotient, so the bytes are the same.
#include <array>
#include <cmath>
#include <cstdlib>

#include "graphics/image_resampling.h"
#include "graphics/image_resampling_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// K[i] = trunc(256 k(i / 256)), k the cubic convolution kernel with a = -1.
const std::array<int32_t, 513>& CubicKernel() {
    static const std::array<int32_t, 513> table = [] {
        std::array<int32_t, 513> k{};
        for (int i = 0; i <= 512; ++i) {
            const double t = i / 256.0;
            const double v = t <= 1 ? 1 - 2 * t * t + t * t * t : 4 - 8 * t + 5 * t * t - t * t * t;
            k[i] = static_cast<int32_t>(256 * v);
        }
        return k;
    }();
    return table;
}

// trunc(256 x weight(d / 256)) for the distances d = 0 .. 767 of the sinc taps.
const std::array<int32_t, 768>& SincTable() {
    static const std::array<int32_t, 768> table = [] {
        std::array<int32_t, 768> t{};
        for (int d = 0; d < 768; ++d) t[d] = static_cast<int32_t>(256 * ComputeLanczosWeight(d / 256.0));
        return t;
    }();
    return table;
}

inline uint8_t ClampByte(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// The positions and valid runs of one call of a fixed-point method.
struct TapPlan {
    ValidRun columns, rows;
};
TapPlan PlanFixed(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t srcW, int32_t srcH, int32_t outW,
                  int32_t outH) {
    BuildFixedPositions(&gResampleColumns, outW, int64_t{x2} - x1 + 1);
    BuildFixedPositions(&gResampleRows, outH, int64_t{y2} - y1 + 1);
    TapPlan plan;
    plan.columns = FindValidRun(gResampleColumns, outW, 1, x1, srcW, 8);
    plan.rows = FindValidRun(gResampleRows, outH, 1, y1, srcH, 8);
    return plan;
}

// One output pixel from `taps` x `taps` source pixels starting at (sx, sy)
// relative offset `first`, each weighted by weight(m, n); skipped outside the
// image's bytes.
template <class Weight>
uint32_t FilterPixel(const uint32_t* in, int64_t pixelCount, int32_t srcW, int64_t sx, int64_t sy, int first,
                     int taps, Weight weight) {
    int64_t sum[4] = {}, weights = 0;
    for (int m = first; m < first + taps; ++m) {
        for (int n = first; n < first + taps; ++n) {
            const int64_t index = (sy + m) * srcW + (sx + n);
            if (index < 0 || index >= pixelCount) continue;
            const int64_t w = weight(m, n);
            const uint32_t p = in[index];
            weights += w;
            for (int c = 0; c < 4; ++c) sum[c] += w * ((p >> (8 * c)) & 255u);
        }
    }
    if (weights == 0) weights = 1;
    return ClampByte(sum[0] / weights) | ClampByte(sum[1] / weights) << 8 | ClampByte(sum[2] / weights) << 16 |
           static_cast<uint32_t>(ClampByte(sum[3] / weights)) << 24;
}

uint32_t BicubicPixel(const uint32_t* in, int64_t pixelCount, int32_t srcW, int64_t sx, int64_t sy, int32_t fx,
                      int32_t fy) {
    const auto& k = CubicKernel();
    return FilterPixel(in, pixelCount, srcW, sx, sy, -1, 4, [&](int m, int n) {
        return int64_t{k[std::abs(256 * m - fy)] * k[std::abs(256 * n - fx)] / 256};
    });
}

template <class PixelFn>
void ForEachValidPixel(uint32_t* out, int32_t outW, int32_t outH, const TapPlan& plan, PixelFn pixel) {
    ClearOutsideRuns(out, outW, outH, plan.columns, plan.rows);
    for (int32_t j = plan.rows.first; j < plan.rows.end; ++j) {
        uint32_t* row = out + static_cast<ptrdiff_t>(j) * outW;
        for (int32_t i = plan.columns.first; i < plan.columns.end; ++i) row[i] = pixel(i, j);
    }
}

#if defined(__SSE2__)
// Packed weights of one (fx, fy): per tap row m two registers of four 16-bit
// pairs (w(m, -1), w(m, 0)) and (w(m, 1), w(m, 2)), matching the interleaved
// pixels; and the sum of the 16 weights.
struct PackedBicubicWeights {
    __m128i pairs[4][2];
    float divisor;
};

PackedBicubicWeights MakePackedWeights(int32_t fx, int32_t fy) {
    const auto& k = CubicKernel();
    PackedBicubicWeights packed;
    int32_t sum = 0;
    for (int m = -1; m <= 2; ++m) {
        int16_t w[4];
        for (int n = -1; n <= 2; ++n) {
            w[n + 1] = static_cast<int16_t>(k[std::abs(256 * m - fy)] * k[std::abs(256 * n - fx)] / 256);
            sum += w[n + 1];
        }
        const auto pair = [](int16_t a, int16_t b) {
            return static_cast<int32_t>(static_cast<uint16_t>(a) | static_cast<uint32_t>(static_cast<uint16_t>(b)) << 16);
        };
        packed.pairs[m + 1][0] = _mm_set1_epi32(pair(w[0], w[1]));
        packed.pairs[m + 1][1] = _mm_set1_epi32(pair(w[2], w[3]));
    }
    packed.divisor = static_cast<float>(sum == 0 ? 1 : sum);
    return packed;
}

// A pixel whose 4 x 4 taps start at `corner` and lie inside the image.
inline uint32_t BicubicInside(const uint32_t* corner, ptrdiff_t stride, const PackedBicubicWeights& w) {
    const __m128i zero = _mm_setzero_si128();
    __m128i acc = zero;
    for (int m = 0; m < 4; ++m) {
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(corner + m * stride));
        const __m128i next = _mm_srli_si128(row, 4);
        const __m128i first = _mm_unpacklo_epi8(_mm_unpacklo_epi8(row, next), zero);   // p0/p1 per channel
        const __m128i second = _mm_unpacklo_epi8(_mm_unpackhi_epi8(row, next), zero);  // p2/p3 per channel
        acc = _mm_add_epi32(acc, _mm_madd_epi16(first, w.pairs[m][0]));
        acc = _mm_add_epi32(acc, _mm_madd_epi16(second, w.pairs[m][1]));
    }
    const __m128i q = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(acc), _mm_set1_ps(w.divisor)));
    const __m128i words = _mm_packs_epi32(q, q);
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words)));
}
#endif

}  // namespace

double ComputeSinc(double x) {
    if (x == 0) return 1;
    const double px = 3.1415926535 * x;
    return std::sin(px) / px;
}

double ComputeLanczosWeight(double x) {
    const double t = std::trunc(x);
    if (std::fabs(t) > 2) return 0;
    return ComputeSinc(x) * ComputeSinc(x * 0.5);
}

void ResampleBicubicReference(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                              int32_t srcW, int32_t srcH, int32_t outW, int32_t outH) {
    const TapPlan plan = PlanFixed(x1, y1, x2, y2, srcW, srcH, outW, outH);
    const int64_t pixelCount = int64_t{srcW} * srcH;
    ForEachValidPixel(out, outW, outH, plan, [&](int32_t i, int32_t j) {
        const int64_t px = gResampleColumns[i], py = gResampleRows[j];
        return BicubicPixel(in, pixelCount, srcW, x1 + (px >> 8), y1 + (py >> 8), static_cast<int32_t>(px & 255),
                            static_cast<int32_t>(py & 255));
    });
}

void ResampleBicubic(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t srcW, int32_t srcH, int32_t outW, int32_t outH) {
#if defined(__SSE2__)
    const TapPlan plan = PlanFixed(x1, y1, x2, y2, srcW, srcH, outW, outH);
    const int64_t pixelCount = int64_t{srcW} * srcH;
    ClearOutsideRuns(out, outW, outH, plan.columns, plan.rows);
    // Weights for each column fraction of the current row fraction, made when
    // first needed: a scale usually uses only a few fractions.
    static thread_local PackedBicubicWeights cache[256];
    static thread_local int32_t cachedFor[256];
    for (int f = 0; f < 256; ++f) cachedFor[f] = -1;
    for (int32_t j = plan.rows.first; j < plan.rows.end; ++j) {
        const int64_t py = gResampleRows[j], sy = y1 + (py >> 8);
        const auto fy = static_cast<int32_t>(py & 255);
        const bool rowInside = sy - 1 >= 0 && sy + 2 < srcH;
        uint32_t* row = out + static_cast<ptrdiff_t>(j) * outW;
        for (int32_t i = plan.columns.first; i < plan.columns.end; ++i) {
            const int64_t px = gResampleColumns[i], sx = x1 + (px >> 8);
            const auto fx = static_cast<int32_t>(px & 255);
            if (rowInside && sx - 1 >= 0 && sx + 2 < srcW) {
                if (cachedFor[fx] != fy) {
                    cache[fx] = MakePackedWeights(fx, fy);
                    cachedFor[fx] = fy;
                }
                row[i] = BicubicInside(in + (sy - 1) * srcW + (sx - 1), srcW, cache[fx]);
            } else {
                row[i] = BicubicPixel(in, pixelCount, srcW, sx, sy, fx, fy);
            }
        }
    }
#else
    ResampleBicubicReference(out, in, x1, y1, x2, y2, srcW, srcH, outW, outH);
#endif
}

void ResampleLanczos(uint32_t* out, const uint32_t* in, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                     int32_t srcW, int32_t srcH, int32_t outW, int32_t outH) {
    const TapPlan plan = PlanFixed(x1, y1, x2, y2, srcW, srcH, outW, outH);
    const int64_t pixelCount = int64_t{srcW} * srcH;
    const auto& table = SincTable();
    ForEachValidPixel(out, outW, outH, plan, [&](int32_t i, int32_t j) {
        const int64_t px = gResampleColumns[i], py = gResampleRows[j];
        const auto fx = static_cast<int32_t>(px & 255), fy = static_cast<int32_t>(py & 255);
        return FilterPixel(in, pixelCount, srcW, x1 + (px >> 8), y1 + (py >> 8), -2, 5, [&](int m, int n) {
            return int64_t{table[std::abs(256 * n - fx)]} * table[std::abs(256 * m - fy)];
        });
    });
}
