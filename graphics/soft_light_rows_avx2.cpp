// AVX2 soft light rows, eight pixels at a time. AVX2 has no byte permute over
// more than sixteen entries, so the factor is computed from its stepped form:
// the count c(d) from nibble shuffles (a base per high nibble, less one for
// each step the low nibble passes) and the upper half's correction near d = 0
// from three sixteen-byte pieces. Bytes are widened to words with unpacks that
// the final pack undoes. The last bytes of a run are blended the same way in a
// small buffer. Only this file is compiled for AVX2.
#include "graphics/soft_light_rows.h"

#include "graphics/soft_light_factors.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#include "graphics/blend_words_avx2.h"

namespace {

// The stepped factor tables, each sixteen bytes in both lanes.
struct SteppedFactors {
    __m256i base, step[4], nearLow[3], nearHigh[3];
};

QORVEL_AVX2 inline __m256i BothLanes(const uint8_t* p) {
    return _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

QORVEL_AVX2 inline SteppedFactors LoadSteppedFactors() {
    const SoftLightFactorTables& t = gSoftLightFactorTables;
    SteppedFactors f;
    f.base = BothLanes(t.stepBase);
    for (int k = 0; k < 4; ++k) f.step[k] = BothLanes(t.stepAt[k]);
    for (int p = 0; p < 3; ++p) {
        f.nearLow[p] = BothLanes(t.nearLow[p]);
        f.nearHigh[p] = BothLanes(t.nearHigh[p]);
    }
    return f;
}

// The blended words of one half: d + (((T - d) x w) >> 8), T = clamp(d + step).
template <int Kind, bool Partial>
QORVEL_AVX2 inline __m256i BlendHalf(__m256i d16, __m256i s16, __m256i c16, __m256i near16, __m256i opacity) {
    const __m256i lower = _mm256_sub_epi16(_mm256_set1_epi16(static_cast<int16_t>(0x8000)), _mm256_add_epi16(c16, c16));
    const __m256i upper = _mm256_add_epi16(_mm256_sub_epi16(_mm256_set1_epi16(0x4000), c16), near16);
    const __m256i f16 = _mm256_blendv_epi8(lower, upper, _mm256_cmpgt_epi16(s16, _mm256_set1_epi16(127)));
    const __m256i t = _mm256_add_epi16(d16, _mm256_mulhi_epi16(_mm256_sub_epi16(s16, _mm256_set1_epi16(128)), f16));
    if constexpr (Kind == 0 && !Partial) return t;  // the pack clamps
    const __m256i clamped = _mm256_min_epi16(_mm256_max_epi16(t, _mm256_setzero_si256()), _mm256_set1_epi16(255));
    return WeighToward(d16, clamped, BlendWeights<Kind, Partial>(s16, opacity));
}

template <int Kind, bool Partial>
QORVEL_AVX2 inline __m256i Blend32(__m256i d, __m256i s, const SteppedFactors& f, __m256i opacity) {
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(d, 4), nibble), low = _mm256_and_si256(d, nibble);
    __m256i c = _mm256_shuffle_epi8(f.base, high);
    for (int k = 0; k < 4; ++k) c = _mm256_add_epi8(c, _mm256_cmpgt_epi8(low, _mm256_shuffle_epi8(f.step[k], high)));
    // Piece p answers for d in 16p..16p + 15; elsewhere its index has bit 7
    // set and the shuffle gives 0.
    __m256i nearLow = _mm256_setzero_si256(), nearHigh = _mm256_setzero_si256();
    for (int p = 0; p < 3; ++p) {
        const __m256i index = _mm256_adds_epu8(_mm256_sub_epi8(d, _mm256_set1_epi8(static_cast<char>(16 * p))),
                                               _mm256_set1_epi8(0x70));
        nearLow = _mm256_or_si256(nearLow, _mm256_shuffle_epi8(f.nearLow[p], index));
        nearHigh = _mm256_or_si256(nearHigh, _mm256_shuffle_epi8(f.nearHigh[p], index));
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i lo = BlendHalf<Kind, Partial>(_mm256_unpacklo_epi8(d, zero), _mm256_unpacklo_epi8(s, zero),
                                                _mm256_unpacklo_epi8(c, zero),
                                                _mm256_unpacklo_epi8(nearLow, nearHigh), opacity);
    const __m256i hi = BlendHalf<Kind, Partial>(_mm256_unpackhi_epi8(d, zero), _mm256_unpackhi_epi8(s, zero),
                                                _mm256_unpackhi_epi8(c, zero),
                                                _mm256_unpackhi_epi8(nearLow, nearHigh), opacity);
    return _mm256_packus_epi16(lo, hi);
}

template <int Kind, bool Partial>
struct SoftLightStep {
    SteppedFactors f;
    __m256i opacity;
    QORVEL_AVX2 __m256i operator()(__m256i d, __m256i s) const { return Blend32<Kind, Partial>(d, s, f, opacity); }
};

template <int Kind, bool Partial>
QORVEL_AVX2 void SoftLightRow(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    BlendRowIn32ByteSteps<Kind>(
        dst, src, count,
        SoftLightStep<Kind, Partial>{LoadSteppedFactors(), _mm256_set1_epi16(static_cast<int16_t>(opacity))});
}

}  // namespace

bool FillAvx2SoftLightRows(BlendRowEntry* table) {
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !gSoftLightFactorTables.stepped) return false;
    table[BlendRowIndex(0, kBlendSoftLight, 1)].opacityRow = SoftLightRow<0, false>;
    table[BlendRowIndex(0, kBlendSoftLight, 0)].opacityRow = SoftLightRow<0, true>;
    table[BlendRowIndex(1, kBlendSoftLight, 1)].opacityRow = SoftLightRow<1, false>;
    table[BlendRowIndex(1, kBlendSoftLight, 0)].opacityRow = SoftLightRow<1, true>;
    return true;
}

#else

bool FillAvx2SoftLightRows(BlendRowEntry*) { return false; }

#endif
