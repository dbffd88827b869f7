#include "graphics/transition_rows.h"

#include <cstring>

#include "graphics/pixel_primitives.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QV_TRANSITION_X86 1
#endif

namespace {

// The table weight as the rows apply it: 0 where the pixel shows B (1 or
// less), at most 256 (the full step to S), times 2 for the packed multiply.
// The weight in both 16-bit halves, so one entry spreads over two words.
int32_t PackedWeight(int32_t w) {
    const int32_t doubled = (w <= 1 ? 0 : (w > 256 ? 256 : w)) * 2;
    return doubled | (doubled << 16);
}

inline void TransitionPixel(uint8_t* out, const uint8_t* s, const uint8_t* b, int32_t w) {
    if (w <= 1) {
        std::memcpy(out, b, 4);
        return;
    }
    for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(b[c] - (((b[c] - s[c]) * w) >> 8));
}

#if QV_TRANSITION_X86
// (B - S) x w >> 8 exactly as one signed high-half multiply: (B - S) << 7 fits
// 16 bits and the weight is given doubled, so the product's high half is
// ((B - S) x w x 256) >> 16.
inline __m128i TransitionWords(__m128i s16, __m128i b16, __m128i w2) {
    const __m128i diff = _mm_slli_epi16(_mm_sub_epi16(b16, s16), 7);
    return _mm_sub_epi16(b16, _mm_mulhi_epi16(diff, w2));
}

int32_t TransitionSse2(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                       int32_t pixels, const int32_t* packed) {
    const __m128i zero = _mm_setzero_si128();
    int32_t i = 0;
    for (; i + 4 <= pixels; i += 4) {
        const int32_t w0 = packed[m[4 * i]], w1 = packed[m[4 * i + 4]];
        const int32_t w2 = packed[m[4 * i + 8]], w3 = packed[m[4 * i + 12]];
        const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i bv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * i));
        const __m128i lo = TransitionWords(_mm_unpacklo_epi8(sv, zero), _mm_unpacklo_epi8(bv, zero),
                                           _mm_set_epi32(w1, w1, w0, w0));
        const __m128i hi = TransitionWords(_mm_unpackhi_epi8(sv, zero), _mm_unpackhi_epi8(bv, zero),
                                           _mm_set_epi32(w3, w3, w2, w2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), _mm_packus_epi16(lo, hi));
    }
    return i;
}

__attribute__((target("avx2"))) inline __m256i TransitionWords256(__m256i s16, __m256i b16,
                                                                 __m256i w2) {
    const __m256i diff = _mm256_slli_epi16(_mm256_sub_epi16(b16, s16), 7);
    return _mm256_sub_epi16(b16, _mm256_mulhi_epi16(diff, w2));
}

// Eight pixels a step; the weights are looked up by the masks' blue bytes and
// spread over the four words of their pixel.
__attribute__((target("avx2"))) int32_t TransitionAvx2(uint8_t* out, const uint8_t* s,
                                                        const uint8_t* b, const uint8_t* m,
                                                        int32_t pixels, const int32_t* packed) {
    const __m256i zero = _mm256_setzero_si256();
    int32_t i = 0;
    for (; i + 8 <= pixels; i += 8) {
        const uint8_t* mp = m + 4 * i;
        const __m256i ww = _mm256_setr_epi32(packed[mp[0]], packed[mp[4]], packed[mp[8]], packed[mp[12]],
                                             packed[mp[16]], packed[mp[20]], packed[mp[24]], packed[mp[28]]);
        const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 4 * i));
        const __m256i bv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + 4 * i));
        const __m256i lo = TransitionWords256(_mm256_unpacklo_epi8(sv, zero),
                                              _mm256_unpacklo_epi8(bv, zero),
                                              _mm256_unpacklo_epi32(ww, ww));
        const __m256i hi = TransitionWords256(_mm256_unpackhi_epi8(sv, zero),
                                              _mm256_unpackhi_epi8(bv, zero),
                                              _mm256_unpackhi_epi32(ww, ww));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), _mm256_packus_epi16(lo, hi));
    }
    return i;
}

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

void CrossfadeRowByMaskReference(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                                 int32_t pixels) {
    for (int32_t i = 0; i < pixels; ++i)
        TransitionPixel(out + 4 * i, s + 4 * i, b + 4 * i, gMaskWeightTable[m[4 * i]]);
}

void PrepareTransitionWeights(TransitionWeights* weights) {
    for (int i = 0; i < 256; ++i) weights->packed[i] = PackedWeight(gMaskWeightTable[i]);
}

void CrossfadeRowByMask(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                        int32_t pixels, const TransitionWeights& weights) {
    int32_t done = 0;
#if QV_TRANSITION_X86
    done = HasAvx2() ? TransitionAvx2(out, s, b, m, pixels, weights.packed)
                     : TransitionSse2(out, s, b, m, pixels, weights.packed);
#endif
    for (int32_t i = done; i < pixels; ++i)
        TransitionPixel(out + 4 * i, s + 4 * i, b + 4 * i, gMaskWeightTable[m[4 * i]]);
}

void CrossfadeRowByMaskSse2(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                            int32_t pixels, const TransitionWeights& weights) {
    int32_t done = 0;
#if QV_TRANSITION_X86
    done = TransitionSse2(out, s, b, m, pixels, weights.packed);
#endif
    for (int32_t i = done; i < pixels; ++i)
        TransitionPixel(out + 4 * i, s + 4 * i, b + 4 * i, gMaskWeightTable[m[4 * i]]);
}

void KeepDifferingRow(uint8_t* d, const uint8_t* s, int32_t pixels) {
    for (int32_t i = 0; i < pixels; ++i) {
        uint32_t dv, sv;
        std::memcpy(&dv, d + 4 * i, 4);
        std::memcpy(&sv, s + 4 * i, 4);
        dv = dv == sv ? 0 : sv;
        std::memcpy(d + 4 * i, &dv, 4);
    }
}

void KeepEqualRow(uint8_t* d, const uint8_t* s, int32_t pixels) {
    for (int32_t i = 0; i < pixels; ++i) {
        uint32_t dv, sv;
        std::memcpy(&dv, d + 4 * i, 4);
        std::memcpy(&sv, s + 4 * i, 4);
        if (dv != sv) std::memset(d + 4 * i, 0, 4);
    }
}
