// The smoothed glyph composite over layer pixels, sixteen pixels at a time,
// with the arithmetic of the AVX2 form (see glyph_overlay_avx2.cpp); the last
// pixels of a run go through the same arithmetic under a lane mask.
#include "graphics/glyph_overlay.h"

#include <immintrin.h>

namespace {

#define QORVEL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

QORVEL_AVX512 inline __m512i BlendChannel(__m512i d, __m512i s, __m512i b, __m512 reciprocal) {
    const __m512i n = _mm512_mullo_epi32(_mm512_sub_epi32(s, d), b);
    const __m512i bits = _mm512_castps_si512(_mm512_cvtepi32_ps(n));
    // Half a step with the dividend's sign.
    const __m512i half = _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi32(INT32_MIN)),
                                         _mm512_castps_si512(_mm512_set1_ps(0.5f)));
    const __m512 value = _mm512_add_ps(_mm512_castsi512_ps(bits), _mm512_castsi512_ps(half));
    return _mm512_add_epi32(d, _mm512_cvttps_epi32(_mm512_mul_ps(value, reciprocal)));
}

QORVEL_AVX512 inline __m512i CompositeGroup(__m512i pixels, __m512i weight, __m512i sb, __m512i sg, __m512i sr) {
    const __m512i low = _mm512_set1_epi32(0xFF), one = _mm512_set1_epi32(1);
    const __m512i alpha = _mm512_srli_epi32(pixels, 24);
    const __m512i newAlpha = _mm512_and_si512(
        _mm512_sub_epi32(_mm512_sub_epi32(_mm512_add_epi32(alpha, weight),
                                          _mm512_srli_epi32(_mm512_mullo_epi32(alpha, weight), 8)),
                         one),
        low);
    const __m512 reciprocal =
        _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_cvtepi32_ps(_mm512_add_epi32(newAlpha, one)));
    const __m512i blue = BlendChannel(_mm512_and_si512(pixels, low), sb, weight, reciprocal);
    const __m512i green = BlendChannel(_mm512_and_si512(_mm512_srli_epi32(pixels, 8), low), sg, weight, reciprocal);
    const __m512i red = BlendChannel(_mm512_and_si512(_mm512_srli_epi32(pixels, 16), low), sr, weight, reciprocal);
    return _mm512_or_si512(_mm512_or_si512(blue, _mm512_slli_epi32(green, 8)),
                           _mm512_or_si512(_mm512_slli_epi32(red, 16), _mm512_slli_epi32(newAlpha, 24)));
}

}  // namespace

QORVEL_AVX512 int32_t OverlayGlyphPixelsAvx512(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b,
                                               uint8_t g, uint8_t r) {
    const __m512i sb = _mm512_set1_epi32(b), sg = _mm512_set1_epi32(g), sr = _mm512_set1_epi32(r);
    const int32_t rgb = b | g << 8 | r << 16;
    const __m512i colour = _mm512_set1_epi32(rgb);
    const __m512i opaqueColour = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u) | rgb);
    const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
    const __m512i one = _mm512_set1_epi32(1);
    for (int32_t k = 0; k < count; k += 16) {
        const int32_t n = count - k < 16 ? count - k : 16;
        const __mmask16 lanes = static_cast<__mmask16>((1u << n) - 1);
        const __m128i coverage = _mm_maskz_loadu_epi8(lanes, mask + k);
        uint32_t* at = reinterpret_cast<uint32_t*>(out + 4 * k);
        if (_mm_cmpeq_epi8_mask(coverage, _mm_set1_epi8(-1)) == lanes) {
            _mm512_mask_storeu_epi32(at, lanes, opaqueColour);
            continue;
        }
        const __m512i pixels = _mm512_maskz_loadu_epi32(lanes, at);
        if (_mm_test_epi8_mask(coverage, coverage) == 0) {
            const __mmask16 inked = _mm512_test_epi32_mask(pixels, alphaBytes);
            const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(pixels, alphaBytes), alphaBytes);
            if ((opaque & lanes) == lanes) continue;
            if ((inked & lanes) == 0) {
                _mm512_mask_storeu_epi32(at, lanes, colour);
                continue;
            }
        }
        const __m512i weight = _mm512_add_epi32(_mm512_cvtepu8_epi32(coverage), one);
        _mm512_mask_storeu_epi32(at, lanes, CompositeGroup(pixels, weight, sb, sg, sr));
    }
    return count;
}

#undef QORVEL_AVX512
