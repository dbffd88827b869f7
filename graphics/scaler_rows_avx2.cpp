// The AVX2 loop of the column blends of the threaded bilinear scaler.
#include "graphics/scaler_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// The two pixels at q and q1 of a row as 8 bytes (q, then q1).
__attribute__((target("avx2"))) inline __m128i PairAt(const uint32_t* row, uint32_t q, int32_t q1) {
    if (q1 == static_cast<int32_t>(q) + 1)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + q));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(row[q])),
                              _mm_cvtsi32_si128(static_cast<int32_t>(row[q1])));
}

}  // namespace

__attribute__((target("avx2"))) void BlendColumnsAvx2(const uint32_t* row, int32_t first, int32_t end,
                                                      const BilinearColumns& columns, float* out) {
    // Bytes (B0, B1, G0, G1, R0, R1, A0, A1) of each pair, then words, then
    // p0 x (256 - fx) + p1 x fx per channel with one multiply-add.
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                                0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i zero = _mm256_setzero_si256();
    int32_t i = first;
    for (; i + 2 <= end; i += 2) {
        const __m256i w = _mm256_set_m128i(_mm_set1_epi32(columns.weights[i + 1]),
                                           _mm_set1_epi32(columns.weights[i]));
        const __m256i bytes = _mm256_shuffle_epi8(
            _mm256_set_m128i(PairAt(row, columns.map[i + 1], columns.next[i + 1]),
                             PairAt(row, columns.map[i], columns.next[i])),
            interleave);
        const __m256i blend = _mm256_madd_epi16(_mm256_unpacklo_epi8(bytes, zero), w);
        _mm256_storeu_ps(out + 4 * i, _mm256_cvtepi32_ps(blend));
    }
    if (i < end) BlendColumnsPacked(row, i, end, columns, out);
}

namespace {

// The results of the two pixels at `at` and after it.
__attribute__((target("avx2"))) inline __m256i CombinePair(const float* top, const float* bottom, __m256 vTop,
                                                           __m256 vBottom, int32_t at) {
    return _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_loadu_ps(top + 4 * at), vTop)),
                            _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_loadu_ps(bottom + 4 * at), vBottom)));
}

}  // namespace

__attribute__((target("avx2"))) int32_t CombineRowsAvx2(uint32_t* out, const float* top, const float* bottom,
                                                       float wTop, float wBottom, int32_t first, int32_t end) {
    const __m256 vTop = _mm256_set1_ps(wTop), vBottom = _mm256_set1_ps(wBottom);
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int32_t i = first;
    for (; i + 8 <= end; i += 8) {
        // The packs work per half: pixels come out as 0, 2, 4, 6 | 1, 3, 5, 7.
        const __m256i words0 = _mm256_packs_epi32(CombinePair(top, bottom, vTop, vBottom, i),
                                                  CombinePair(top, bottom, vTop, vBottom, i + 2));
        const __m256i words1 = _mm256_packs_epi32(CombinePair(top, bottom, vTop, vBottom, i + 4),
                                                  CombinePair(top, bottom, vTop, vBottom, i + 6));
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words0, words1), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), bytes);
    }
    return i;
}

#else

int32_t CombineRowsAvx2(uint32_t*, const float*, const float*, float, float, int32_t first, int32_t) {
    return first;
}

void BlendColumnsAvx2(const uint32_t* row, int32_t first, int32_t end, const BilinearColumns& columns,
                      float* out) {
    BlendColumnsPacked(row, first, end, columns, out);
}

#endif
