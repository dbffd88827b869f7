// The per-byte and per-pixel formulas of the pixel primitives, shared by the
// scalar reference routines and by the heads and tails of the packed routines.
//
// A routine works through its run in groups of eight bytes (two pixels); some
// first handle single bytes or pixels until the destination is 8-byte aligned
// (the head), and all handle the bytes after the last whole group one at a time
// (the tail). The single form differs from the group form in a few slots, which
// is why both are written out here.
//
// >> on a negative value is an arithmetic shift (floor); / truncates toward zero.
#pragma once
#include <cstdint>

namespace pixel_forms {

inline int Clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }
inline int Min255(int x) { return x > 255 ? 255 : x; }
inline int Avg(int x, int y) { return (x + y + 1) >> 1; }
inline int Lerp(int d, int s, int alpha) { return d + (((s - d) * alpha) >> 8); }
// (a x b) / 255, the product table.
inline int Product(int a, int b) { return (a * b) / 255; }
// (256 x b) / a, the reciprocal table; 0 for a = 0.
inline int Reciprocal(int a, int b) { return a == 0 ? 0 : (256 * b) / a; }

// Bytes of the head before the groups: up to the next 8-byte boundary of dst,
// rounded up to whole units (1 for byte routines, 4 for pixel routines), at
// most the run.
inline int32_t HeadBytes(const void* dst, int32_t count, int32_t unit) {
    const int32_t misaligned = static_cast<int32_t>(reinterpret_cast<uintptr_t>(dst) & 7);
    int32_t head = misaligned ? 8 - misaligned : 0;
    head = (head + unit - 1) / unit * unit;
    return head < count ? head : count;
}

// Slot 4 and slot 8 groups: the single form, except that alpha 128 averages.
inline int LerpGroup(int level, int d, int s, int alpha) {
    if (alpha == 128) return level == 2 ? Avg(d, s) : (d >> 1) + (s >> 1);
    return Lerp(d, s, alpha);
}

// Slot 5, single form: B, G, R move toward the source by A + 1; alpha kept.
inline void SrcAlphaSingle(uint8_t* d, const uint8_t* s) {
    const int w = s[3] + 1;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Lerp(d[c], s[c], w));
}
// Slot 5, group form: all four bytes.
inline void SrcAlphaGroup(int level, uint8_t* d, const uint8_t* s) {
    const int a = s[3], w = a + 1;
    for (int c = 0; c < 4; ++c) {
        const int v = level == 2 ? Min255(((s[c] * w) >> 8) + ((d[c] * (256 - a)) >> 8))
                                 : (d[c] * (256 - a) + s[c] * w) >> 8;
        d[c] = static_cast<uint8_t>(v);
    }
}

// Slot 6: the source alpha scaled by opacity 0..255.
inline int ScaledAlpha(int a, int opacity) { return (a * opacity) >> 8; }
// Level 2 head and tail pixel: B, G, R lerp by a + 1; alpha kept.
inline void SrcAlphaOpacitySingle2(uint8_t* d, const uint8_t* s, int opacity) {
    const int w = ScaledAlpha(s[3], opacity) + 1;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Lerp(d[c], s[c], w));
}
// Level 1 tail pixel: B, G, R as two rounded-down products; alpha kept.
inline void SrcAlphaOpacitySingle1(uint8_t* d, const uint8_t* s, int opacity) {
    const int a = ScaledAlpha(s[3], opacity), w = a + 1;
    for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(((d[c] * (256 - a)) >> 8) + ((s[c] * w) >> 8));
}
inline void SrcAlphaOpacityGroup(int level, uint8_t* d, const uint8_t* s, int opacity) {
    const int a = ScaledAlpha(s[3], opacity), w = a + 1;
    for (int c = 0; c < 4; ++c) {
        const int v = level == 2 ? Min255(((d[c] * (256 - a)) >> 8) + ((s[c] * w) >> 8))
                                 : (d[c] * (256 - a) + s[c] * w) >> 8;
        d[c] = static_cast<uint8_t>(v);
    }
}

// Slot 7, table form of one pixel: weight from the mask's blue byte; weights of
// 1 or less leave the pixel; alpha kept.
inline void MaskTablePixel(const int32_t* weights, uint8_t* d, const uint8_t* s, const uint8_t* m) {
    const int w = weights[m[0]];
    if (w <= 1) return;
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(d[c] - (((d[c] - s[c]) * w) >> 8));
}
// Slot 7, table form of one tail byte, weighted by the mask byte at its own place.
inline void MaskTableByte(const int32_t* weights, uint8_t* d, uint8_t s, uint8_t m) {
    const int w = weights[m];
    if (w <= 1) return;
    *d = static_cast<uint8_t>(*d - (((*d - s) * w) >> 8));
}
// Slot 7, level-2 group weight: the weight of a mask byte computed inline, the sum
// held in a signed 16-bit word as the packed code does.
inline int MaskInlineWeight(int m, int progress, int vague) {
    const int half = vague >> 1;
    const int sum = static_cast<int16_t>(static_cast<uint16_t>(m * half + progress * (1 + half) -
                                                               128 * vague));
    return Clamp255(sum) + 1;
}
inline int MaskInlineByte(int d, int s, int w) {
    return Clamp255(d + ((s * w) >> 8) - ((d * w) >> 8));
}

// Slot 10.
inline int AddScaledGroup(int d, int s, int alpha) { return Min255(d + ((s * alpha) >> 8)); }
inline int AddScaledSingle(int d, int s, int alpha) {
    return d + (((Min255(d + s) - d) * alpha) >> 8);
}
// Slots 12 and 13.
inline int MultiplyGroup(int d, int s) { return (d * (s + 1)) >> 8; }
inline int MultiplySingle(int d, int s) { return (s * d) / 255; }
inline int ScreenGroup(int d, int s) { return d + s - ((d * (s + 1)) >> 8); }
inline int ScreenSingle(int d, int s) { return s + d - (s * d) / 255; }
// Slot 14.
inline int ScreenOpacity(int d, int s, int opacity) {
    return Lerp(d, ScreenSingle(d, s), opacity);
}
// Slots 9, 11, 15 to 18: one formula in every form.
inline int AddSaturate(int d, int s) { return Min255(d + s); }
inline int SubtractFloor(int d, int s) { return s > d ? s - d : 0; }
inline int LinearBurn(int d, int s) { return Clamp255(d + s - 255); }
inline int LinearLight(int d, int s) { return Clamp255(d + 2 * s - 256); }

// Slot 19, one byte of the 2x2 reduction.
inline int HalveByte(int level, int p1, int p2, int p3, int p4) {
    return level == 2 ? Avg(Avg(p1, p3), Avg(p2, p4)) : (p1 + p2 + p3 + p4) >> 2;
}

// Slots 20 to 23, one pixel each. The colour results are limited to 0..255:
// the weights of slots 21 and 23 can overshoot for nearly transparent results,
// and a wrapped byte would turn white into black.
inline void CompositeOverAlphaPixel(uint8_t* d, const uint8_t* s) {
    const int dA = d[3], sA = s[3];
    const int oA = (dA + sA - Product(dA, sA)) & 255;
    const int w = Reciprocal(oA, sA);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Clamp255(Lerp(d[c], s[c], w)));
    d[3] = static_cast<uint8_t>(oA);
}
inline void CompositeOverAlphaOpacityPixel(uint8_t* d, const uint8_t* s, int opacity) {
    const int dA = d[3], sA = s[3];
    const int t = ((sA - Product(dA, sA)) * opacity) >> 8;
    const int oA = (dA + t) & 255;
    const int w = Reciprocal(oA, sA) * opacity;
    for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(Clamp255(d[c] + (((s[c] - d[c]) * w) >> 16)));
    d[3] = static_cast<uint8_t>(oA);
}
inline void CompositeOverAlphaScaledDstPixel(uint8_t* d, const uint8_t* s, int opacity) {
    const int dA = ((d[3] * opacity) >> 8) & 255, sA = s[3];
    const int oA = (dA + sA - Product(dA, sA)) & 255;
    const int w = Reciprocal(oA, sA);
    for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(Clamp255(Lerp(d[c], s[c], w)));
    d[3] = static_cast<uint8_t>(oA);
}
inline void CompositeOverAlphaTwoOpacitiesPixel(uint8_t* d, const uint8_t* s, int o1, int o2) {
    const int dA = ((d[3] * o1) >> 8) & 255, sA = s[3];
    const int oA = (dA + (((sA - (((sA + 1) * dA) >> 8)) * o2) >> 8)) & 255;
    for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(Clamp255(d[c] + ((((s[c] - d[c]) * o2) >> 8) * sA) / (oA + 1)));
    d[3] = static_cast<uint8_t>(oA);
}

}  // namespace pixel_forms
