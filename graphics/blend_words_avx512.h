// The weighing step the AVX-512 table-mode rows share, on bytes widened to
// sixteen-bit words (a pixel's B, G, R, A in four neighbouring words): the
// weights of kinds 0 and 1 and d + (((T - d) x w) >> 8). Included only by
// files compiled for AVX-512BW.
#pragma once
#include <immintrin.h>

#define QORVEL_AVX512BW __attribute__((target("avx512f,avx512bw")))

// Kind 0 weighs every byte by the opacity; kind 1 weighs B, G and R by the
// pixel's A + 1 (times the opacity / 256 when Partial) and alpha by 0.
template <int Kind, bool Partial>
QORVEL_AVX512BW inline __m512i BlendWeights(__m512i s16, __m512i opacity) {
    if constexpr (Kind == 0) {
        return opacity;
    } else {
        // Each pixel's alpha word into its three colour words, 0 into its own.
        const __m512i alphaOf =
            _mm512_set4_epi32(static_cast<int>(0x8080800E), static_cast<int>(0x800E800E),
                              static_cast<int>(0x80808006), static_cast<int>(0x80068006));
        __m512i w = _mm512_add_epi16(_mm512_shuffle_epi8(s16, alphaOf),
                                     _mm512_set4_epi32(0x00000001, 0x00010001, 0x00000001, 0x00010001));
        if constexpr (Partial) w = _mm512_srli_epi16(_mm512_mullo_epi16(w, opacity), 8);
        return w;
    }
}

// d + (((t - d) x w) >> 8) for t in 0..255 and w in 0..256, as the high word
// of (x x 128) x (w x 2): |x| <= 255 keeps both factors within a word.
QORVEL_AVX512BW inline __m512i WeighToward(__m512i d16, __m512i t16, __m512i w) {
    return _mm512_add_epi16(
        d16, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(t16, d16), 7), _mm512_slli_epi16(w, 1)));
}
