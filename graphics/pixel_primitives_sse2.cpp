// Packed versions of the pixel primitives (SSE2, present on every x86-64
// processor). Each gives exactly the bytes of its reference: the groups of eight
// bytes are worked sixteen at a time (the group formulas act on single bytes or
// pixels, so two groups in one register are still two groups), and the head and
// tail use the same single forms as the reference.
#include <cstring>

#include "graphics/pixel_forms.h"
#include "graphics/pixel_primitives.h"
#include "graphics/pixel_primitives_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>

using namespace pixel_forms;

namespace {

// Loads W bytes from p, which may be unaligned. W is 16, 8 or 4, and the 8- and 4-byte forms zero
// the rest of the register. The 4-byte form goes through memcpy so that p needs no int alignment.
template <int W>
inline __m128i Load(const uint8_t* p) {
    if constexpr (W == 16) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (W == 8) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
    } else {
        int32_t v;
        std::memcpy(&v, p, 4);
        return _mm_cvtsi32_si128(v);
    }
}
// Writes only the low W bytes. Lanes past W, which a narrow Load filled with zeros and the kernel
// then worked on, never reach memory.
template <int W>
inline void Store(uint8_t* p, __m128i v) {
    if constexpr (W == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
    } else if constexpr (W == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
    } else {
        const int32_t x = _mm_cvtsi128_si32(v);
        std::memcpy(p, &x, 4);
    }
}

// Head units by single(i), the groups by the packed kernel (16, then 8, then 4
// bytes at a time), the tail units by single(i).
template <class Kernel, class Single>
inline void PackedSplit(int32_t count, int32_t head, int32_t groupBytes, int32_t unit,
                        Kernel kernel, Single single) {
    // A zero or negative count writes nothing.
    if (count <= 0) return;
    int32_t i = 0;
    // The head: units from 0 up to `head`, each done by the single form.
    for (; i < head; i += unit) single(i);
    // The groups end at the last whole group after the head. For example, count 37, head 3 and
    // groupBytes 8 give 3 + 34 / 8 x 8 = 35, so two 16-byte steps cover 3..34 and bytes 35 and 36
    // go to the tail. When groupBytes is 8, the leftover after the 16-byte steps is 0 or 8, so the
    // 4-byte step only runs when groupBytes is 4 or 1.
    const int32_t groupEnd = head + (count - head) / groupBytes * groupBytes;
    // `template` is needed because the kernel's type is a template parameter and its call operator
    // is itself a template taking the width.
    for (; i + 16 <= groupEnd; i += 16) kernel.template operator()<16>(i);
    if (i + 8 <= groupEnd) {
        kernel.template operator()<8>(i);
        i += 8;
    }
    if (i + 4 <= groupEnd) {
        kernel.template operator()<4>(i);
        i += 4;
    }
    // The tail goes one unit at a time up to count. With unit 4, a final partial pixel of fewer
    // than four bytes is not written.
    for (; i + unit <= count; i += unit) single(i);
}

// Zero-extends the low 8 bytes to words, so products up to 255 x 256 fit in an unsigned 16-bit
// lane.
inline __m128i Lo16(__m128i v) { return _mm_unpacklo_epi8(v, _mm_setzero_si128()); }
// Zero-extends the high 8 bytes to words in the same way.
inline __m128i Hi16(__m128i v) { return _mm_unpackhi_epi8(v, _mm_setzero_si128()); }
// Each pixel's alpha word in all four words of that pixel.
inline __m128i BroadcastAlpha(__m128i px16) {
    // Selector 0xFF copies word 3 of each 64-bit half, which is the fourth byte of each of the two
    // pixels, over that pixel's four words.
    return _mm_shufflehi_epi16(_mm_shufflelo_epi16(px16, 0xFF), 0xFF);
}
// (d x (256 - a) + s x a) >> 8 on words, which is d + (((s - d) x a) >> 8).
inline __m128i LerpWords(__m128i d, __m128i s, __m128i a, __m128i ia) {
    // The weights must add up to 256, so the sum stays at or below 255 x 256 = 65280 and the
    // logical shift reads it as unsigned. For example, d = 100, s = 200 and a = 64 give (100 x 192
    // + 200 x 64) >> 8 = 32000 >> 8 = 125.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, ia), _mm_mullo_epi16(s, a)), 8);
}

void ZeroBytesFast(uint8_t* dst, int32_t count) {
    // The guard keeps a negative count from turning into a huge size_t.
    if (count > 0) std::memset(dst, 0, static_cast<size_t>(count));
}
void FillBytesFast(uint8_t* dst, int32_t count, uint8_t value) {
    if (count > 0) std::memset(dst, value, static_cast<size_t>(count));
}
// count is in bytes, and value repeats every four bytes. The bulk goes in 16-byte stores and then
// whole dwords; a remainder under four bytes is not written.
void FillDwordsFast(uint8_t* dst, int32_t count, uint32_t value) {
    const __m128i v = _mm_set1_epi32(static_cast<int32_t>(value));
    int32_t i = 0;
    for (; i + 16 <= count; i += 16) Store<16>(dst + i, v);
    for (; i + 4 <= count; i += 4) std::memcpy(dst + i, &value, 4);
}
void CopyBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    if (count > 0) std::memcpy(dst, src, static_cast<size_t>(count));
}

// Slots 4 and 8 share the kernel: out = a moved toward b by alpha.
template <int L>
inline void LerpRun(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t alpha,
                    int32_t count, int32_t head) {
    // wa weights b and wi weights a, because LerpWords puts the second weight on its first
    // operand.
    const __m128i wa = _mm_set1_epi16(static_cast<int16_t>(alpha));
    const __m128i wi = _mm_set1_epi16(static_cast<int16_t>(256 - alpha));
    // Clears the top bit of each byte, which after a 16-bit shift holds the low bit of the byte
    // above.
    const __m128i notLowBit = _mm_set1_epi8(0x7F);
    auto kernel = [&]<int W>(int32_t i) {
        const __m128i x = Load<W>(a + i), y = Load<W>(b + i);
        __m128i r;
        // At 128 the levels differ in rounding. For x = 3 and y = 5, the average gives (3 + 5 + 1)
        // >> 1 = 4, while the sum of halves gives 1 + 2 = 3.
        if (alpha == 128) {
            if constexpr (L == 2) {
                r = _mm_avg_epu8(x, y);
            } else {
                // (x >> 1) + (y >> 1) on bytes: shift words, drop the bit that
                // crossed from the neighbouring byte.
                r = _mm_add_epi8(_mm_and_si128(_mm_srli_epi16(x, 1), notLowBit),
                                 _mm_and_si128(_mm_srli_epi16(y, 1), notLowBit));
            }
        } else {
            // Each result lies in 0..255, so the unsigned saturating pack only narrows the words
            // back to bytes.
            r = _mm_packus_epi16(LerpWords(Lo16(x), Lo16(y), wa, wi),
                                 LerpWords(Hi16(x), Hi16(y), wa, wi));
        }
        Store<W>(dst + i, r);
    };
    // Groups are 8 bytes and units 1 byte. The head and tail use the scalar Lerp with the same
    // alpha.
    PackedSplit(count, head, 8, 1, kernel,
                [&](int32_t i) { dst[i] = static_cast<uint8_t>(Lerp(a[i], b[i], alpha)); });
}
template <int L>
void LerpBytesFast(uint8_t* dst, const uint8_t* src, int32_t alpha, int32_t count) {
    // Works in place, moving dst toward src. Only level 2 first does the HeadBytes(dst, count, 1)
    // leading bytes one at a time.
    LerpRun<L>(dst, dst, src, alpha, count, L == 2 ? HeadBytes(dst, count, 1) : 0);
}
template <int L>
void CrossfadeBytesFast(uint8_t* dst, const uint8_t* a, const uint8_t* b, int32_t alpha,
                        int32_t count) {
    // Reads two separate inputs and has no head at either level.
    LerpRun<L>(dst, a, b, alpha, count, 0);
}

template <int L>
inline __m128i SrcAlphaWords(__m128i d, __m128i s, __m128i a) {
    // The source weight is a + 1 and the destination weight is 256 - a. In the level 1 sum, the
    // largest value is 255 x 257 = 65535, which still fits a word.
    const __m128i w = _mm_add_epi16(a, _mm_set1_epi16(1));
    const __m128i ia = _mm_sub_epi16(_mm_set1_epi16(256), a);
    // Level 2 truncates each product before adding, while level 1 truncates once. For s = d = 1
    // and a = 128, level 2 gives 0 + 0 = 0 and level 1 gives 257 >> 8 = 1.
    if constexpr (L == 2) {
        return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(s, w), 8),
                             _mm_srli_epi16(_mm_mullo_epi16(d, ia), 8));
    } else {
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(d, ia), _mm_mullo_epi16(s, w)), 8);
    }
}

template <int L>
void BlendSrcAlphaFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    auto kernel = [&]<int W>(int32_t i) {
        const __m128i d = Load<W>(dst + i), s = Load<W>(src + i);
        const __m128i sl = Lo16(s), sh = Hi16(s);
        // Each half holds two pixels, and each is blended by its own source alpha.
        const __m128i rl = SrcAlphaWords<L>(Lo16(d), sl, BroadcastAlpha(sl));
        const __m128i rh = SrcAlphaWords<L>(Hi16(d), sh, BroadcastAlpha(sh));
        Store<W>(dst + i, _mm_packus_epi16(rl, rh));
    };
    // A unit is one pixel of 4 bytes, and a group is two pixels. Only level 2 takes a head, from
    // HeadBytes(dst, count, 4).
    PackedSplit(count, L == 2 ? HeadBytes(dst, count, 4) : 0, 8, 4, kernel,
                [&](int32_t i) { SrcAlphaSingle(dst + i, src + i); });
}

template <int L>
void BlendSrcAlphaOpacityFast(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    const __m128i op = _mm_set1_epi16(static_cast<int16_t>(opacity));
    auto kernel = [&]<int W>(int32_t i) {
        const __m128i d = Load<W>(dst + i), s = Load<W>(src + i);
        const __m128i sl = Lo16(s), sh = Hi16(s);
        // The effective alpha is (source alpha x opacity) >> 8. For example, alpha 255 at opacity
        // 128 gives 32640 >> 8 = 127.
        const __m128i al = _mm_srli_epi16(_mm_mullo_epi16(BroadcastAlpha(sl), op), 8);
        const __m128i ah = _mm_srli_epi16(_mm_mullo_epi16(BroadcastAlpha(sh), op), 8);
        Store<W>(dst + i, _mm_packus_epi16(SrcAlphaWords<L>(Lo16(d), sl, al),
                                           SrcAlphaWords<L>(Hi16(d), sh, ah)));
    };
    // The single form for the head and the tail is chosen by level, matching SrcAlphaWords<L>.
    PackedSplit(count, L == 2 ? HeadBytes(dst, count, 4) : 0, 8, 4, kernel, [&](int32_t i) {
        if (L == 2)
            SrcAlphaOpacitySingle2(dst + i, src + i, opacity);
        else
            SrcAlphaOpacitySingle1(dst + i, src + i, opacity);
    });
}

// The table form: B, G, R become d - (((d - s) x w) >> 8), which equals
// (d x (256 - w) + s x w + 255) >> 8 for weights up to 256; a weight of 1 or
// less leaves the pixel, as does weight 0 in that formula. Tables with larger
// weights take the plain loop.
void BlendByMaskTableFast(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t count) {
    bool packable = true;
    // Every entry of gMaskWeightTable is checked on each call. One weight above 256 sends every
    // pixel to the MaskTablePixel loop.
    for (int i = 0; i < 256; ++i) packable &= gMaskWeightTable[i] <= 256;
    int32_t i = 0;
    if (packable) {
        const __m128i full = _mm_set1_epi16(256), round = _mm_set1_epi16(255);
        // Weights of 1 or less become 0, which keeps the pixel. The largest sum is 255 x 256 + 255
        // = 65535, so it fits a word.
        auto weight = [](int w) { return static_cast<int16_t>(w > 1 ? w : 0); };
        auto words = [&](__m128i d, __m128i s, __m128i w) {
            const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(d, _mm_sub_epi16(full, w)),
                                              _mm_mullo_epi16(s, w));
            // For example, d = 100, s = 200 and w = 128 give (12800 + 25600 + 255) >> 8 = 150.
            return _mm_srli_epi16(_mm_add_epi16(sum, round), 8);
        };
        for (; i + 16 <= count; i += 16) {
            // Each pixel's weight comes from the mask byte at its first byte. The other three mask
            // bytes of that pixel are not read here.
            const int16_t w0 = weight(gMaskWeightTable[mask[i]]);
            const int16_t w1 = weight(gMaskWeightTable[mask[i + 4]]);
            const int16_t w2 = weight(gMaskWeightTable[mask[i + 8]]);
            const int16_t w3 = weight(gMaskWeightTable[mask[i + 12]]);
            // Weight 0 on the alpha words keeps the alpha bytes.
            const __m128i wl = _mm_set_epi16(0, w1, w1, w1, 0, w0, w0, w0);
            const __m128i wh = _mm_set_epi16(0, w3, w3, w3, 0, w2, w2, w2);
            const __m128i d = Load<16>(dst + i), s = Load<16>(src + i);
            Store<16>(dst + i, _mm_packus_epi16(words(Lo16(d), Lo16(s), wl), words(Hi16(d), Hi16(s), wh)));
        }
    }
    // Handles the pixels left after the 16-byte steps, or all of them when the table was not
    // packable. A final partial pixel is not written.
    for (; i + 4 <= count; i += 4) MaskTablePixel(gMaskWeightTable, dst + i, src + i, mask + i);
}

template <int L>
void BlendByMaskFast(uint8_t* dst, const uint8_t* src, const uint8_t* mask, int32_t progress,
                     int32_t vague, int32_t count) {
    // Level 1, and a vague of 256, both use the per-pixel table form.
    if (L == 1 || vague == 256) {
        BlendByMaskTableFast(dst, src, mask, count);
        return;
    }
    const int half = vague >> 1;
    const __m128i mul = _mm_set1_epi16(static_cast<int16_t>(half));
    const __m128i bias = _mm_set1_epi16(
        static_cast<int16_t>(static_cast<uint16_t>(progress * (1 + half) - 128 * vague)));
    const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255), one = _mm_set1_epi16(1);
    auto words = [&](__m128i d, __m128i s, __m128i m) {
        __m128i w = _mm_add_epi16(_mm_mullo_epi16(m, mul), bias);
        // The clamp uses signed word compares, limiting the weight to 0..255. Adding 1 makes it
        // 1..256.
        w = _mm_add_epi16(_mm_min_epi16(_mm_max_epi16(w, zero), top), one);
        // d + (s x w >> 8) - (d x w >> 8). At w = 256 this gives s exactly, for example 100 + 200
        // - 100 = 200. At w = 1 with d = 100 and s = 200 it gives d.
        return _mm_sub_epi16(_mm_add_epi16(d, _mm_srli_epi16(_mm_mullo_epi16(s, w), 8)),
                             _mm_srli_epi16(_mm_mullo_epi16(d, w), 8));
    };
    auto kernel = [&]<int W>(int32_t i) {
        // Unlike the table form, this path takes one mask byte for every destination byte.
        const __m128i d = Load<W>(dst + i), s = Load<W>(src + i), m = Load<W>(mask + i);
        Store<W>(dst + i, _mm_packus_epi16(words(Lo16(d), Lo16(s), Lo16(m)),
                                           words(Hi16(d), Hi16(s), Hi16(m))));
    };
    PackedSplit(count, 0, 8, 1, kernel,
                [&](int32_t i) { MaskTableByte(gMaskWeightTable, dst + i, src[i], mask[i]); });
}

// Byte routines whose formula is one packed instruction or a short sequence.
template <class Op, class Single>
inline void ByteRun(uint8_t* dst, const uint8_t* src, int32_t count, int32_t groupBytes, Op op,
                    Single single) {
    auto kernel = [&]<int W>(int32_t i) {
        // The packed op reads dst and src and writes its result back to dst.
        Store<W>(dst + i, op(Load<W>(dst + i), Load<W>(src + i)));
    };
    // With groupBytes 1, the packed kernel covers everything except at most the last three bytes.
    PackedSplit(count, 0, groupBytes, 1, kernel,
                [&](int32_t i) { dst[i] = static_cast<uint8_t>(single(dst[i], src[i])); });
}

void AddSaturateBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    // Adds with unsigned saturation, so 200 + 100 gives 255.
    ByteRun(dst, src, count, 8, [](__m128i d, __m128i s) { return _mm_adds_epu8(d, s); },
            AddSaturate);
}
void AddScaledBytesFast(uint8_t* dst, const uint8_t* src, int32_t alpha, int32_t count) {
    const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
    ByteRun(
        dst, src, count, 8,
        [&](__m128i d, __m128i s) {
            // Adds (s x alpha) >> 8 per byte, widened to words for the product, to dst with
            // saturation.
            const __m128i add = _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(Lo16(s), a), 8),
                                                 _mm_srli_epi16(_mm_mullo_epi16(Hi16(s), a), 8));
            return _mm_adds_epu8(d, add);
        },
        [&](int d, int s) { return AddScaledSingle(d, s, alpha); });
}
void SubtractBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    // The operands are in the order src - dst, floored at 0. For d = 30 and s = 50 the result is
    // 20; for d = 50 and s = 30 it is 0.
    ByteRun(dst, src, count, 8, [](__m128i d, __m128i s) { return _mm_subs_epu8(s, d); },
            SubtractFloor);
}
inline __m128i MultiplyWords(__m128i d, __m128i s) {
    // (d x (s + 1)) >> 8, so s = 255 keeps d (255 x 256 >> 8 = 255) and s = 0 gives 0.
    return _mm_srli_epi16(_mm_mullo_epi16(d, _mm_add_epi16(s, _mm_set1_epi16(1))), 8);
}
void MultiplyBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    ByteRun(
        dst, src, count, 4,
        [](__m128i d, __m128i s) {
            return _mm_packus_epi16(MultiplyWords(Lo16(d), Lo16(s)), MultiplyWords(Hi16(d), Hi16(s)));
        },
        MultiplySingle);
}
void ScreenBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    auto words = [](__m128i d, __m128i s) {
        // d + s - multiply(d, s). For d = s = 128 this is 256 - (16512 >> 8) = 256 - 64 = 192.
        return _mm_sub_epi16(_mm_add_epi16(d, s), MultiplyWords(d, s));
    };
    ByteRun(
        dst, src, count, 8,
        [&](__m128i d, __m128i s) {
            return _mm_packus_epi16(words(Lo16(d), Lo16(s)), words(Hi16(d), Hi16(s)));
        },
        ScreenSingle);
}
void ScreenBytesOpacityFast(uint8_t* dst, const uint8_t* src, int32_t opacity, int32_t count) {
    // Every byte in the single form; x / 255 is (x + 1 + (x >> 8)) >> 8 for x below 65535.
    const __m128i op = _mm_set1_epi16(static_cast<int16_t>(opacity));
    const __m128i iop = _mm_set1_epi16(static_cast<int16_t>(256 - opacity));
    const __m128i one = _mm_set1_epi16(1);
    auto words = [&](__m128i d, __m128i s) {
        // p = d x s is at most 65025, and p + 1 + (p >> 8) is at most 65280, so q stays within an
        // unsigned word. At d = s = 255, q = 65280 >> 8 = 255.
        const __m128i p = _mm_mullo_epi16(d, s);
        const __m128i q = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p, one), _mm_srli_epi16(p, 8)), 8);
        const __m128i t = _mm_sub_epi16(_mm_add_epi16(d, s), q);
        // The screen result t is blended over d by opacity, with d weighted 256 - opacity.
        return LerpWords(d, t, op, iop);
    };
    ByteRun(
        dst, src, count, 1,
        [&](__m128i d, __m128i s) {
            return _mm_packus_epi16(words(Lo16(d), Lo16(s)), words(Hi16(d), Hi16(s)));
        },
        [&](int d, int s) { return ScreenOpacity(d, s, opacity); });
}
void LightenBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    ByteRun(dst, src, count, 1, [](__m128i d, __m128i s) { return _mm_max_epu8(d, s); },
            [](int d, int s) { return d > s ? d : s; });
}
void DarkenBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    ByteRun(dst, src, count, 1, [](__m128i d, __m128i s) { return _mm_min_epu8(d, s); },
            [](int d, int s) { return d < s ? d : s; });
}
void LinearBurnBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    ByteRun(
        dst, src, count, 1,
        [](__m128i d, __m128i s) {
            // XOR with all ones gives 255 - s, so the result is max(0, d + s - 255). For d = 200
            // and s = 100 that is 45.
            return _mm_subs_epu8(d, _mm_xor_si128(s, _mm_set1_epi8(-1)));
        },
        LinearBurn);
}
void LinearLightBytesFast(uint8_t* dst, const uint8_t* src, int32_t count) {
    const __m128i bias = _mm_set1_epi16(256);
    auto words = [&](__m128i d, __m128i s) {
        // d + 2s - 256 can fall below zero as a signed word. The signed-to-unsigned pack clamps it
        // to 0..255: d = 100 and s = 50 give -56, which becomes 0, and d = s = 200 give 344, which
        // becomes 255.
        return _mm_sub_epi16(_mm_add_epi16(d, _mm_add_epi16(s, s)), bias);
    };
    ByteRun(
        dst, src, count, 1,
        [&](__m128i d, __m128i s) {
            return _mm_packus_epi16(words(Lo16(d), Lo16(s)), words(Hi16(d), Hi16(s)));
        },
        LinearLight);
}

// Output pixel i comes from source pixels 2i and 2i + 1 of row src and of the row `pitch` pixels
// below.
void HalveRowFast2(uint32_t* dst, const uint32_t* src, int32_t pitch, int32_t count) {
    const uint8_t* top = reinterpret_cast<const uint8_t*>(src);
    const uint8_t* bottom = reinterpret_cast<const uint8_t*>(src + pitch);
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    int32_t i = 0;
    // Four output pixels per step, taken from 32 bytes of each row.
    for (; i + 4 <= count; i += 4) {
        const __m128i a = _mm_avg_epu8(Load<16>(top + 8 * i), Load<16>(bottom + 8 * i));
        const __m128i b = _mm_avg_epu8(Load<16>(top + 8 * i + 16), Load<16>(bottom + 8 * i + 16));
        // Dwords 0 and 2 of a and of b, so the even source pixels go in one register and the odd
        // ones in the other.
        const __m128i even = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i odd = _mm_castps_si128(
            _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
        // The rounding-up average is taken twice, over the rows and then over the pair. Source
        // values 0, 0, 0, 1 give 1.
        Store<16>(out + 4 * i, _mm_avg_epu8(even, odd));
    }
    // Leftover output pixels are done one channel at a time by HalveByte at level 2.
    for (; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = static_cast<uint8_t>(HalveByte(2, top[8 * i + c], top[8 * i + 4 + c],
                                                           bottom[8 * i + c], bottom[8 * i + 4 + c]));
}
// Averages each 2 x 2 block of four channel values by their sum shifted down by 2, which
// truncates. Values 0, 0, 0, 1 give 0.
void HalveRowFast1(uint32_t* dst, const uint32_t* src, int32_t pitch, int32_t count) {
    const uint8_t* top = reinterpret_cast<const uint8_t*>(src);
    const uint8_t* bottom = reinterpret_cast<const uint8_t*>(src + pitch);
    uint8_t* out = reinterpret_cast<uint8_t*>(dst);
    int32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        // Two output pixels: sum the rows as words, then the pixel pairs.
        const __m128i t = Load<16>(top + 8 * i), b = Load<16>(bottom + 8 * i);
        // Each word sum is at most 2 x 255, and a four-value sum at most 1020, so both fit a word.
        const __m128i lo = _mm_add_epi16(Lo16(t), Lo16(b));  // pixels 0, 1
        const __m128i hi = _mm_add_epi16(Hi16(t), Hi16(b));  // pixels 2, 3
        // Shifting right by 8 bytes moves pixel 1's words onto pixel 0's, so the low four words
        // add up one 2 x 2 block.
        const __m128i pairLo = _mm_add_epi16(lo, _mm_srli_si128(lo, 8));
        const __m128i pairHi = _mm_add_epi16(hi, _mm_srli_si128(hi, 8));
        // Joins the two blocks' sums as the low words of output pixels i and i + 1.
        const __m128i sums = _mm_unpacklo_epi64(pairLo, pairHi);
        // Only the low 8 bytes are stored, which are the two output pixels.
        Store<8>(out + 4 * i, _mm_packus_epi16(_mm_srli_epi16(sums, 2), _mm_setzero_si128()));
    }
    for (; i < count; ++i)
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = static_cast<uint8_t>(HalveByte(1, top[8 * i + c], top[8 * i + 4 + c],
                                                           bottom[8 * i + c], bottom[8 * i + 4 + c]));
}

template <int L>
constexpr PixelPrimitiveTable MakePackedTable() {
    // The entries fill the table's fields in declaration order. The two levels differ only in the
    // L-templated entries and the halving routine.
    return {ZeroBytesFast,          FillBytesFast,         FillDwordsFast,
            CopyBytesFast,          LerpBytesFast<L>,      BlendSrcAlphaFast<L>,
            BlendSrcAlphaOpacityFast<L>, BlendByMaskFast<L>, CrossfadeBytesFast<L>,
            AddSaturateBytesFast,   AddScaledBytesFast,    SubtractBytesFast,
            MultiplyBytesFast,      ScreenBytesFast,       ScreenBytesOpacityFast,
            LightenBytesFast,       DarkenBytesFast,       LinearBurnBytesFast,
            LinearLightBytesFast,   L == 2 ? HalveRowFast2 : HalveRowFast1,
            CompositeOverAlphaRows, CompositeOverAlphaOpacityRows,
            CompositeOverAlphaScaledDstRows, CompositeOverAlphaTwoOpacitiesRows};
}
constexpr PixelPrimitiveTable kPacked1 = MakePackedTable<1>();
constexpr PixelPrimitiveTable kPacked2 = MakePackedTable<2>();

}  // namespace

const PixelPrimitiveTable& PackedPixelPrimitives(int level) {
    // Level 1 selects the level 1 table, and any other value, including 0, selects the level 2
    // table.
    return level == 1 ? kPacked1 : kPacked2;
}

#else

const PixelPrimitiveTable& PackedPixelPrimitives(int level) {
    // Without SSE2 at compile time, the reference table for the same level is returned.
    return ReferencePixelPrimitives(level);
}

#endif
