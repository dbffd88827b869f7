// The smoothed glyph composite over layer pixels, eight pixels at a time:
//   b = a + 1, new A = (A + b - ((A x b) >> 8) - 1) mod 256,
//   D += ((S - D) x b) / (new A + 1), truncating toward zero.
// The colour step is worked in sixteen-bit fixed point for all three colour
// bytes in one register, with the same arithmetic as the AVX-512 form.
#include "graphics/glyph_overlay.h"

#include <immintrin.h>

namespace {

#define QORVEL_AVX2 __attribute__((target("avx2")))

// With e = |S - D| <= 255 and the divisor d = new A + 1 >= b, the step
// trunc(e x b / d) equals (e x R) >> 16 for any R in [b x 2^16 / d,
// b x 2^16 / d + 1]: the excess e x (R - b x 2^16 / d) / 2^16 stays below
// 1 / 256 <= 1 / d, less than the distance from e x b / d up to the next whole
// number. R = floor(b x 2^16 / d) + 1 from one single-precision division: the
// rounded quotient (within 2^-9 of the true one, which is either whole or at
// least 1 / d from every whole number) has the same floor. Lanes with d = b
// (a transparent pixel, or full ink) would need R = 2^16 and take the colour
// outright, as the formula gives them.
//
// No shortcuts for groups without ink or of full ink: on message pages nearly
// every group mixes kinds, and the tests cost more in missed branches than
// they save.
QORVEL_AVX2 inline __m256i CompositeGroup(__m256i pixels, __m256i weight, __m256i colour) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i alpha = _mm256_srli_epi32(pixels, 24);
    // Both factors lie in the low half of each lane, their product below 2^16;
    // the new alpha lies in [b - 1, 255], so the formula's mod 256 changes nothing.
    const __m256i product = _mm256_mullo_epi16(alpha, weight);
    const __m256i divisor = _mm256_sub_epi32(_mm256_add_epi32(alpha, weight), _mm256_srli_epi32(product, 8));
    const __m256i newAlpha = _mm256_slli_epi32(_mm256_sub_epi32(divisor, one), 24);
    const __m256i takesColour = _mm256_cmpeq_epi32(divisor, weight);
    const __m256 quotient =
        _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_slli_epi32(weight, 16)), _mm256_cvtepi32_ps(divisor));
    const __m256i factor = _mm256_add_epi32(_mm256_cvttps_epi32(quotient), one);
    const __m256i factorPair = _mm256_or_si256(factor, _mm256_slli_epi32(factor, 16));

    // Each colour byte moves toward the ink by trunc(e x b / d).
    const __m256i higher = _mm256_max_epu8(pixels, colour);
    const __m256i distance = _mm256_sub_epi8(higher, _mm256_min_epu8(pixels, colour));
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lowSteps = _mm256_mulhi_epu16(_mm256_unpacklo_epi8(distance, zero),
                                                _mm256_unpacklo_epi32(factorPair, factorPair));
    const __m256i highSteps = _mm256_mulhi_epu16(_mm256_unpackhi_epi8(distance, zero),
                                                 _mm256_unpackhi_epi32(factorPair, factorPair));
    const __m256i steps = _mm256_packus_epi16(lowSteps, highSteps);
    // Bytes at or above the ink move down, the others up.
    const __m256i down = _mm256_cmpeq_epi8(higher, pixels);
    __m256i result = _mm256_blendv_epi8(_mm256_add_epi8(pixels, steps), _mm256_sub_epi8(pixels, steps), down);
    result = _mm256_or_si256(_mm256_and_si256(result, _mm256_set1_epi32(0x00FFFFFF)), newAlpha);
    return _mm256_blendv_epi8(result, _mm256_or_si256(colour, newAlpha), takesColour);
}

}  // namespace

QORVEL_AVX2 int32_t OverlayGlyphPixelsAvx2(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b, uint8_t g,
                                           uint8_t r) {
    const __m256i colour = _mm256_set1_epi32(b | g << 8 | r << 16);
    const __m256i one = _mm256_set1_epi32(1);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        auto* at = reinterpret_cast<__m256i*>(out + 4 * k);
        const __m128i coverage = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + k));
        const __m256i weight = _mm256_add_epi32(_mm256_cvtepu8_epi32(coverage), one);
        _mm256_storeu_si256(at, CompositeGroup(_mm256_loadu_si256(at), weight, colour));
    }
    return k;
}

#undef QORVEL_AVX2
