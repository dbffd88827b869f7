// The scalers and their row jobs. The caller builds the column (and row) maps
// once per call into process-wide tables, clears the destination rows that lie
// outside the source, and hands the valid rows to the workers, which read the
// tables while the caller waits.
//
// A bilinear neighbour whose weight is 0 is not needed; at the last column or
// row of the source it would lie outside the image, so it is taken from the
// last column or row instead (which changes nothing while its weight is 0, and
// keeps reads inside the image when a fine rectangle gives it a weight).
#include "graphics/scalers.h"

#include <array>
#include <cstddef>
#include <vector>

#include "graphics/blit_workers.h"
#include "graphics/pixel_forms.h"
#include "graphics/pixel_primitives.h"
#include "graphics/scaler_rows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Nearest: source column per destination column, source row per destination row.
// Bilinear: source column q, its right neighbour and the packed column weights
// (fx << 16) | (256 - fx).
std::vector<uint32_t> gColumnMap;
std::vector<uint32_t> gRowMap;
std::vector<int32_t> gColumnNext;
std::vector<int32_t> gColumnWeights;

const std::array<uint8_t, 256>& ContrastTable() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int f = 0; f < 256; ++f) {
            const int v = static_cast<int>((f - 128) * 1.25 + 128);
            t[f] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        return t;
    }();
    return table;
}

void ClearRows(uint32_t* dst, int32_t width, int32_t first, int32_t end) {
    for (int32_t j = first; j < end; ++j)
        gPixelPrimitives.zeroBytes(reinterpret_cast<uint8_t*>(dst + static_cast<ptrdiff_t>(j) * width),
                                   4 * width);
}
void ClearColumns(uint32_t* row, int32_t first, int32_t end) {
    if (end > first) gPixelPrimitives.zeroBytes(reinterpret_cast<uint8_t*>(row + first), 4 * (end - first));
}

// Hands the rows first .. end - 1 to the workers as copies of `job`.
void RunRowBands(const BlitJob& job, int32_t first, int32_t end) {
    const int bands = BlitBandCount();
    for (int i = 0; i < bands; ++i) {
        BlitJob& record = BlitJobRecord(i);
        const int32_t index = record.workerIndex;
        record = job;
        record.workerIndex = index;
        SplitRowBand(first, end, bands, i, &record.rowStart, &record.rowEnd);
    }
    RunBlitJobs();
}

// One axis of the bilinear positions, in 1/256 pixel.
struct BilinearAxis {
    int64_t span, divisor, a, b;
    int32_t base;

    BilinearAxis(int32_t from, int32_t to, int32_t destinationSize) {
        const int64_t fraction = ((from % 100) * 256) / 100;
        span = int64_t{to} - from;
        divisor = destinationSize - 100 == 0 ? 100 : destinationSize - 100;
        const bool narrower = destinationSize < span;
        a = narrower ? fraction : 0;
        b = narrower ? 0 : fraction;
        base = from / 100;
    }
    // The source pixel index and the weight of the next pixel, through the
    // contrast curve.
    void At(int32_t i, int32_t* source, int32_t* weight) const {
        const int64_t position = span * (256 * int64_t{i} + a) / divisor + b;
        *source = static_cast<int32_t>(position >> 8) + base;
        *weight = ContrastTable()[static_cast<uint32_t>(position) & 255];
    }
};

// The valid range of an axis: from the first index whose source is not negative
// to the first after it whose source reaches the size. The range also ends at a
// source that falls below 0 again (a reversed or wrapped rectangle), so every
// index inside it reads inside the image.
template <class SourceOf>
void FindValidRange(int32_t count, int32_t size, SourceOf sourceOf, int32_t* first, int32_t* end) {
    int32_t j = 0;
    while (j < count && sourceOf(j) < 0) ++j;
    *first = j;
    while (j < count && sourceOf(j) >= 0 && sourceOf(j) < size) ++j;
    *end = j;
}

// Bilinear tables of one call; false when no destination pixel has a source.
struct BilinearPlan {
    int32_t width = 0, height = 0;            // destination pixels
    int32_t columnStart = 0, columnEnd = 0;
    int32_t rowStart = 0, rowEnd = 0;
};
bool PlanBilinear(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t srcW, int32_t srcH,
                  int32_t dstW, int32_t dstH, BilinearPlan* plan) {
    plan->width = dstW / 100;
    plan->height = dstH / 100;
    if (plan->width <= 0 || plan->height <= 0) return false;
    const BilinearAxis columns(x0, x1, dstW), rows(y0, y1, dstH);
    gColumnMap.resize(plan->width);
    gColumnNext.resize(plan->width);
    gColumnWeights.resize(plan->width);
    for (int32_t i = 0; i < plan->width; ++i) {
        int32_t q, fx;
        columns.At(i, &q, &fx);
        gColumnMap[i] = static_cast<uint32_t>(q);
        gColumnNext[i] = q + 1 < srcW ? q + 1 : q;
        gColumnWeights[i] = (fx << 16) | (256 - fx);
    }
    FindValidRange(plan->width, srcW, [&](int32_t i) { return static_cast<int32_t>(gColumnMap[i]); },
                   &plan->columnStart, &plan->columnEnd);
    FindValidRange(plan->height, srcH,
                   [&](int32_t j) {
                       int32_t r, fy;
                       rows.At(j, &r, &fy);
                       return r;
                   },
                   &plan->rowStart, &plan->rowEnd);
    return plan->columnStart < plan->columnEnd && plan->rowStart < plan->rowEnd;
}

bool gBilinearAvx2Allowed = [] {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();  // static initialisation may come before the library's own
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}();

BilinearColumns ColumnTables() {
    return {gColumnMap.data(), gColumnNext.data(), gColumnWeights.data()};
}

// One row of the single-thread bilinear: every stage rounded down on its own.
void BilinearRowStaged(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t fy,
                       int32_t first, int32_t end) {
    for (int32_t i = first; i < end; ++i) {
        const int32_t q = static_cast<int32_t>(gColumnMap[i]), q1 = gColumnNext[i];
        const int32_t fx = gColumnWeights[i] >> 16;
        const uint8_t* p00 = reinterpret_cast<const uint8_t*>(top + q);
        const uint8_t* p01 = reinterpret_cast<const uint8_t*>(top + q1);
        const uint8_t* p10 = reinterpret_cast<const uint8_t*>(bottom + q);
        const uint8_t* p11 = reinterpret_cast<const uint8_t*>(bottom + q1);
        uint8_t* o = reinterpret_cast<uint8_t*>(out + i);
        for (int c = 0; c < 4; ++c) {
            const int t = (p00[c] * (256 - fx) + p01[c] * fx) >> 8;
            const int b = (p10[c] * (256 - fx) + p11[c] * fx) >> 8;
            o[c] = static_cast<uint8_t>((t * (256 - fy) + b * fy) >> 8);
        }
    }
}

// Column blends of the source rows a band reads, two rows at a time: a
// destination row needs rows r and r + 1, and the next destination row mostly
// the same or the following pair.
class ColumnBlendCache {
public:
    ColumnBlendCache(const BlitJob& job) : job_(job) {
        thread_local std::vector<float> storage;
        const size_t perRow = 4 * static_cast<size_t>(job.destinationWidth / 100);
        if (storage.size() < 2 * perRow) storage.resize(2 * perRow);
        slots_[0] = storage.data();
        slots_[1] = storage.data() + perRow;
    }
    // The blends of source row r, computed unless held; `keep` is the other row
    // the caller needs, whose slot is not reused.
    const float* Row(int32_t r, int32_t keep) {
        for (int k = 0; k < 2; ++k)
            if (rows_[k] == r) return slots_[k];
        const int k = rows_[0] == keep ? 1 : 0;
        const uint32_t* source = job_.sourcePixels + static_cast<ptrdiff_t>(r) * job_.sourceWidth;
        if (gBilinearAvx2Allowed) {
            BlendColumnsAvx2(source, job_.columnStart, job_.columnEnd, ColumnTables(), slots_[k]);
        } else {
            BlendColumnsPacked(source, job_.columnStart, job_.columnEnd, ColumnTables(), slots_[k]);
        }
        rows_[k] = r;
        return slots_[k];
    }

private:
    const BlitJob& job_;
    float* slots_[2];
    int32_t rows_[2] = {-1, -1};
};

// A destination row from the column blends of its two source rows: each byte
// min(255, ((top x (256 - fy)) >> 16) + ((bottom x fy) >> 16)). The products stay
// below 2^24 and the scale by 2^-16 is exact, so the float products truncated
// are the shifts.
void CombineRows(uint32_t* out, const float* top, const float* bottom, int32_t fy, int32_t first,
                 int32_t end) {
    const float wTop = static_cast<float>(256 - fy) / 65536.0f;
    const float wBottom = static_cast<float>(fy) / 65536.0f;
    int32_t i = gBilinearAvx2Allowed ? CombineRowsAvx2(out, top, bottom, wTop, wBottom, first, end) : first;
#if defined(__SSE2__)
    const __m128 vTop = _mm_set1_ps(wTop), vBottom = _mm_set1_ps(wBottom);
    auto pixel = [&](int32_t at) {
        return _mm_add_epi32(_mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(top + 4 * at), vTop)),
                             _mm_cvttps_epi32(_mm_mul_ps(_mm_loadu_ps(bottom + 4 * at), vBottom)));
    };
    for (; i + 4 <= end; i += 4) {
        const __m128i words0 = _mm_packs_epi32(pixel(i), pixel(i + 1));
        const __m128i words1 = _mm_packs_epi32(pixel(i + 2), pixel(i + 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(words0, words1));
    }
#endif
    uint8_t* bytes = reinterpret_cast<uint8_t*>(out);
    for (int32_t k = 4 * i; k < 4 * end; ++k) {
        const int v = static_cast<int>(top[k] * wTop) + static_cast<int>(bottom[k] * wBottom);
        bytes[k] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
}

template <bool Staged>
void BilinearRows(const BlitJob& job) {
    const BilinearAxis rows(job.y0, job.y1, job.destinationHeight);
    const int32_t width = job.destinationWidth / 100;
    ColumnBlendCache cache(job);
    for (int32_t j = job.rowStart; j < job.rowEnd; ++j) {
        int32_t r, fy;
        rows.At(j, &r, &fy);
        const int32_t r1 = r + 1 < job.sourceHeight ? r + 1 : r;
        uint32_t* out = job.destinationPixels + static_cast<ptrdiff_t>(j) * width;
        ClearColumns(out, 0, job.columnStart);
        if constexpr (Staged) {
            const uint32_t* top = job.sourcePixels + static_cast<ptrdiff_t>(r) * job.sourceWidth;
            const uint32_t* bottom = job.sourcePixels + static_cast<ptrdiff_t>(r1) * job.sourceWidth;
            BilinearRowStaged(out, top, bottom, fy, job.columnStart, job.columnEnd);
        } else {
            const float* top = cache.Row(r, r1);
            const float* bottom = cache.Row(r1, r);
            CombineRows(out, top, bottom, fy, job.columnStart, job.columnEnd);
        }
        ClearColumns(out, job.columnEnd, width);
    }
}

BlitJob MakeScaleJob(int32_t type, uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0,
                     int32_t x1, int32_t y1, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    BlitJob job;
    job.type = type;
    job.x0 = x0;
    job.y0 = y0;
    job.x1 = x1;
    job.y1 = y1;
    job.sourceWidth = srcW;
    job.sourceHeight = srcH;
    job.destinationWidth = dstW;
    job.destinationHeight = dstH;
    job.destinationPixels = dst;
    job.sourcePixels = src;
    return job;
}

// Runs the bilinear plan: on the workers, or row by row here when staged.
template <bool Staged>
void ScaleBilinear(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                   int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    BilinearPlan plan;
    if (dstW / 100 <= 0 || dstH / 100 <= 0) return;
    if (srcW <= 0 || srcH <= 0 || !PlanBilinear(x0, y0, x1, y1, srcW, srcH, dstW, dstH, &plan)) {
        ClearRows(dst, dstW / 100, 0, dstH / 100);
        return;
    }
    ClearRows(dst, plan.width, 0, plan.rowStart);
    ClearRows(dst, plan.width, plan.rowEnd, plan.height);
    BlitJob job = MakeScaleJob(kBlitBilinearScale, dst, src, x0, y0, x1, y1, srcW, srcH, dstW, dstH);
    job.columnStart = plan.columnStart;
    job.columnEnd = plan.columnEnd;
    if constexpr (Staged) {
        job.rowStart = plan.rowStart;
        job.rowEnd = plan.rowEnd;
        BilinearRows<true>(job);
    } else {
        RunRowBands(job, plan.rowStart, plan.rowEnd);
    }
}

}  // namespace

int BilinearContrast(int f) { return ContrastTable()[f & 255]; }

void SetBilinearAvx2Allowed(bool allowed) {
#if defined(__x86_64__) && defined(__GNUC__)
    gBilinearAvx2Allowed = allowed && __builtin_cpu_supports("avx2");
#else
    gBilinearAvx2Allowed = false;
#endif
}

void BlendColumnsPacked(const uint32_t* row, int32_t first, int32_t end, const BilinearColumns& columns,
                        float* out) {
    for (int32_t i = first; i < end; ++i) {
        const uint32_t q = columns.map[i];
        const int32_t q1 = columns.next[i];
#if defined(__SSE2__)
        const __m128i pair = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int32_t>(row[q])),
                                               _mm_cvtsi32_si128(static_cast<int32_t>(row[q1])));
        const __m128i blend = _mm_madd_epi16(_mm_unpacklo_epi8(pair, _mm_setzero_si128()),
                                             _mm_set1_epi32(columns.weights[i]));
        _mm_storeu_ps(out + 4 * i, _mm_cvtepi32_ps(blend));
#else
        const int32_t fx = columns.weights[i] >> 16;
        const uint8_t* p0 = reinterpret_cast<const uint8_t*>(row + q);
        const uint8_t* p1 = reinterpret_cast<const uint8_t*>(row + q1);
        for (int c = 0; c < 4; ++c) out[4 * i + c] = static_cast<float>(p0[c] * (256 - fx) + p1[c] * fx);
#endif
    }
}

void ScaleImageNearestThreaded(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0,
                               int32_t x1, int32_t y1, int32_t srcW, int32_t srcH, int32_t dstW,
                               int32_t dstH) {
    if (dstW <= 0 || dstH <= 0) return;
    const uint32_t stepX = static_cast<uint32_t>(x1 - x0 + 1) * 65536u / static_cast<uint32_t>(dstW);
    const uint32_t stepY = static_cast<uint32_t>(y1 - y0 + 1) * 65536u / static_cast<uint32_t>(dstH);
    gColumnMap.resize(dstW);
    gRowMap.resize(dstH);
    uint32_t at = 0;
    for (int32_t i = 0; i < dstW; ++i, at += stepX) gColumnMap[i] = at >> 16;
    at = 0;
    for (int32_t j = 0; j < dstH; ++j, at += stepY) gRowMap[j] = at >> 16;
    int32_t rowFirst, rowEnd, columnFirst, columnEnd;
    FindValidRange(dstH, srcH, [&](int32_t j) { return static_cast<int32_t>(gRowMap[j]) + y0; },
                   &rowFirst, &rowEnd);
    FindValidRange(dstW, srcW, [&](int32_t i) { return static_cast<int32_t>(gColumnMap[i]) + x0; },
                   &columnFirst, &columnEnd);
    ClearRows(dst, dstW, 0, rowFirst);
    ClearRows(dst, dstW, rowEnd, dstH);
    if (rowFirst >= rowEnd) return;
    BlitJob job = MakeScaleJob(kBlitNearestScale, dst, src, x0, y0, x1, y1, srcW, srcH, dstW, dstH);
    job.columnStart = columnFirst;
    job.columnEnd = columnEnd;
    RunRowBands(job, rowFirst, rowEnd);
}

void ScaleImageBilinearThreaded(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0,
                                int32_t x1, int32_t y1, int32_t srcW, int32_t srcH, int32_t dstW,
                                int32_t dstH) {
    ScaleBilinear<false>(dst, src, x0, y0, x1, y1, srcW, srcH, dstW, dstH);
}

void ScaleImageBilinear(uint32_t* dst, const uint32_t* src, int32_t x0, int32_t y0, int32_t x1,
                        int32_t y1, int32_t srcW, int32_t srcH, int32_t dstW, int32_t dstH) {
    ScaleBilinear<true>(dst, src, x0, y0, x1, y1, srcW, srcH, dstW, dstH);
}

void ShrinkImageThreaded(uint32_t* dst, const uint32_t* src, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, int32_t srcW, int32_t srcH, int32_t dstW,
                         int32_t dstH) {
    if (dstW <= 0 || dstH <= 0 || srcW <= 0 || srcH <= 0) return;
    RunRowBands(MakeScaleJob(kBlitShrink, dst, src, left, top, right, bottom, srcW, srcH, dstW, dstH),
                0, dstH);
}

void RunNearestScaleJob(const BlitJob& job) {
    const int32_t width = job.destinationWidth;
    for (int32_t j = job.rowStart; j < job.rowEnd; ++j) {
        uint32_t* out = job.destinationPixels + static_cast<ptrdiff_t>(j) * width;
        const uint32_t* in = job.sourcePixels +
                             static_cast<ptrdiff_t>(static_cast<int32_t>(gRowMap[j]) + job.y0) * job.sourceWidth +
                             job.x0;
        ClearColumns(out, 0, job.columnStart);
        for (int32_t i = job.columnStart; i < job.columnEnd; ++i) out[i] = in[gColumnMap[i]];
        ClearColumns(out, job.columnEnd, width);
    }
}

void RunBilinearScaleJob(const BlitJob& job) { BilinearRows<false>(job); }

void RunShrinkJob(const BlitJob& job) {
    const int32_t n = job.destinationWidth > 0 && job.sourceWidth / job.destinationWidth > 1
                          ? job.sourceWidth / job.destinationWidth
                          : 1;
    const int32_t w = job.destinationWidth, srcW = job.sourceWidth, srcH = job.sourceHeight;
    // Whole blocks inside the source take the fast forms; blocks that would
    // reach past it read its last row or column instead.
    const bool columnsInside = job.x0 >= 0 && int64_t{job.x0} + int64_t{n} * w <= srcW;
    auto pixel = [&](int32_t x, int32_t y) {
        x = x < 0 ? 0 : (x >= srcW ? srcW - 1 : x);
        y = y < 0 ? 0 : (y >= srcH ? srcH - 1 : y);
        return reinterpret_cast<const uint8_t*>(job.sourcePixels + static_cast<ptrdiff_t>(y) * srcW + x);
    };
    const int level = PixelPrimitiveLevel();
    for (int32_t r = job.rowStart; r < job.rowEnd; ++r) {
        uint32_t* out = job.destinationPixels + static_cast<ptrdiff_t>(r) * w;
        const int32_t y = n * r + job.y0;
        const bool inside = columnsInside && y >= 0 && int64_t{y} + n <= srcH;
        if (n == 2 && inside) {
            gPixelPrimitives.halveRow(out, job.sourcePixels + static_cast<ptrdiff_t>(y) * srcW + job.x0,
                                      srcW, w);
            continue;
        }
        for (int32_t i = 0; i < w; ++i) {
            const int32_t x = job.x0 + n * i;
            uint8_t* o = reinterpret_cast<uint8_t*>(out + i);
            if (n == 2) {
                const uint8_t *p1 = pixel(x, y), *p2 = pixel(x + 1, y), *p3 = pixel(x, y + 1),
                              *p4 = pixel(x + 1, y + 1);
                for (int c = 0; c < 4; ++c)
                    o[c] = static_cast<uint8_t>(pixel_forms::HalveByte(level, p1[c], p2[c], p3[c], p4[c]));
                continue;
            }
            // A block of a wide picture shrunk to a few pixels holds up to
            // 8192 x 8192 bytes a channel: more than 32 bits can sum.
            int64_t sum[4] = {};
            for (int32_t dy = 0; dy < n; ++dy)
                for (int32_t dx = 0; dx < n; ++dx) {
                    const uint8_t* p = pixel(x + dx, y + dy);
                    for (int c = 0; c < 4; ++c) sum[c] += p[c];
                }
            for (int c = 0; c < 4; ++c) o[c] = static_cast<uint8_t>(sum[c] / (int64_t{n} * n));
        }
    }
}
