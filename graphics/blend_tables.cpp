#include "graphics/blend_tables.h"

#include <cmath>
#include <utility>

BlendLookupTables gBlendLookupTables;

namespace {

int Clamp255(int x) { return x < 0 ? 0 : (x > 255 ? 255 : x); }
// (a x b) / 255 truncated toward zero, b signed.
int P(int a, int b) { return (a * b) / 255; }

int SoftLight(int s, int d) { return Clamp255(d + (((s - 128) * SoftLightFactor(s, d)) >> 16)); }

int VividLight(int s, int d) {
    if (s == 0) return 0;
    if (s < 128) {
        const int v = (510 * s + 255 * d - 65025) / (2 * s);
        return v < 0 ? 0 : v;
    }
    if (s <= 254) {
        const int v = (255 * d) / (510 - 2 * s);
        return v > 255 ? 255 : v;
    }
    return 255;
}

// Inlined wherever the mode is a constant, so a table's fill resolves the
// mode's branch and its divisions by 255 once rather than per entry.
[[gnu::always_inline]] inline int Target(int mode, int s, int d) {
    switch (mode) {
        case kBlendNormal: return s;
        case kBlendAdd: return s + d > 255 ? 255 : s + d;
        case kBlendSubtract: return s > d ? s - d : 0;
        case kBlendMultiply: return P(s, d);
        case kBlendDivide:
            if (d == 0) return s == 0 ? 0 : 255;
            return (s * 255) / d > 255 ? 255 : (s * 255) / d;
        case kBlendScreen: return s + d - P(d, s);
        case kBlendLighten: return s > d ? s : d;
        case kBlendDarken: return s < d ? s : d;
        case kBlendDifference: return s > d ? s - d : d - s;
        case kBlendExclusion: return s + d - 2 * P(s, d);
        case kBlendOverlay:
            if (d < 128) return P(s, 2 * d);
            if (d == 128) return s;
            return 2 * d - 257 + P(s, 512 - 2 * d);
        case kBlendColorDodge: {
            const int v = (256 * d) / (256 - s);
            return v > 255 ? 255 : v;
        }
        case kBlendColorBurn: {
            const int v = 255 - (256 * (255 - d)) / (s + 1);
            return v < 0 ? 0 : v;
        }
        case kBlendLinearBurn: return Clamp255(s + d - 255);
        case kBlendHardLight:
            if (s < 128) return P(d, 2 * s);
            if (s == 128) return d;
            return 2 * s - 257 + P(d, 512 - 2 * s);
        case kBlendSoftLight: return SoftLight(s, d);
        case kBlendVividLight: return VividLight(s, d);
        case kBlendLinearLight: return Clamp255(d + 2 * s - 256);
        case kBlendPinLight:
            if (s < 128) return d < 2 * s ? d : 2 * s;
            return d > 2 * s - 255 ? d : 2 * s - 255;
        default: return d;
    }
}

// The first reader fills 16 tables of 65536 entries: each with its mode fixed.
template <int kMode>
void FillModeTable(uint8_t* table) {
    for (int s = 0; s < 256; ++s)
        for (int d = 0; d < 256; ++d) table[s * 256 + d] = static_cast<uint8_t>(Target(kMode, s, d));
}

template <int... kModes>
void FillModeTables(BlendLookupTables& t, std::integer_sequence<int, kModes...>) {
    ((kModes >= kBlendMultiply ? FillModeTable<kModes>(t.mode[kModes]) : void()), ...);
}

}  // namespace

int BlendModeTarget(int mode, int s, int d) { return Target(mode, s, d); }

// The two curves step by >> 15 and the far one by >> 16; their factors are
// doubled here, which gives the same floor, so one shift serves all three.
int SoftLightFactor(int s, int d) {
    constexpr double K = 16384.0;
    const double root = std::sqrt(static_cast<double>(256 - d));
    if (s < 128) return 2 * static_cast<int>(K - root);
    if (d <= 32) return 2 * static_cast<int>(K - root * (768 - 8 * d));
    return static_cast<int>(K - root);
}

void FillInterpolationTables() {
    BlendLookupTables& t = gBlendLookupTables;
    for (int a = 0; a <= 256; ++a)
        for (int x = 0; x < 512; ++x) {
            t.product[a * 512 + x] = static_cast<int16_t>((a * (x - 255)) / 255);
            t.opacity[a * 512 + x] = static_cast<int16_t>((a * (x - 255)) / 256);
        }
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) t.byteProduct[a * 256 + b] = static_cast<uint8_t>((a * b) / 255);
}

void EnsureBlendModeTables() {
    // A function-local static is built once, and every other caller waits
    // until it is.
    [[maybe_unused]] static const bool filled = [] {
        FillModeTables(gBlendLookupTables, std::make_integer_sequence<int, kBlendModeCount>());
        return true;
    }();
}

void FillBlendArithmeticTables() {
    BlendLookupTables& t = gBlendLookupTables;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            t.reciprocal[a * 256 + b] = static_cast<uint16_t>(a == 0 ? 0 : (256 * b) / a);
    for (int i = 0; i < 511; ++i) {
        t.add[i] = static_cast<uint8_t>(i > 255 ? 255 : i);
        t.subtract[i] = static_cast<uint8_t>(i > 255 ? i - 255 : 0);
    }
}
