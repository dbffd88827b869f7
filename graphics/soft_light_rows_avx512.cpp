// AVX-512 soft light rows, sixteen pixels at a time. The factor's two bytes
// come from byte permutes over the four 128-byte pieces of each byte table
// (canvas byte below or above 128, layer byte below or above 128); the bytes
// are widened to words with unpacks that the final pack undoes, so the words
// need no reordering. The last bytes of a run go through the same arithmetic
// under a byte mask. Only this file is compiled for AVX-512 VBMI.
#include "graphics/soft_light_rows.h"

#include "graphics/soft_light_factors.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 intrinsics start some results from an undefined vector and
// then warn that it may be used uninitialised; the warning is about the header.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "graphics/blend_words_avx512.h"

namespace {

#define QORVEL_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// One byte table of the factors in registers: [half x 2 + (d >= 128)] pieces
// of 128 bytes, each two vectors.
struct FactorBytes {
    __m512i piece[4][2];
};

QORVEL_AVX512_VBMI inline FactorBytes LoadFactorBytes(const uint8_t (&table)[2][256]) {
    FactorBytes f;
    for (int p = 0; p < 4; ++p)
        for (int v = 0; v < 2; ++v) f.piece[p][v] = _mm512_load_si512(&table[p >> 1][(p & 1) * 128 + v * 64]);
    return f;
}

QORVEL_AVX512_VBMI inline __m512i LookUp(const FactorBytes& f, __m512i d, __mmask64 dHigh, __mmask64 sHigh) {
    const __m512i lower = _mm512_mask_mov_epi8(_mm512_permutex2var_epi8(f.piece[0][0], d, f.piece[0][1]), dHigh,
                                               _mm512_permutex2var_epi8(f.piece[1][0], d, f.piece[1][1]));
    const __m512i upper = _mm512_mask_mov_epi8(_mm512_permutex2var_epi8(f.piece[2][0], d, f.piece[2][1]), dHigh,
                                               _mm512_permutex2var_epi8(f.piece[3][0], d, f.piece[3][1]));
    return _mm512_mask_mov_epi8(lower, sHigh, upper);
}

// The blended words of one half: d + (((T - d) x w) >> 8), T = clamp(d + step).
template <int Kind, bool Partial>
QORVEL_AVX512_VBMI inline __m512i BlendHalf(__m512i d16, __m512i s16, __m512i f16, __m512i opacity) {
    const __m512i t = _mm512_add_epi16(d16, _mm512_mulhi_epi16(_mm512_sub_epi16(s16, _mm512_set1_epi16(128)), f16));
    if constexpr (Kind == 0 && !Partial) return t;  // the pack clamps
    const __m512i clamped = _mm512_min_epi16(_mm512_max_epi16(t, _mm512_setzero_si512()), _mm512_set1_epi16(255));
    return WeighToward(d16, clamped, BlendWeights<Kind, Partial>(s16, opacity));
}

template <int Kind, bool Partial>
QORVEL_AVX512_VBMI inline __m512i Blend64(__m512i d, __m512i s, const FactorBytes& low, const FactorBytes& high,
                                          __m512i opacity) {
    const __mmask64 dHigh = _mm512_movepi8_mask(d), sHigh = _mm512_movepi8_mask(s);
    const __m512i fl = LookUp(low, d, dHigh, sHigh), fh = LookUp(high, d, dHigh, sHigh);
    const __m512i zero = _mm512_setzero_si512();
    const __m512i lo = BlendHalf<Kind, Partial>(_mm512_unpacklo_epi8(d, zero), _mm512_unpacklo_epi8(s, zero),
                                                _mm512_unpacklo_epi8(fl, fh), opacity);
    const __m512i hi = BlendHalf<Kind, Partial>(_mm512_unpackhi_epi8(d, zero), _mm512_unpackhi_epi8(s, zero),
                                                _mm512_unpackhi_epi8(fl, fh), opacity);
    return _mm512_packus_epi16(lo, hi);
}

template <int Kind, bool Partial>
QORVEL_AVX512_VBMI void SoftLightRow(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    const FactorBytes low = LoadFactorBytes(gSoftLightFactorTables.low);
    const FactorBytes high = LoadFactorBytes(gSoftLightFactorTables.high);
    const __m512i op = _mm512_set1_epi16(static_cast<int16_t>(opacity));
    int32_t i = 0;
    for (; i + 64 <= count; i += 64) {
        const __m512i d = _mm512_loadu_si512(dst + i), s = _mm512_loadu_si512(src + i);
        _mm512_storeu_si512(dst + i, Blend64<Kind, Partial>(d, s, low, high, op));
    }
    // Kind 1 leaves the bytes of a last partial pixel alone.
    const int32_t rest = Kind == 0 ? count - i : (count - i) & ~3;
    if (rest <= 0) return;
    const __mmask64 m = (uint64_t{1} << rest) - 1;
    const __m512i d = _mm512_maskz_loadu_epi8(m, dst + i), s = _mm512_maskz_loadu_epi8(m, src + i);
    _mm512_mask_storeu_epi8(dst + i, m, Blend64<Kind, Partial>(d, s, low, high, op));
}

}  // namespace

bool FillAvx512SoftLightRows(BlendRowEntry* table) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx512f") || !__builtin_cpu_supports("avx512bw") ||
        !__builtin_cpu_supports("avx512vbmi"))
        return false;
    table[BlendRowIndex(0, kBlendSoftLight, 1)].opacityRow = SoftLightRow<0, false>;
    table[BlendRowIndex(0, kBlendSoftLight, 0)].opacityRow = SoftLightRow<0, true>;
    table[BlendRowIndex(1, kBlendSoftLight, 1)].opacityRow = SoftLightRow<1, false>;
    table[BlendRowIndex(1, kBlendSoftLight, 0)].opacityRow = SoftLightRow<1, true>;
    return true;
}

#else

bool FillAvx512SoftLightRows(BlendRowEntry*) { return false; }

#endif
