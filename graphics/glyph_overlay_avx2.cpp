// The smoothed glyph composite over layer pixels, eight pixels at a time:
//   b = a + 1, new A = (A + b - ((A x b) >> 8) - 1) mod 256,
//   D += ((S - D) x b) / (new A + 1), truncating toward zero.
// The dividend n = (S - D) x b is exact in 32 bits; the quotient is
// trunc((n + sign(n) / 2) x (1 / divisor)) in single precision. Half a step
// away from every multiple of the divisor, the product's rounding error (below
// 2^-22 of a value under 2^16 / divisor) cannot cross an integer, so every byte
// equals the scalar form.
//
// Most groups of a page are one of three cases that need no arithmetic: no
// ink over opaque pixels (unchanged), no ink over transparent pixels (they
// take the colour and stay transparent) and full ink (the colour, opaque).
#include "graphics/glyph_overlay.h"

#include <immintrin.h>

#include <cstring>

namespace {

#define QORVEL_AVX2 __attribute__((target("avx2")))

QORVEL_AVX2 inline __m256i BlendChannel(__m256i d, __m256i s, __m256i b, __m256 reciprocal) {
    const __m256i n = _mm256_mullo_epi32(_mm256_sub_epi32(s, d), b);
    const __m256 value = _mm256_cvtepi32_ps(n);
    const __m256 half = _mm256_or_ps(_mm256_and_ps(value, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(0.5f));
    const __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_add_ps(value, half), reciprocal));
    return _mm256_add_epi32(d, q);
}

QORVEL_AVX2 inline __m256i CompositeGroup(__m256i pixels, __m256i weight, __m256i sb, __m256i sg, __m256i sr) {
    const __m256i low = _mm256_set1_epi32(0xFF), one = _mm256_set1_epi32(1);
    const __m256i alpha = _mm256_srli_epi32(pixels, 24);
    const __m256i newAlpha = _mm256_and_si256(
        _mm256_sub_epi32(_mm256_sub_epi32(_mm256_add_epi32(alpha, weight),
                                          _mm256_srli_epi32(_mm256_mullo_epi32(alpha, weight), 8)),
                         one),
        low);
    const __m256 reciprocal =
        _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_cvtepi32_ps(_mm256_add_epi32(newAlpha, one)));
    const __m256i blue = BlendChannel(_mm256_and_si256(pixels, low), sb, weight, reciprocal);
    const __m256i green = BlendChannel(_mm256_and_si256(_mm256_srli_epi32(pixels, 8), low), sg, weight, reciprocal);
    const __m256i red = BlendChannel(_mm256_and_si256(_mm256_srli_epi32(pixels, 16), low), sr, weight, reciprocal);
    return _mm256_or_si256(_mm256_or_si256(blue, _mm256_slli_epi32(green, 8)),
                           _mm256_or_si256(_mm256_slli_epi32(red, 16), _mm256_slli_epi32(newAlpha, 24)));
}

}  // namespace

QORVEL_AVX2 int32_t OverlayGlyphPixelsAvx2(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b, uint8_t g,
                                           uint8_t r) {
    const __m256i sb = _mm256_set1_epi32(b), sg = _mm256_set1_epi32(g), sr = _mm256_set1_epi32(r);
    const int32_t rgb = b | g << 8 | r << 16;
    const __m256i colour = _mm256_set1_epi32(rgb);
    const __m256i opaqueColour = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u) | rgb);
    const __m256i alphaBytes = _mm256_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m256i one = _mm256_set1_epi32(1);
    int32_t k = 0;
    for (; k + 8 <= count; k += 8) {
        auto* at = reinterpret_cast<__m256i*>(out + 4 * k);
        uint64_t coverage;
        std::memcpy(&coverage, mask + k, 8);
        if (coverage == ~uint64_t{0}) {
            _mm256_storeu_si256(at, opaqueColour);
            continue;
        }
        const __m256i pixels = _mm256_loadu_si256(at);
        if (coverage == 0) {
            const __m256i alpha = _mm256_and_si256(pixels, alphaBytes);
            if (_mm256_testc_si256(alpha, alphaBytes)) continue;  // every pixel opaque
            if (_mm256_testz_si256(alpha, alphaBytes)) {           // every pixel transparent
                _mm256_storeu_si256(at, colour);
                continue;
            }
        }
        const __m256i weight = _mm256_add_epi32(_mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<int64_t>(coverage))), one);
        _mm256_storeu_si256(at, CompositeGroup(pixels, weight, sb, sg, sr));
    }
    return k;
}

#undef QORVEL_AVX2
