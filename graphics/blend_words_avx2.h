// What the AVX2 table-mode rows share: the weighing step on bytes widened to
// sixteen-bit words (a pixel's B, G, R, A in four neighbouring words), the
// weights of kinds 0 and 1 and d + (((T - d) x w) >> 8), and the walk of a row
// in 32-byte steps. Included only by files compiled for AVX2.
#pragma once
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#define QORVEL_AVX2 __attribute__((target("avx2")))

// Kind 0 weighs every byte by the opacity; kind 1 weighs B, G and R by the
// pixel's A + 1 (times the opacity / 256 when Partial) and alpha by 0.
template <int Kind, bool Partial>
QORVEL_AVX2 inline __m256i BlendWeights(__m256i s16, __m256i opacity) {
    if constexpr (Kind == 0) {
        return opacity;
    } else {
        // Each pixel's alpha word into its three colour words, 0 into its own.
        const __m256i alphaOf = _mm256_set_epi32(
            static_cast<int>(0x8080800E), static_cast<int>(0x800E800E), static_cast<int>(0x80808006),
            static_cast<int>(0x80068006), static_cast<int>(0x8080800E), static_cast<int>(0x800E800E),
            static_cast<int>(0x80808006), static_cast<int>(0x80068006));
        __m256i w = _mm256_add_epi16(_mm256_shuffle_epi8(s16, alphaOf),
                                     _mm256_set_epi32(0x00000001, 0x00010001, 0x00000001, 0x00010001,
                                                      0x00000001, 0x00010001, 0x00000001, 0x00010001));
        if constexpr (Partial) w = _mm256_srli_epi16(_mm256_mullo_epi16(w, opacity), 8);
        return w;
    }
}

// d + (((t - d) x w) >> 8) for t in 0..255 and w in 0..256, as the high word
// of (x x 128) x (w x 2): |x| <= 255 keeps both factors within a word.
QORVEL_AVX2 inline __m256i WeighToward(__m256i d16, __m256i t16, __m256i w) {
    return _mm256_add_epi16(
        d16, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(t16, d16), 7), _mm256_slli_epi16(w, 1)));
}

// Runs `blend` (32 bytes of destination and source in, 32 blended bytes out)
// along a row of `count` bytes. The last bytes short of a step go through a
// zeroed buffer, so nothing past the row is read or written; kind 1 leaves the
// bytes of a last partial pixel alone.
template <int Kind, typename Blend32Bytes>
QORVEL_AVX2 inline void BlendRowIn32ByteSteps(uint8_t* dst, const uint8_t* src, int32_t count,
                                              const Blend32Bytes& blend) {
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), blend(d, s));
    }
    const int32_t rest = Kind == 0 ? count - i : (count - i) & ~3;
    if (rest <= 0) return;
    alignas(32) uint8_t d[32] = {}, s[32] = {};
    std::memcpy(d, dst + i, static_cast<size_t>(rest));
    std::memcpy(s, src + i, static_cast<size_t>(rest));
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), blend(_mm256_load_si256(reinterpret_cast<const __m256i*>(d)),
                                                            _mm256_load_si256(reinterpret_cast<const __m256i*>(s))));
    std::memcpy(dst + i, d, static_cast<size_t>(rest));
}
