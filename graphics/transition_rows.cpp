#include "graphics/transition_rows.h"

#include <algorithm>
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
                       int32_t pixels, const TransitionWeights& weights) {
    const int32_t* packed = weights.packed;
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
                                                        int32_t pixels, const TransitionWeights& weights) {
    const int32_t* packed = weights.packed;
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

// The AVX-512 form works on the pixels where they lie: blue and red in the low
// bytes of their words, green and alpha in the high bytes, so nothing is
// unpacked or packed. A pixel's two words take the same weight, which is how
// the packed table holds it. The result lies between S and B, so the halves
// never spill into each other.
#define QV_AVX512 __attribute__((target("avx512f,avx512bw")))

QV_AVX512 inline __m512i TransitionPixels16(__m512i sv, __m512i bv, __m512i ww) {
    const __m512i lowBytes = _mm512_set1_epi16(0x00FF);
    const __m512i sLow = _mm512_and_si512(sv, lowBytes), bLow = _mm512_and_si512(bv, lowBytes);
    const __m512i sHigh = _mm512_srli_epi16(sv, 8), bHigh = _mm512_srli_epi16(bv, 8);
    const __m512i low = _mm512_sub_epi16(
        bLow, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(bLow, sLow), 7), ww));
    const __m512i high = _mm512_sub_epi16(
        bHigh, _mm512_mulhi_epi16(_mm512_slli_epi16(_mm512_sub_epi16(bHigh, sHigh), 7), ww));
    return _mm512_or_si512(low, _mm512_slli_epi16(high, 8));
}

// The doubled weights of 16 pixels, each in both words of its pixel: the
// mask's blue bytes index the 256 words of the table, held in eight registers
// (two-register permutes cover 64 words each; bits 6 and 7 pick among them).
struct WeightRegisters {
    __m512i t[8];
};
QV_AVX512 inline WeightRegisters LoadWeightRegisters(const TransitionWeights& weights) {
    WeightRegisters r;
    for (int k = 0; k < 8; ++k) r.t[k] = _mm512_load_si512(weights.words + 32 * k);
    return r;
}
QV_AVX512 inline __m512i PixelWeights(__m512i mask, const WeightRegisters& r) {
    // The blue byte of each pixel into the low byte of both its words.
    const __m512i blueTwice = _mm512_set4_epi32(static_cast<int32_t>(0x800C800C), static_cast<int32_t>(0x80088008),
                                                static_cast<int32_t>(0x80048004), static_cast<int32_t>(0x80008000));
    const __m512i index = _mm512_shuffle_epi8(mask, blueTwice);
    const __m512i w0 = _mm512_permutex2var_epi16(r.t[0], index, r.t[1]);
    const __m512i w1 = _mm512_permutex2var_epi16(r.t[2], index, r.t[3]);
    const __m512i w2 = _mm512_permutex2var_epi16(r.t[4], index, r.t[5]);
    const __m512i w3 = _mm512_permutex2var_epi16(r.t[6], index, r.t[7]);
    const __mmask32 bit6 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(64));
    const __mmask32 bit7 = _mm512_test_epi16_mask(index, _mm512_set1_epi16(128));
    return _mm512_mask_blend_epi16(bit7, _mm512_mask_blend_epi16(bit6, w0, w1), _mm512_mask_blend_epi16(bit6, w2, w3));
}

// `lanes` marks the pixels to do (all 16 in the whole steps); the others are
// neither read nor written.
QV_AVX512 inline void TransitionStep16(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                                       const WeightRegisters& weights, __mmask16 lanes) {
    const __m512i ww = PixelWeights(_mm512_maskz_loadu_epi32(lanes, m), weights);
    const __m512i sv = _mm512_maskz_loadu_epi32(lanes, s);
    const __m512i bv = _mm512_maskz_loadu_epi32(lanes, b);
    _mm512_mask_storeu_epi32(out, lanes, TransitionPixels16(sv, bv, ww));
}

// Sixteen pixels a step, the output's lines whole: the pixels before its next
// 64-byte boundary and the last ones go under a lane mask.
QV_AVX512 int32_t TransitionAvx512(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                                   int32_t pixels, const TransitionWeights& weights) {
    const WeightRegisters table = LoadWeightRegisters(weights);
    int32_t i = 0;
    const auto misaligned = reinterpret_cast<uintptr_t>(out) & 63;
    if (misaligned % 4 == 0 && misaligned != 0 && pixels > 0) {
        const int32_t first = std::min<int32_t>(static_cast<int32_t>((64 - misaligned) / 4), pixels);
        TransitionStep16(out, s, b, m, table, static_cast<__mmask16>((1u << first) - 1));
        i = first;
    }
    for (; i + 16 <= pixels; i += 16)
        TransitionStep16(out + 4 * i, s + 4 * i, b + 4 * i, m + 4 * i, table, 0xFFFF);
    if (i < pixels) {
        TransitionStep16(out + 4 * i, s + 4 * i, b + 4 * i, m + 4 * i, table,
                         static_cast<__mmask16>((1u << (pixels - i)) - 1));
        i = pixels;
    }
    return i;
}
#undef QV_AVX512

// The same row with the weights looked up 64 pixels at a time by byte
// permutes (AVX-512 VBMI): the masks' 64 blue bytes are gathered into one
// register, each indexes the doubled weight's low and high byte in two 256-byte
// tables (held in four registers each; bit 7 picks the pair), and one permute
// per 16 pixels joins the two bytes into both words of each pixel. That is ten
// permutes per 64 pixels where the word tables take twenty; the arithmetic on
// the pixels is the same.
#define QV_AVX512_VBMI __attribute__((target("avx512f,avx512bw,avx512vbmi")))

struct ByteWeightRegisters {
    __m512i low[4], high[4];
};

QV_AVX512_VBMI inline __m512i LookUpBytes(const __m512i* table, __m512i index, __mmask64 bit7) {
    const __m512i first = _mm512_permutex2var_epi8(table[0], index, table[1]);
    const __m512i second = _mm512_permutex2var_epi8(table[2], index, table[3]);
    return _mm512_mask_blend_epi8(bit7, first, second);
}

// Indexes of the permutes: byte i of `blueOf` names byte 4i of two registers
// (the blue bytes of their 32 pixels); byte 4p + q of `weightOf[g]` names the
// low (q even) or high (q odd) weight byte of pixel 16g + p.
struct ByteIndexes {
    alignas(64) uint8_t blueOf[64];
    alignas(64) uint8_t weightOf[4][64];
    ByteIndexes() {
        for (int i = 0; i < 64; ++i) blueOf[i] = static_cast<uint8_t>((4 * i) & 127);
        for (int g = 0; g < 4; ++g)
            for (int i = 0; i < 64; ++i) weightOf[g][i] = static_cast<uint8_t>(16 * g + i / 4 + (i % 2 ? 64 : 0));
    }
};
const ByteIndexes kByteIndexes;

QV_AVX512_VBMI inline void TransitionStep64(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                                            const ByteWeightRegisters& table, __m512i blueOf,
                                            const __m512i* weightOf) {
    const __m512i blue01 = _mm512_permutex2var_epi8(_mm512_loadu_si512(m), blueOf, _mm512_loadu_si512(m + 64));
    const __m512i blue23 =
        _mm512_permutex2var_epi8(_mm512_loadu_si512(m + 128), blueOf, _mm512_loadu_si512(m + 192));
    const __m512i blue = _mm512_mask_blend_epi8(0xFFFFFFFF00000000ull, blue01, blue23);
    const __mmask64 bit7 = _mm512_movepi8_mask(blue);
    const __m512i low = LookUpBytes(table.low, blue, bit7);
    const __m512i high = LookUpBytes(table.high, blue, bit7);
    for (int g = 0; g < 4; ++g) {
        const __m512i ww = _mm512_permutex2var_epi8(low, weightOf[g], high);
        const __m512i sv = _mm512_loadu_si512(s + 64 * g);
        const __m512i bv = _mm512_loadu_si512(b + 64 * g);
        _mm512_storeu_si512(out + 64 * g, TransitionPixels16(sv, bv, ww));
    }
}

// The pixels before the output's next 64-byte boundary and the last ones go
// through the 16-pixel steps, so the 64-pixel steps write whole lines.
QV_AVX512_VBMI int32_t TransitionAvx512Vbmi(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                                            int32_t pixels, const TransitionWeights& weights) {
    const WeightRegisters words = LoadWeightRegisters(weights);
    ByteWeightRegisters bytes;
    for (int k = 0; k < 4; ++k) {
        bytes.low[k] = _mm512_load_si512(weights.lowBytes + 64 * k);
        bytes.high[k] = _mm512_load_si512(weights.highBytes + 64 * k);
    }
    const __m512i blueOf = _mm512_load_si512(kByteIndexes.blueOf);
    __m512i weightOf[4];
    for (int g = 0; g < 4; ++g) weightOf[g] = _mm512_load_si512(kByteIndexes.weightOf[g]);

    int32_t i = 0;
    const auto misaligned = reinterpret_cast<uintptr_t>(out) & 63;
    if (misaligned % 4 == 0 && misaligned != 0 && pixels > 0) {
        const int32_t first = std::min<int32_t>(static_cast<int32_t>((64 - misaligned) / 4), pixels);
        TransitionStep16(out, s, b, m, words, static_cast<__mmask16>((1u << first) - 1));
        i = first;
    }
    for (; i + 64 <= pixels; i += 64)
        TransitionStep64(out + 4 * i, s + 4 * i, b + 4 * i, m + 4 * i, bytes, blueOf, weightOf);
    for (; i + 16 <= pixels; i += 16)
        TransitionStep16(out + 4 * i, s + 4 * i, b + 4 * i, m + 4 * i, words, 0xFFFF);
    if (i < pixels) {
        TransitionStep16(out + 4 * i, s + 4 * i, b + 4 * i, m + 4 * i, words,
                         static_cast<__mmask16>((1u << (pixels - i)) - 1));
        i = pixels;
    }
    return i;
}
#undef QV_AVX512_VBMI

bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
bool HasAvx512() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return has;
}
bool HasAvx512Vbmi() {
    static const bool has = HasAvx512() && __builtin_cpu_supports("avx512vbmi");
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
    for (int i = 0; i < 256; ++i) {
        weights->packed[i] = PackedWeight(gMaskWeightTable[i]);
        weights->words[i] = static_cast<int16_t>(weights->packed[i] & 0xFFFF);
        weights->lowBytes[i] = static_cast<uint8_t>(weights->packed[i] & 0xFF);
        weights->highBytes[i] = static_cast<uint8_t>((weights->packed[i] >> 8) & 0xFF);
    }
}

void CrossfadeRowByMask(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                        int32_t pixels, const TransitionWeights& weights) {
    int32_t done = 0;
#if QV_TRANSITION_X86
    if (HasAvx512Vbmi())
        done = TransitionAvx512Vbmi(out, s, b, m, pixels, weights);
    else if (HasAvx512())
        done = TransitionAvx512(out, s, b, m, pixels, weights);
    else if (HasAvx2())
        done = TransitionAvx2(out, s, b, m, pixels, weights);
    else
        done = TransitionSse2(out, s, b, m, pixels, weights);
#endif
    for (int32_t i = done; i < pixels; ++i)
        TransitionPixel(out + 4 * i, s + 4 * i, b + 4 * i, gMaskWeightTable[m[4 * i]]);
}

namespace {

// A vector form over the whole row: the pixels it leaves by the scalar formula.
template <int32_t (*Form)(uint8_t*, const uint8_t*, const uint8_t*, const uint8_t*, int32_t,
                          const TransitionWeights&)>
void WholeRow(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m, int32_t pixels,
              const TransitionWeights& weights) {
    for (int32_t i = Form(out, s, b, m, pixels, weights); i < pixels; ++i)
        TransitionPixel(out + 4 * i, s + 4 * i, b + 4 * i, gMaskWeightTable[m[4 * i]]);
}

}  // namespace

std::vector<TransitionRowForm> TransitionRowForms() {
#if QV_TRANSITION_X86
    return {{"sse2", true, WholeRow<TransitionSse2>},
            {"avx2", HasAvx2(), WholeRow<TransitionAvx2>},
            {"avx512", HasAvx512(), WholeRow<TransitionAvx512>},
            {"avx512 vbmi", HasAvx512Vbmi(), WholeRow<TransitionAvx512Vbmi>}};
#else
    return {};
#endif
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
