// AVX-512 versions of the source-alpha blends (slots 5 and 6 at level 2). They
// work sixteen pixels at a time without widening the bytes: blue and red stay
// in the low bytes of their words, green and alpha in the high bytes, so each
// half is weighed in place and the halves are joined with an or. The last whole
// groups of a run go through the same arithmetic under a byte mask, so every
// group gets the group formula and the bytes equal the level-2 reference.
// Chosen at run time when the processor has AVX-512BW; only this file is
// compiled for it.
#include <cstdint>

#include "graphics/pixel_forms.h"
#include "graphics/pixel_primitives_internal.h"

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's own AVX-512 intrinsics start some results from an undefined
// vector and then warn that it may be used uninitialised; the warning is about
// the header, not this file.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

namespace {

using namespace pixel_forms;

#define QORVEL_AVX512 __attribute__((target("avx512f,avx512bw")))

// How far ahead of the row the source is asked for, in bytes.
constexpr uintptr_t kPrefetchAhead = 256;

// The level-2 group formula on every byte: ((s x (a + 1)) >> 8) + ((d x (256 - a)) >> 8).
// Neither sum can pass 255 (the two products add up to at most 255 x 257), so
// the halves never carry into each other.
template <bool WithOpacity>
QORVEL_AVX512 inline __m512i SrcAlphaPixels(__m512i d, __m512i s, __m512i opacity) {
    // Each pixel's alpha byte in the low byte of both of its words.
    const __m512i alphaOf = _mm512_set4_epi32(0x800F800F, 0x800B800B, 0x80078007, 0x80038003);
    const __m512i lowBytes = _mm512_set1_epi16(0x00FF), highBytes = _mm512_set1_epi16(static_cast<int16_t>(0xFF00));
    __m512i a = _mm512_shuffle_epi8(s, alphaOf);
    if constexpr (WithOpacity) a = _mm512_srli_epi16(_mm512_mullo_epi16(a, opacity), 8);
    const __m512i w = _mm512_add_epi16(a, _mm512_set1_epi16(1));
    const __m512i ia = _mm512_sub_epi16(_mm512_set1_epi16(256), a);
    // Blue and red: products shifted down into the low bytes.
    const __m512i low = _mm512_add_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(_mm512_and_si512(s, lowBytes), w), 8),
                                         _mm512_srli_epi16(_mm512_mullo_epi16(_mm512_and_si512(d, lowBytes), ia), 8));
    // Green and alpha: the products' high bytes are the results, already in place.
    const __m512i high =
        _mm512_add_epi16(_mm512_and_si512(_mm512_mullo_epi16(_mm512_srli_epi16(s, 8), w), highBytes),
                         _mm512_and_si512(_mm512_mullo_epi16(_mm512_srli_epi16(d, 8), ia), highBytes));
    return _mm512_or_si512(low, high);
}

// Blends `bytes` (fewer than 64) bytes of whole groups under a byte mask.
template <bool WithOpacity>
QORVEL_AVX512 inline void SrcAlphaPart(uint8_t* dst, const uint8_t* src, __m512i op, int32_t bytes) {
    const __mmask64 part = (uint64_t{1} << bytes) - 1;
    const __m512i d = _mm512_maskz_loadu_epi8(part, dst);
    const __m512i s = _mm512_maskz_loadu_epi8(part, src);
    _mm512_mask_storeu_epi8(dst, part, SrcAlphaPixels<WithOpacity>(d, s, op));
}

// Blends the groups of [i, groupEnd): the bytes up to the destination's next
// 64-byte boundary under a mask, then whole lines of the destination (a load
// or store across two lines costs about twice one within a line), then the
// rest under a mask. The group formula acts on each pixel alone, so where the
// vectors start does not change a byte.
template <bool WithOpacity>
QORVEL_AVX512 void SrcAlphaGroups(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t i,
                                  int32_t groupEnd) {
    const __m512i op = _mm512_set1_epi16(static_cast<int16_t>(opacity));
    // (A destination off the 4-byte grid cannot reach a boundary on a pixel's
    // start; its vectors stay where they are.)
    const auto toLine = static_cast<int32_t>(-reinterpret_cast<uintptr_t>(dst + i) & 63);
    if (toLine % 4 == 0 && toLine != 0 && i < groupEnd) {
        const int32_t bytes = toLine < groupEnd - i ? toLine : groupEnd - i;
        SrcAlphaPart<WithOpacity>(dst + i, src + i, op, bytes);
        i += bytes;
    }
    for (; i + 64 <= groupEnd; i += 64) {
        // A frame's layers are seldom in the cache (sixteen full-screen
        // layers are more than it holds) and the processor's own prefetch
        // starts late on each row: asking for the source four lines ahead
        // keeps the loads from waiting on memory. The address is only a hint,
        // so past the end of the row or the buffer it does no harm.
        _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(src + i) + kPrefetchAhead),
                     _MM_HINT_T0);
        const __m512i d = _mm512_loadu_si512(dst + i);
        const __m512i s = _mm512_loadu_si512(src + i);
        _mm512_storeu_si512(dst + i, SrcAlphaPixels<WithOpacity>(d, s, op));
    }
    if (i < groupEnd) SrcAlphaPart<WithOpacity>(dst + i, src + i, op, groupEnd - i);
}

QORVEL_AVX512 void BlendSrcAlphaAvx512(uint8_t* dst, const uint8_t* src, int32_t count) {
    if (count <= 0) return;
    const int32_t head = HeadBytes(dst, count, 4);
    int32_t i = 0;
    for (; i < head; i += 4) SrcAlphaSingle(dst + i, src + i);
    const int32_t groupEnd = head + (count - head) / 8 * 8;
    SrcAlphaGroups<false>(dst, src, 256, i, groupEnd);
    for (i = groupEnd; i + 4 <= count; i += 4) SrcAlphaSingle(dst + i, src + i);
}

QORVEL_AVX512 void BlendSrcAlphaOpacityAvx512(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                              int32_t count) {
    if (count <= 0) return;
    const int32_t head = HeadBytes(dst, count, 4);
    int32_t i = 0;
    for (; i < head; i += 4) SrcAlphaOpacitySingle2(dst + i, src + i, opacity);
    const int32_t groupEnd = head + (count - head) / 8 * 8;
    SrcAlphaGroups<true>(dst, src, opacity, i, groupEnd);
    for (i = groupEnd; i + 4 <= count; i += 4) SrcAlphaOpacitySingle2(dst + i, src + i, opacity);
}

#undef QORVEL_AVX512

}  // namespace

void UseAvx512PixelPrimitives(PixelPrimitiveTable& table) {
    table.blendSrcAlpha = BlendSrcAlphaAvx512;
    table.blendSrcAlphaOpacity = BlendSrcAlphaOpacityAvx512;
}

#else

void UseAvx512PixelPrimitives(PixelPrimitiveTable&) {}

#endif
