// AVX2 versions of the kind 0 and kind 1 rows of the table modes (and of Add
// and Subtract in kind 1). Eight pixels at a time: the blended bytes of B, G
// and R come from the mode table by vector gathers (Add and Subtract are plain
// saturating arithmetic), and the weighing is the scalar rows' formula in
// 32-bit lanes, so every byte equals the scalar rows' byte. The last pixels of
// a run take the scalar formula. Only this file is compiled for AVX2; the rows
// are chosen at run time when the processor has it.
#include "graphics/blend_rows_avx2.h"

#include <utility>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

namespace {

template <int Mode>
inline int ScalarTarget(int s, int d) {
    if constexpr (Mode == kBlendAdd) {
        return s + d > 255 ? 255 : s + d;
    } else if constexpr (Mode == kBlendSubtract) {
        return s > d ? s - d : 0;
    } else {
        return gBlendLookupTables.mode[Mode][(s << 8) | d];
    }
}

// T(s, d) of eight lanes holding one byte each (0..255).
template <int Mode>
__attribute__((target("avx2"))) inline __m256i VectorTarget(__m256i s, __m256i d) {
    if constexpr (Mode == kBlendAdd) {
        return _mm256_min_epi32(_mm256_add_epi32(s, d), _mm256_set1_epi32(255));
    } else if constexpr (Mode == kBlendSubtract) {
        return _mm256_max_epi32(_mm256_sub_epi32(s, d), _mm256_setzero_si256());
    } else {
        // A 32-bit gather from a byte table reads three bytes past the entry;
        // every mode table is followed by more of gBlendLookupTables.
        const auto* table = reinterpret_cast<const int*>(gBlendLookupTables.mode[Mode]);
        const __m256i index = _mm256_or_si256(_mm256_slli_epi32(s, 8), d);
        return _mm256_and_si256(_mm256_i32gather_epi32(table, index, 1), _mm256_set1_epi32(0xFF));
    }
}

// d + (((T - d) x w) >> 8) with an arithmetic shift, as the scalar rows weigh.
__attribute__((target("avx2"))) inline __m256i Weigh(__m256i d, __m256i t, __m256i w) {
    return _mm256_add_epi32(d, _mm256_srai_epi32(_mm256_mullo_epi32(_mm256_sub_epi32(t, d), w), 8));
}

__attribute__((target("avx2"))) inline __m256i ByteLane(__m256i px, int byte) {
    return _mm256_and_si256(_mm256_srli_epi32(px, 8 * byte), _mm256_set1_epi32(0xFF));
}

// Kind 0: every byte, alpha included; Partial weighs by the opacity.
template <int Mode, bool Partial>
__attribute__((target("avx2"))) void OpaqueRow(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                                int32_t count) {
    const __m256i w = _mm256_set1_epi32(opacity);
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i out = _mm256_setzero_si256();
        for (int c = 0; c < 4; ++c) {
            const __m256i dc = ByteLane(d, c);
            __m256i r = VectorTarget<Mode>(ByteLane(s, c), dc);
            if constexpr (Partial) r = _mm256_and_si256(Weigh(dc, r, w), _mm256_set1_epi32(0xFF));
            out = _mm256_or_si256(out, _mm256_slli_epi32(r, 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    for (; i < count; ++i) {
        const int d = dst[i], t = ScalarTarget<Mode>(src[i], d);
        dst[i] = static_cast<uint8_t>(Partial ? d + (((t - d) * opacity) >> 8) : t);
    }
}

// Kind 1: B, G, R weighed by (alpha + 1), times opacity / 256 when Partial;
// alpha kept.
template <int Mode, bool Partial>
__attribute__((target("avx2"))) void SrcAlphaRow(uint8_t* dst, const uint8_t* src, int32_t opacity,
                                                  int32_t count) {
    const __m256i one = _mm256_set1_epi32(1), op = _mm256_set1_epi32(opacity);
    const __m256i alphaByte = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 32 <= count; i += 32) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i w = _mm256_add_epi32(_mm256_srli_epi32(s, 24), one);
        if constexpr (Partial) w = _mm256_srai_epi32(_mm256_mullo_epi32(op, w), 8);
        __m256i out = _mm256_and_si256(d, alphaByte);
        for (int c = 0; c < 3; ++c) {
            const __m256i dc = ByteLane(d, c);
            const __m256i r = Weigh(dc, VectorTarget<Mode>(ByteLane(s, c), dc), w);
            out = _mm256_or_si256(out, _mm256_slli_epi32(_mm256_and_si256(r, _mm256_set1_epi32(0xFF)), 8 * c));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), out);
    }
    for (; i + 4 <= count; i += 4) {
        const int w = Partial ? (opacity * (src[i + 3] + 1)) >> 8 : src[i + 3] + 1;
        for (int c = 0; c < 3; ++c) {
            const int d = dst[i + c];
            dst[i + c] = static_cast<uint8_t>(d + (((ScalarTarget<Mode>(src[i + c], d) - d) * w) >> 8));
        }
    }
}

template <int Mode>
void FillRows(BlendRowEntry* t) {
    if constexpr (Mode >= kBlendAdd) {
        t[BlendRowIndex(1, Mode, 1)].opacityRow = SrcAlphaRow<Mode, false>;
        t[BlendRowIndex(1, Mode, 0)].opacityRow = SrcAlphaRow<Mode, true>;
    }
    if constexpr (Mode >= kBlendMultiply) {
        t[BlendRowIndex(0, Mode, 1)].opacityRow = OpaqueRow<Mode, false>;
        t[BlendRowIndex(0, Mode, 0)].opacityRow = OpaqueRow<Mode, true>;
    }
}

template <int... Modes>
void FillAllRows(BlendRowEntry* t, std::integer_sequence<int, Modes...>) {
    (FillRows<Modes>(t), ...);
}

}  // namespace

bool FillAvx2BlendRows(BlendRowEntry* table) {
    if (!__builtin_cpu_supports("avx2")) return false;
    FillAllRows(table, std::make_integer_sequence<int, kBlendModeCount>());
    return true;
}

#else

bool FillAvx2BlendRows(BlendRowEntry*) { return false; }

#endif
