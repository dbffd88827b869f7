// The smoothed glyph composite over layer pixels, eight pixels at a time:
//   b = a + 1, new A = (A + b - ((A x b) >> 8) - 1) mod 256,
//   D += ((S - D) x b) / (new A + 1), truncating toward zero.
// The quotient comes from a single-precision estimate that is at most one off
// (the dividend stays below 2^16 and the divisor at most 256) and is then
// corrected with exact integer products, so every byte equals the scalar form.
#include "graphics/glyph_overlay.h"

#include <immintrin.h>

namespace {

__attribute__((target("avx2"))) inline __m256i BlendChannel(__m256i d, __m256i s, __m256i b, __m256i divisor,
                                                            __m256 reciprocal) {
    const __m256i n = _mm256_mullo_epi32(_mm256_sub_epi32(s, d), b);
    const __m256i magnitude = _mm256_abs_epi32(n);
    __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(magnitude), reciprocal));
    const __m256i one = _mm256_set1_epi32(1);
    // q + 1 when (q + 1) x divisor still fits in the dividend; q - 1 when q x divisor exceeds it.
    const __m256i next = _mm256_mullo_epi32(_mm256_add_epi32(q, one), divisor);
    q = _mm256_sub_epi32(q, _mm256_cmpgt_epi32(_mm256_add_epi32(magnitude, one), next));
    q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_mullo_epi32(q, divisor), magnitude));
    return _mm256_add_epi32(d, _mm256_sign_epi32(q, n));
}

}  // namespace

__attribute__((target("avx2"))) int32_t OverlayGlyphPixelsAvx2(uint8_t* out, const uint8_t* mask, int32_t count,
                                                               uint8_t b, uint8_t g, uint8_t r) {
    const __m256i sb = _mm256_set1_epi32(b), sg = _mm256_set1_epi32(g), sr = _mm256_set1_epi32(r);
    const __m256i low = _mm256_set1_epi32(0xFF), one = _mm256_set1_epi32(1);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + 4 * k));
        const __m256i weight =
            _mm256_add_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + k))), one);
        const __m256i alpha = _mm256_srli_epi32(pixels, 24);
        const __m256i newAlpha = _mm256_and_si256(
            _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(alpha, weight),
                                              _mm256_srli_epi32(_mm256_mullo_epi32(alpha, weight), 8)),
                             one),
            low);
        const __m256i divisor = _mm256_add_epi32(newAlpha, one);
        const __m256 reciprocal = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(divisor));
        const __m256i blue = BlendChannel(_mm256_and_si256(pixels, low), sb, weight, divisor, reciprocal);
        const __m256i green =
            BlendChannel(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), low), sg, weight, divisor, reciprocal);
        const __m256i red =
            BlendChannel(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), low), sr, weight, divisor, reciprocal);
        pixels = _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)),
                                 _mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(newAlpha, 24)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * k), pixels);
    }
    return k;
}
