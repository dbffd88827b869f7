// AVX2 rows of the arithmetic table modes, eight pixels at a time, the same
// steps as the AVX-512 rows: the bytes are widened to words with unpacks that
// the final pack undoes, T(s, d) is worked out in the words and weighed as the
// scalar rows weigh. The last bytes of a run are blended the same way in a
// small buffer. Only this file is compiled for AVX2.
#include "graphics/arithmetic_blend_rows.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "graphics/blend_words_avx2.h"

namespace {

QORVEL_AVX2 inline __m256i Words(int v) { return _mm256_set1_epi16(static_cast<int16_t>(v)); }

// (a x b) / 255 truncated, for products up to 65535: (x x 0x8081) >> 23.
QORVEL_AVX2 inline __m256i P(__m256i a, __m256i b) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(a, b), Words(0x8081)), 7);
}

QORVEL_AVX2 inline __m256i Clamp255(__m256i x) {
    return _mm256_min_epi16(_mm256_max_epi16(x, _mm256_setzero_si256()), Words(255));
}

// Overlay's curve, and HardLight's with the bytes' roles swapped: below 128,
// P(other, 2 x key); at 128, other; above, 2 x key - 257 + P(other, 512 - 2 x key).
// The product of the side not taken may wrap; it is not used.
QORVEL_AVX2 inline __m256i Overlaid(__m256i key, __m256i other) {
    const __m256i twice = _mm256_add_epi16(key, key);
    const __m256i below = P(other, twice);
    const __m256i above =
        _mm256_add_epi16(_mm256_sub_epi16(twice, Words(257)), P(other, _mm256_sub_epi16(Words(512), twice)));
    const __m256i t = _mm256_blendv_epi8(above, below, _mm256_cmpgt_epi16(Words(128), key));
    return _mm256_blendv_epi8(t, other, _mm256_cmpeq_epi16(key, Words(128)));
}

// T(s, d) in words, 0..255 (the tables hold these same values).
template <int Mode>
QORVEL_AVX2 inline __m256i Target(__m256i s, __m256i d) {
    if constexpr (Mode == kBlendMultiply) {
        return P(s, d);
    } else if constexpr (Mode == kBlendScreen) {
        return _mm256_sub_epi16(_mm256_add_epi16(s, d), P(d, s));
    } else if constexpr (Mode == kBlendLighten) {
        return _mm256_max_epi16(s, d);
    } else if constexpr (Mode == kBlendDarken) {
        return _mm256_min_epi16(s, d);
    } else if constexpr (Mode == kBlendDifference) {
        return _mm256_abs_epi16(_mm256_sub_epi16(s, d));
    } else if constexpr (Mode == kBlendExclusion) {
        const __m256i p = P(s, d);
        return _mm256_sub_epi16(_mm256_add_epi16(s, d), _mm256_add_epi16(p, p));
    } else if constexpr (Mode == kBlendOverlay) {
        return Overlaid(d, s);
    } else if constexpr (Mode == kBlendLinearBurn) {
        return Clamp255(_mm256_sub_epi16(_mm256_add_epi16(s, d), Words(255)));
    } else if constexpr (Mode == kBlendHardLight) {
        return Overlaid(s, d);
    } else if constexpr (Mode == kBlendLinearLight) {
        return Clamp255(_mm256_sub_epi16(_mm256_add_epi16(d, _mm256_add_epi16(s, s)), Words(256)));
    } else {
        static_assert(Mode == kBlendPinLight);
        const __m256i twice = _mm256_add_epi16(s, s);
        const __m256i below = _mm256_min_epi16(d, twice);
        const __m256i above = _mm256_max_epi16(d, _mm256_sub_epi16(twice, Words(255)));
        return _mm256_blendv_epi8(above, below, _mm256_cmpgt_epi16(Words(128), s));
    }
}

template <int Mode, int Kind, bool Partial>
QORVEL_AVX2 inline __m256i BlendHalf(__m256i d16, __m256i s16, __m256i opacity) {
    const __m256i t = Target<Mode>(s16, d16);
    if constexpr (Kind == 0 && !Partial) return t;
    return WeighToward(d16, t, BlendWeights<Kind, Partial>(s16, opacity));
}

template <int Mode, int Kind, bool Partial>
QORVEL_AVX2 inline __m256i Blend32(__m256i d, __m256i s, __m256i opacity) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo =
        BlendHalf<Mode, Kind, Partial>(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero), opacity);
    const __m256i hi =
        BlendHalf<Mode, Kind, Partial>(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero), opacity);
    return _mm256_packus_epi16(lo, hi);
}

template <int Mode, int Kind, bool Partial>
struct ArithmeticStep {
    __m256i opacity;
    QORVEL_AVX2 __m256i operator()(__m256i d, __m256i s) const { return Blend32<Mode, Kind, Partial>(d, s, opacity); }
};

template <int Mode, int Kind, bool Partial>
QORVEL_AVX2 void ArithmeticRow(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    BlendRowIn32ByteSteps<Kind>(dst, src, count, ArithmeticStep<Mode, Kind, Partial>{Words(opacity)});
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

bool FillAvx2ArithmeticBlendRows(BlendRowEntry* table) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2")) return false;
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

bool FillAvx2ArithmeticBlendRows(BlendRowEntry*) { return false; }

#endif
