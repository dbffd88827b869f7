// The AVX2 loop of the threaded bilinear scaler: two destination pixels per
// step, with the arithmetic of the SSE2 loop (exact in single floats, see
// BilinearRowPacked).
#include "graphics/scaler_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

// The two pixels at q and q + 1 of a row, their bytes interleaved as
// (B0, B1, G0, G1, R0, R1, A0, A1).
__attribute__((target("avx2"))) inline __m128i PairAt(const uint32_t* row, uint32_t q, int32_t q1) {
    if (q1 == static_cast<int32_t>(q) + 1)
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(row + q));
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int32_t>(row[q])),
                              _mm_cvtsi32_si128(static_cast<int32_t>(row[q1])));
}

}  // namespace

__attribute__((target("avx2"))) void BilinearRowAvx2(uint32_t* out, const uint32_t* top,
                                                     const uint32_t* bottom, int32_t fy, int32_t first,
                                                     int32_t end, const BilinearColumns& columns) {
    const __m256i interleave = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15,
                                                0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15);
    const __m256 wTop = _mm256_set1_ps(static_cast<float>(256 - fy) / 65536.0f);
    const __m256 wBottom = _mm256_set1_ps(static_cast<float>(fy) / 65536.0f);
    int32_t i = first;
    for (; i + 2 <= end; i += 2) {
        const uint32_t qa = columns.map[i], qb = columns.map[i + 1];
        const int32_t na = columns.next[i], nb = columns.next[i + 1];
        const __m256i w = _mm256_set_m128i(_mm_set1_epi32(columns.weights[i + 1]),
                                           _mm_set1_epi32(columns.weights[i]));
        // Pixel a in the low half, b in the high half, as 16 words each.
        const __m256i topBytes = _mm256_shuffle_epi8(
            _mm256_set_m128i(PairAt(top, qb, nb), PairAt(top, qa, na)), interleave);
        const __m256i bottomBytes = _mm256_shuffle_epi8(
            _mm256_set_m128i(PairAt(bottom, qb, nb), PairAt(bottom, qa, na)), interleave);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i t = _mm256_madd_epi16(_mm256_unpacklo_epi8(topBytes, zero), w);
        const __m256i b = _mm256_madd_epi16(_mm256_unpacklo_epi8(bottomBytes, zero), w);
        const __m256i sum = _mm256_add_epi32(_mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(t), wTop)),
                                             _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(b), wBottom)));
        const __m256i words = _mm256_packs_epi32(sum, sum);
        const __m256i bytes = _mm256_packus_epi16(words, words);
        out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(bytes)));
        out[i + 1] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(bytes, 1)));
    }
    if (i < end) BilinearRowPacked(out, top, bottom, fy, i, end, columns);
}

#else

void BilinearRowAvx2(uint32_t* out, const uint32_t* top, const uint32_t* bottom, int32_t fy, int32_t first,
                     int32_t end, const BilinearColumns& columns) {
    BilinearRowPacked(out, top, bottom, fy, first, end, columns);
}

#endif
