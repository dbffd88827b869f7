// AVX-512 rows of the arithmetic table modes, sixteen pixels at a time: the
// bytes are widened to words with unpacks that the final pack undoes, T(s, d)
// is worked out in the words and weighed as the scalar rows weigh. The last
// bytes of a run go through the same arithmetic under a byte mask. Only this
// file is compiled for AVX-512BW.
#include "graphics/arithmetic_blend_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 intrinsics start some results from an undefined vector and
// then warn that it may be used uninitialised; the warning is about the header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "graphics/blend_words_avx512.h"

namespace {

QORVEL_AVX512BW inline __m512i Words(int v) { return _mm512_set1_epi16(static_cast<int16_t>(v)); }

// (a x b) / 255 truncated, for products up to 65535: (x x 0x8081) >> 23.
QORVEL_AVX512BW inline __m512i P(__m512i a, __m512i b) {
    return _mm512_srli_epi16(_mm512_mulhi_epu16(_mm512_mullo_epi16(a, b), Words(0x8081)), 7);
}

QORVEL_AVX512BW inline __m512i Clamp255(__m512i x) {
    return _mm512_min_epi16(_mm512_max_epi16(x, _mm512_setzero_si512()), Words(255));
}

// Overlay's curve, and HardLight's with the bytes' roles swapped: below 128,
// P(other, 2 x key); at 128, other; above, 2 x key - 257 + P(other, 512 - 2 x key).
// The product of the side not taken may wrap; it is not used.
QORVEL_AVX512BW inline __m512i Overlaid(__m512i key, __m512i other) {
    const __m512i twice = _mm512_add_epi16(key, key);
    const __m512i below = P(other, twice);
    const __m512i above =
        _mm512_add_epi16(_mm512_sub_epi16(twice, Words(257)), P(other, _mm512_sub_epi16(Words(512), twice)));
    const __m512i t = _mm512_mask_mov_epi16(above, _mm512_cmplt_epi16_mask(key, Words(128)), below);
    return _mm512_mask_mov_epi16(t, _mm512_cmpeq_epi16_mask(key, Words(128)), other);
}

// T(s, d) in words, 0..255 (the tables hold these same values).
template <int Mode>
QORVEL_AVX512BW inline __m512i Target(__m512i s, __m512i d) {
    if constexpr (Mode == kBlendMultiply) {
        return P(s, d);
    } else if constexpr (Mode == kBlendScreen) {
        return _mm512_sub_epi16(_mm512_add_epi16(s, d), P(d, s));
    } else if constexpr (Mode == kBlendLighten) {
        return _mm512_max_epi16(s, d);
    } else if constexpr (Mode == kBlendDarken) {
        return _mm512_min_epi16(s, d);
    } else if constexpr (Mode == kBlendDifference) {
        return _mm512_abs_epi16(_mm512_sub_epi16(s, d));
    } else if constexpr (Mode == kBlendExclusion) {
        const __m512i p = P(s, d);
        return _mm512_sub_epi16(_mm512_add_epi16(s, d), _mm512_add_epi16(p, p));
    } else if constexpr (Mode == kBlendOverlay) {
        return Overlaid(d, s);
    } else if constexpr (Mode == kBlendLinearBurn) {
        return Clamp255(_mm512_sub_epi16(_mm512_add_epi16(s, d), Words(255)));
    } else if constexpr (Mode == kBlendHardLight) {
        return Overlaid(s, d);
    } else if constexpr (Mode == kBlendLinearLight) {
        return Clamp255(_mm512_sub_epi16(_mm512_add_epi16(d, _mm512_add_epi16(s, s)), Words(256)));
    } else {
        static_assert(Mode == kBlendPinLight);
        const __m512i twice = _mm512_add_epi16(s, s);
        const __m512i below = _mm512_min_epi16(d, twice);
        const __m512i above = _mm512_max_epi16(d, _mm512_sub_epi16(twice, Words(255)));
        return _mm512_mask_mov_epi16(above, _mm512_cmplt_epi16_mask(s, Words(128)), below);
    }
}

template <int Mode, int Kind, bool Partial>
QORVEL_AVX512BW inline __m512i BlendHalf(__m512i d16, __m512i s16, __m512i opacity) {
    const __m512i t = Target<Mode>(s16, d16);
    if constexpr (Kind == 0 && !Partial) return t;
    return WeighToward(d16, t, BlendWeights<Kind, Partial>(s16, opacity));
}

template <int Mode, int Kind, bool Partial>
QORVEL_AVX512BW inline __m512i Blend64(__m512i d, __m512i s, __m512i opacity) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo =
        BlendHalf<Mode, Kind, Partial>(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(s, zero), opacity);
    const __m512i hi =
        BlendHalf<Mode, Kind, Partial>(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(s, zero), opacity);
    return _mm512_packus_epi16(lo, hi);
}

template <int Mode, int Kind, bool Partial>
QORVEL_AVX512BW void ArithmeticRow(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    const __m512i op = Words(opacity);
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i d = _mm512_loadu_si512(dst + i), s = _mm512_loadu_si512(src + i);
        _mm512_storeu_si512(dst + i, Blend64<Mode, Kind, Partial>(d, s, op));
    }
    // Kind 1 leaves the bytes of a last partial pixel alone.
    const int32_t rest = Kind == 0 ? count - i : (count - i) & ~3;
    if (rest <= 0) return;
    const __mmask64 m = (uint64_t{1} << rest) - 1;
    const __m512i d = _mm512_maskz_loadu_epi8(m, dst + i), s = _mm512_maskz_loadu_epi8(m, src + i);
    _mm512_mask_storeu_epi8(dst + i, m, Blend64<Mode, Kind, Partial>(d, s, op));
}

template <int Mode>
void FillRows(BlendRowEntry* t) {
    t[BlendRowIndex(0, Mode, 1)].opacityRow = ArithmeticRow<Mode, 0, false>;
    t[BlendRowIndex(1, Mode, 1)].opacityRow = ArithmeticRow<Mode, 1, false>;
    t[BlendRowIndex(1, Mode, 0)].opacityRow = ArithmeticRow<Mode, 1, true>;
    // Difference's partial opaque row moves by a quotient truncated toward
    // zero, not by the shift; it keeps its own row.
    if constexpr (Mode != kBlendDifference) t[BlendRowIndex(0, Mode, 0)].opacityRow = ArithmeticRow<Mode, 0, true>;
}

}  // namespace

bool FillAvx512ArithmeticBlendRows(BlendRowEntry* table) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw")) return false;
    FillRows<kBlendMultiply>(table);
    FillRows<kBlendScreen>(table);
    FillRows<kBlendLighten>(table);
    FillRows<kBlendDarken>(table);
    FillRows<kBlendDifference>(table);
    FillRows<kBlendExclusion>(table);
    FillRows<kBlendOverlay>(table);
    FillRows<kBlendLinearBurn>(table);
    FillRows<kBlendHardLight>(table);
    FillRows<kBlendLinearLight>(table);
    FillRows<kBlendPinLight>(table);
    return true;
}

#else

bool FillAvx512ArithmeticBlendRows(BlendRowEntry*) { return false; }

#endif
