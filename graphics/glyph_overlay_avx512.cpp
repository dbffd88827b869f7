// The smoothed glyph composite over layer pixels, sixteen pixels at a time,
// with the arithmetic of the AVX2 form (see glyph_overlay_avx2.cpp); the last
// pixels of a run go through the same arithmetic under a lane mask. A whole
// cell pairs the short rests of two rows in one vector (a 24-pixel cell takes
// three vectors per two rows, not four).
#include "graphics/glyph_overlay.h"

// GCC 12's own AVX-512 intrinsics start some results from an undefined
// vector and then warn that it may be used uninitialised; the warning is about
// the header, not this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include <cstddef>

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

// The colour of one run, in every lane.
struct RunColour {
    __m512i b, g, r, colour, opaqueColour;
};
QORVEL_AVX512 inline RunColour MakeRunColour(uint8_t b, uint8_t g, uint8_t r) {
    const int32_t rgb = b | g << 8 | r << 16;
    return {_mm512_set1_epi32(b), _mm512_set1_epi32(g), _mm512_set1_epi32(r), _mm512_set1_epi32(rgb),
            _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u) | rgb)};
}

// Up to sixteen pixels (the `lanes`), read by load() and written by store(value).
template <class Load, class Store>
QORVEL_AVX512 inline void CompositeLanes(__m128i coverage, __mmask16 lanes, const RunColour& c, Load load,
                                         Store store) {
    if (_mm_cmpeq_epi8_mask(coverage, _mm_set1_epi8(-1)) == lanes) {
        store(c.opaqueColour);
        return;
    }
    const __m512i pixels = load();
    if (_mm_test_epi8_mask(coverage, coverage) == 0) {
        const __m512i alphaBytes = _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u));
        const __mmask16 inked = _mm512_test_epi32_mask(pixels, alphaBytes);
        const __mmask16 opaque = _mm512_cmpeq_epi32_mask(_mm512_and_si512(pixels, alphaBytes), alphaBytes);
        if ((opaque & lanes) == lanes) return;
        if ((inked & lanes) == 0) {
            store(c.colour);
            return;
        }
    }
    const __m512i weight = _mm512_add_epi32(_mm512_cvtepu8_epi32(coverage), _mm512_set1_epi32(1));
    store(CompositeGroup(pixels, weight, c.b, c.g, c.r));
}

// Pixels [k, k + n) of one row, n at most 16.
QORVEL_AVX512 inline void CompositeRowPart(uint8_t* out, const uint8_t* mask, int32_t k, int32_t n,
                                           const RunColour& c) {
    const auto lanes = static_cast<__mmask16>((1u << n) - 1);
    uint32_t* at = reinterpret_cast<uint32_t*>(out + 4 * k);
    CompositeLanes(
        _mm_maskz_loadu_epi8(lanes, mask + k), lanes, c, [&]() QORVEL_AVX512 { return _mm512_maskz_loadu_epi32(lanes, at); },
        [&](__m512i v) QORVEL_AVX512 { _mm512_mask_storeu_epi32(at, lanes, v); });
}

}  // namespace

QORVEL_AVX512 int32_t OverlayGlyphPixelsAvx512(uint8_t* out, const uint8_t* mask, int32_t count, uint8_t b,
                                               uint8_t g, uint8_t r) {
    const RunColour c = MakeRunColour(b, g, r);
    for (int32_t k = 0; k < count; k += 16) CompositeRowPart(out, mask, k, count - k < 16 ? count - k : 16, c);
    return count;
}

QORVEL_AVX512 void OverlayGlyphCellAvx512(uint8_t* out, ptrdiff_t pitch, const uint8_t* mask,
                                          const uint8_t* rowValid, int32_t count, int32_t rows, uint8_t b, uint8_t g,
                                          uint8_t r) {
    const RunColour c = MakeRunColour(b, g, r);
    const int32_t whole = count / 16 * 16, rest = count - whole;
    // Rests of eight pixels or fewer from two rows share one vector.
    const bool pairRests = rest > 0 && rest <= 8;
    const auto half = static_cast<__mmask8>((1u << rest) - 1);
    uint8_t* pendingOut = nullptr;
    const uint8_t* pendingMask = nullptr;
    for (int32_t row = 0; row < rows; ++row, out += pitch, mask += count) {
        if (!rowValid[row]) continue;
        for (int32_t k = 0; k < whole; k += 16) CompositeRowPart(out, mask, k, 16, c);
        if (rest == 0) continue;
        if (!pairRests) {
            CompositeRowPart(out, mask, whole, rest, c);
            continue;
        }
        if (!pendingOut) {
            pendingOut = out + 4 * whole;
            pendingMask = mask + whole;
            continue;
        }
        auto* first = reinterpret_cast<uint32_t*>(pendingOut);
        auto* second = reinterpret_cast<uint32_t*>(out + 4 * whole);
        const __m128i coverage =
            _mm_unpacklo_epi64(_mm_maskz_loadu_epi8(half, pendingMask), _mm_maskz_loadu_epi8(half, mask + whole));
        CompositeLanes(
            coverage, static_cast<__mmask16>(half | half << 8), c,
            [&]() QORVEL_AVX512 {
                return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_maskz_loadu_epi32(half, first)),
                                          _mm256_maskz_loadu_epi32(half, second), 1);
            },
            [&](__m512i v) QORVEL_AVX512 {
                _mm256_mask_storeu_epi32(first, half, _mm512_castsi512_si256(v));
                _mm256_mask_storeu_epi32(second, half, _mm512_extracti64x4_epi64(v, 1));
            });
        pendingOut = nullptr;
    }
    if (pendingOut) CompositeRowPart(pendingOut, pendingMask, 0, rest, c);
}

#undef QORVEL_AVX512
