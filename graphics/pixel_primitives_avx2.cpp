// AVX2 versions of the source-alpha blends (slots 5 and 6 at level 2), the
// innermost loops of composition. They work four groups (32 bytes) at a time
// and leave the last groups of a run to the group formula, so they give the
// bytes of the level-2 reference exactly. Chosen at run time when the processor
// has AVX2; only this file is compiled for it.
#include <cstdint>

#include "graphics/pixel_forms.h"
#include "graphics/pixel_primitives_internal.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

using namespace pixel_forms;

__attribute__((target("avx2"))) inline __m256i SrcAlphaWords(__m256i d, __m256i s, __m256i a) {
    const __m256i w = _mm256_add_epi16(a, _mm256_set1_epi16(1));
    const __m256i ia = _mm256_sub_epi16(_mm256_set1_epi16(256), a);
    return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(s, w), 8),
                            _mm256_srli_epi16(_mm256_mullo_epi16(d, ia), 8));
}

__attribute__((target("avx2"))) inline __m256i BroadcastAlpha(__m256i px16) {
    return _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(px16, 0xFF), 0xFF);
}

// Blends the groups of [i, groupEnd) of one run, from the destination's first
// 32-byte boundary on (the pixels before it take the group formula one by one,
// so no load or store spans two cache lines); opacity 256 means slot 5.
// Returns where the vectors stopped.
template <bool WithOpacity>
__attribute__((target("avx2"))) int32_t SrcAlphaGroups(uint8_t* dst, const uint8_t* src,
                                                        int32_t opacity, int32_t i,
                                                        int32_t groupEnd) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i op = _mm256_set1_epi16(static_cast<int16_t>(opacity));
    if (groupEnd - i >= 64 && (reinterpret_cast<uintptr_t>(dst) & 3) == 0)
        for (; (reinterpret_cast<uintptr_t>(dst + i) & 31) != 0; i += 4) {
            if constexpr (WithOpacity)
                SrcAlphaOpacityGroup(2, dst + i, src + i, opacity);
            else
                SrcAlphaGroup(2, dst + i, src + i);
        }
    for (; i + 32 <= groupEnd; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
        __m256i al = BroadcastAlpha(sl), ah = BroadcastAlpha(sh);
        if constexpr (WithOpacity) {
            al = _mm256_srli_epi16(_mm256_mullo_epi16(al, op), 8);
            ah = _mm256_srli_epi16(_mm256_mullo_epi16(ah, op), 8);
        }
        const __m256i rl = SrcAlphaWords(_mm256_unpacklo_epi8(d, zero), sl, al);
        const __m256i rh = SrcAlphaWords(_mm256_unpackhi_epi8(d, zero), sh, ah);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_packus_epi16(rl, rh));
    }
    return i;
}

__attribute__((target("avx2"))) void BlendSrcAlphaAvx2(uint8_t* dst, const uint8_t* src,
                                                       int32_t count) {
    if (count <= 0) return;
    const int32_t head = HeadBytes(dst, count, 4);
    int32_t i = 0;
    for (; i < head; i += 4) SrcAlphaSingle(dst + i, src + i);
    const int32_t groupEnd = head + (count - head) / 8 * 8;
    i = SrcAlphaGroups<false>(dst, src, 256, i, groupEnd);
    for (; i < groupEnd; i += 4) SrcAlphaGroup(2, dst + i, src + i);
    for (; i + 4 <= count; i += 4) SrcAlphaSingle(dst + i, src + i);
}

__attribute__((target("avx2"))) void BlendSrcAlphaOpacityAvx2(uint8_t* dst, const uint8_t* src,
                                                              int32_t opacity, int32_t count) {
    if (count <= 0) return;
    const int32_t head = HeadBytes(dst, count, 4);
    int32_t i = 0;
    for (; i < head; i += 4) SrcAlphaOpacitySingle2(dst + i, src + i, opacity);
    const int32_t groupEnd = head + (count - head) / 8 * 8;
    i = SrcAlphaGroups<true>(dst, src, opacity, i, groupEnd);
    for (; i < groupEnd; i += 4) SrcAlphaOpacityGroup(2, dst + i, src + i, opacity);
    for (; i + 4 <= count; i += 4) SrcAlphaOpacitySingle2(dst + i, src + i, opacity);
}

}  // namespace

void UseAvx2PixelPrimitives(PixelPrimitiveTable& table) {
    table.blendSrcAlpha = BlendSrcAlphaAvx2;
    table.blendSrcAlphaOpacity = BlendSrcAlphaOpacityAvx2;
}

#else

void UseAvx2PixelPrimitives(PixelPrimitiveTable&) {}

#endif
