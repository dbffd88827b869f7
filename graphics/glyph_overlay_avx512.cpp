// The smoothed glyph composite over layer pixels, sixteen pixels at a time
// (the formula is in glyph_overlay_avx2.cpp), the quotients in sixteen-bit
// fixed point with all three colour bytes in one register; the last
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

// The quotient in sixteen bits: with e = |S - D| <= 255 and the divisor
// d = new A + 1 >= b, trunc(e x b / d) = (e x R) >> 16 for any R in
// [b x 2^16 / d, b x 2^16 / d + 1]: the excess e x (R - b x 2^16 / d) / 2^16
// stays below 1 / 256 <= 1 / d, less than the distance from e x b / d up to
// the next whole number. R = floor(b x 2^16 / d) + 1 from one single-precision
// division: the rounded quotient (within 2^-9 of the true one, which is
// either whole or at least 1 / d from every whole number) has the same floor.
// Lanes with d = b (a transparent pixel, or full ink) would need R = 2^16 and
// take the colour outright, as the formula gives them.
QORVEL_AVX512 inline __m512i CompositeGroup(__m512i pixels, __m512i weight, __m512i colour) {
    const __m512i one = _mm512_set1_epi32(1);
    const __m512i alpha = _mm512_srli_epi32(pixels, 24);
    // Both factors lie in the low half of each lane, their product below 2^16;
    // the new alpha lies in [b - 1, 255], so the formula's mod 256 changes nothing.
    const __m512i product = _mm512_mullo_epi16(alpha, weight);
    const __m512i divisor = _mm512_sub_epi32(_mm512_add_epi32(alpha, weight), _mm512_srli_epi32(product, 8));
    const __m512i newAlpha = _mm512_slli_epi32(_mm512_sub_epi32(divisor, one), 24);
    // A transparent pixel or full ink (d = b): the colour with the new alpha.
    const __mmask16 takesColour = _mm512_cmpeq_epi32_mask(divisor, weight);
    const __m512 quotient =
        _mm512_div_ps(_mm512_cvtepi32_ps(_mm512_slli_epi32(weight, 16)), _mm512_cvtepi32_ps(divisor));
    const __m512i factor = _mm512_add_epi32(_mm512_cvttps_epi32(quotient), one);
    const __m512i factorPair = _mm512_or_si512(factor, _mm512_slli_epi32(factor, 16));

    // Each colour byte moves toward the ink by trunc(e x b / d).
    const __m512i distance = _mm512_sub_epi8(_mm512_max_epu8(pixels, colour), _mm512_min_epu8(pixels, colour));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lowSteps = _mm512_mulhi_epu16(_mm512_unpacklo_epi8(distance, zero),
                                                _mm512_unpacklo_epi32(factorPair, factorPair));
    const __m512i highSteps = _mm512_mulhi_epu16(_mm512_unpackhi_epi8(distance, zero),
                                                 _mm512_unpackhi_epi32(factorPair, factorPair));
    const __m512i steps = _mm512_packus_epi16(lowSteps, highSteps);
    const __mmask64 up = _mm512_cmpgt_epu8_mask(colour, pixels);
    __m512i result = _mm512_mask_sub_epi8(_mm512_add_epi8(pixels, steps), ~up, pixels, steps);
    result = _mm512_mask_mov_epi8(result, 0x8888888888888888ull, newAlpha);
    return _mm512_mask_or_epi32(result, takesColour, colour, newAlpha);
}


// The colour of one run, in every lane.
struct RunColour {
    __m512i colour, opaqueColour;
};
QORVEL_AVX512 inline RunColour MakeRunColour(uint8_t b, uint8_t g, uint8_t r) {
    const int32_t rgb = b | g << 8 | r << 16;
    return {_mm512_set1_epi32(rgb), _mm512_set1_epi32(static_cast<int32_t>(0xFF000000u) | rgb)};
}

// Up to sixteen pixels (the `lanes`), read by load() and written by store(value).
// No shortcuts for groups without ink or of full ink: on message pages nearly
// every group mixes kinds, and the tests cost more in missed branches than
// they save.
template <class Load, class Store>
QORVEL_AVX512 inline void CompositeLanes(__m128i coverage, __mmask16 lanes, const RunColour& c, Load load,
                                         Store store) {
    const __m512i pixels = load();
    const __m512i weight = _mm512_add_epi32(_mm512_cvtepu8_epi32(coverage), _mm512_set1_epi32(1));
    store(CompositeGroup(pixels, weight, c.colour));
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
