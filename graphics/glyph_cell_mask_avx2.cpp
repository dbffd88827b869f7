// Sixteen bitmap bytes (thirty-two cell pixels) per step: the ink bits of each
// nibble are counted with a nibble table, summed over the four rows, and the
// sum (0..16) looked up in the alpha steps.
#include <immintrin.h>

#include <cstring>

#include "graphics/glyph_cell_mask.h"

namespace {

#define QORVEL_AVX2 __attribute__((target("avx2")))

// Sixteen bytes of a row; a short tail is read byte by byte so nothing past
// the bitmap is touched.
QORVEL_AVX2 inline __m128i LoadBytes(const uint8_t* at, int32_t n) {
    if (n >= 16) return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    alignas(16) uint8_t part[16] = {};
    std::memcpy(part, at, static_cast<size_t>(n));
    return _mm_load_si128(reinterpret_cast<const __m128i*>(part));
}

}  // namespace

QORVEL_AVX2 void SmoothedCoverageRowAvx2(const uint8_t* source, ptrdiff_t rowBytes, uint8_t* out, int32_t count,
                                         const uint8_t steps[32]) {
    // Clear bits per nibble value: 4 - popcount.
    const __m128i inkBits = _mm_setr_epi8(4, 3, 3, 2, 3, 2, 2, 1, 3, 2, 2, 1, 2, 1, 1, 0);
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i lowSteps = _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps));
    const __m128i fullStep = _mm_set1_epi8(static_cast<char>(steps[16]));
    const __m128i fifteen = _mm_set1_epi8(15), sixteen = _mm_set1_epi8(16);
    const int32_t bytes = (count + 1) / 2;
    for (int32_t j = 0; j < bytes; j += 16) {
        const int32_t n = bytes - j;
        __m128i high = _mm_setzero_si128(), low = _mm_setzero_si128();
        for (int row = 0; row < 4; ++row) {
            const __m128i v = LoadBytes(source + row * rowBytes + j, n);
            high = _mm_add_epi8(high, _mm_shuffle_epi8(inkBits, _mm_and_si128(_mm_srli_epi16(v, 4), nibble)));
            low = _mm_add_epi8(low, _mm_shuffle_epi8(inkBits, _mm_and_si128(v, nibble)));
        }
        auto alpha = [&](__m128i sum) QORVEL_AVX2 {
            const __m128i looked = _mm_shuffle_epi8(lowSteps, _mm_min_epu8(sum, fifteen));
            return _mm_blendv_epi8(looked, fullStep, _mm_cmpeq_epi8(sum, sixteen));
        };
        const __m128i a = alpha(high), b = alpha(low);
        alignas(16) uint8_t pixels[32];
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels), _mm_unpacklo_epi8(a, b));
        _mm_store_si128(reinterpret_cast<__m128i*>(pixels + 16), _mm_unpackhi_epi8(a, b));
        const int32_t left = count - 2 * j;
        std::memcpy(out + 2 * j, pixels, static_cast<size_t>(left < 32 ? left : 32));
    }
}

SmoothedCoverageRow ChooseSmoothedCoverageRow() {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();  // may run among the static constructors
    if (__builtin_cpu_supports("avx2")) return SmoothedCoverageRowAvx2;
#endif
    return nullptr;
}

#undef QORVEL_AVX2
