#include "graphics/pixel_primitives.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/graphics/pixel_test_support.h"

namespace {

const PixelPrimitiveTable& Ref(int level) { return ReferencePixelPrimitives(level); }

// One call of a slot on (dst, src, mask) runs with a fixed parameter.
using SlotCall = std::function<void(const PixelPrimitiveTable&, uint8_t* dst, const uint8_t* src,
                                    const uint8_t* mask, int32_t count)>;
struct SlotCase {
    std::string name;
    SlotCall call;
    int unit;  // 1: byte routine, 4: pixel routine
};

std::vector<SlotCase> AllSlotCases() {
    std::vector<SlotCase> cases = {
        {"zero", [](auto& t, uint8_t* d, auto*, auto*, int32_t n) { t.zeroBytes(d, n); }, 1},
        {"fill", [](auto& t, uint8_t* d, auto*, auto*, int32_t n) { t.fillBytes(d, n, 0xA7); }, 1},
        {"fillDwords",
         [](auto& t, uint8_t* d, auto*, auto*, int32_t n) { t.fillDwords(d, n, 0x11223344u); }, 4},
        {"copy", [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.copyBytes(d, s, n); }, 1},
        {"addSaturate",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.addSaturateBytes(d, s, n); }, 1},
        {"subtract",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.subtractBytes(d, s, n); }, 1},
        {"multiply",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.multiplyBytes(d, s, n); }, 1},
        {"screen",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.screenBytes(d, s, n); }, 1},
        {"lighten",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.lightenBytes(d, s, n); }, 1},
        {"darken",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.darkenBytes(d, s, n); }, 1},
        {"linearBurn",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.linearBurnBytes(d, s, n); }, 1},
        {"linearLight",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.linearLightBytes(d, s, n); }, 1},
        {"srcAlpha",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.blendSrcAlpha(d, s, n); }, 4},
        {"composite20",
         [](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) { t.compositeOverAlpha(d, s, n); }, 4},
    };
    for (int alpha : {0, 1, 77, 127, 128, 129, 200, 255, 256}) {
        const std::string a = std::to_string(alpha);
        cases.push_back({"lerp" + a,
                         [alpha](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) {
                             t.lerpBytes(d, s, alpha, n);
                         },
                         1});
        cases.push_back({"crossfade" + a,
                         [alpha](auto& t, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
                             t.crossfadeBytes(d, s, m, alpha, n);
                         },
                         1});
        cases.push_back({"addScaled" + a,
                         [alpha](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) {
                             t.addScaledBytes(d, s, alpha, n);
                         },
                         1});
        cases.push_back({"screenOpacity" + a,
                         [alpha](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) {
                             t.screenBytesOpacity(d, s, alpha, n);
                         },
                         1});
        cases.push_back({"composite21_" + a,
                         [alpha](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) {
                             t.compositeOverAlphaOpacity(d, s, alpha, n);
                         },
                         4});
        cases.push_back({"composite22_" + a,
                         [alpha](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) {
                             t.compositeOverAlphaScaledDst(d, s, alpha, n);
                         },
                         4});
        cases.push_back({"composite23_" + a,
                         [alpha](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) {
                             t.compositeOverAlphaTwoOpacities(d, s, alpha, 256 - alpha, n);
                         },
                         4});
        if (alpha < 256)
            cases.push_back({"srcAlphaOpacity" + a,
                             [alpha](auto& t, uint8_t* d, const uint8_t* s, auto*, int32_t n) {
                                 t.blendSrcAlphaOpacity(d, s, alpha, n);
                             },
                             4});
    }
    for (int vague : {0, 1, 64, 127, 200, 255, 256}) {
        for (int progress : {1, 100, 128, 255}) {
            cases.push_back({"mask_p" + std::to_string(progress) + "_v" + std::to_string(vague),
                             [=](auto& t, uint8_t* d, const uint8_t* s, const uint8_t* m, int32_t n) {
                                 t.blendByMask(d, s, m, progress, vague, n);
                             },
                             4});
        }
    }
    return cases;
}

// Any spread of weights through the interesting range: negatives, 0..256 and, in
// the second table, weights above 256 that the packed mask blend leaves to the
// plain loop.
void FillWeightsForTest(int table) {
    for (int i = 0; i < 256; ++i) gMaskWeightTable[i] = (i * 7) % (table == 0 ? 298 : 300) - 41;
}

// Runs fast and reference over random runs of every length up to 70 bytes (or
// pixels) at every destination alignment, and for the pixel slots at every
// pixel start within a cache line (where the vector rows split off their first
// masked step), with the source at other starts, at both levels.
void CheckFastAgainstReference(int weights) {
    FillWeightsForTest(weights);
    std::mt19937 rng(12345);
    constexpr size_t kBytes = 4 * 80 + 128;
    AlignedBytes dstA(kBytes), dstB(kBytes), src(kBytes), mask(kBytes), orig(kBytes);
    for (const SlotCase& c : AllSlotCases()) {
        for (int level : {1, 2}) {
            const PixelPrimitiveTable& fast = FastPixelPrimitives(level);
            const PixelPrimitiveTable& ref = Ref(level);
            for (int units = 0; units <= 70; ++units) {
                const int32_t count = units * c.unit;
                for (int dOff = 0; dOff < (c.unit == 4 ? 64 : 8); dOff += c.unit) {
                    const int sOff = c.unit == 4 ? 4 * ((units + dOff / 4 * 5) % 16) : (units * 3) % 16;
                    FillRandomPixels(orig.get(), kBytes, rng);
                    FillRandomPixels(src.get(), kBytes, rng);
                    FillRandom(mask.get(), kBytes, rng);
                    std::memcpy(dstA.get(), orig.get(), kBytes);
                    std::memcpy(dstB.get(), orig.get(), kBytes);
                    c.call(fast, dstA.get() + dOff, src.get() + sOff, mask.get() + 4, count);
                    c.call(ref, dstB.get() + dOff, src.get() + sOff, mask.get() + 4, count);
                    ASSERT_EQ(0, std::memcmp(dstA.get(), dstB.get(), kBytes))
                        << c.name << " level " << level << " count " << count << " dOff " << dOff
                        << " weights " << weights;
                }
            }
        }
    }
}

TEST(PixelPrimitives, FastMatchesReferenceOnOddRunsAndAlignments) {
    CheckFastAgainstReference(0);
    CheckFastAgainstReference(1);
}

// A count of 0 leaves everything as it was, in every slot, fast or not.
TEST(PixelPrimitives, ZeroCountChangesNothing) {
    std::mt19937 rng(7);
    AlignedBytes dst(64), src(64), keep(64);
    FillRandom(src.get(), 64, rng);
    FillRandom(dst.get(), 64, rng);
    std::memcpy(keep.get(), dst.get(), 64);
    for (const SlotCase& c : AllSlotCases())
        for (int level : {1, 2}) {
            c.call(FastPixelPrimitives(level), dst.get(), src.get(), src.get(), 0);
            c.call(Ref(level), dst.get(), src.get(), src.get(), 0);
        }
    for (int level : {1, 2}) FastPixelPrimitives(level).halveRow(reinterpret_cast<uint32_t*>(dst.get()),
                                                              reinterpret_cast<const uint32_t*>(src.get()), 4, 0);
    EXPECT_EQ(0, std::memcmp(dst.get(), keep.get(), 64));
}

// Every (s, d) byte pair, with the destination at each alignment so that each
// pair lands in heads, groups and tails.
TEST(PixelPrimitives, BytePairsExhaustive) {
    AlignedBytes d0(65536 + 16), s0(65536 + 16), a(65536 + 16), b(65536 + 16);
    for (int i = 0; i < 65536; ++i) {
        d0.get()[i] = static_cast<uint8_t>(i);
        s0.get()[i] = static_cast<uint8_t>(i >> 8);
    }
    for (const SlotCase& c : AllSlotCases()) {
        if (c.unit != 1) continue;
        for (int level : {1, 2})
            for (int off : {0, 3}) {
                std::memcpy(a.get() + off, d0.get(), 65536);
                std::memcpy(b.get() + off, d0.get(), 65536);
                c.call(FastPixelPrimitives(level), a.get() + off, s0.get(), d0.get(), 65536 - off);
                c.call(Ref(level), b.get() + off, s0.get(), d0.get(), 65536 - off);
                ASSERT_EQ(0, std::memcmp(a.get(), b.get(), 65536 + 16)) << c.name << " level " << level;
            }
    }
}

struct Px {
    uint8_t b, g, r, a;
    bool operator==(const Px&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Px& p) {
    return o << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << "," << int(p.a) << ")";
}

// Runs slot on two pixels, 8-byte aligned: both pixels in one group.
template <class F>
Px AsGroup(F f, Px d, Px s) {
    alignas(16) Px dst[2] = {d, d}, src[2] = {s, s};
    f(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), 8);
    return dst[0];
}
// Runs slot on one pixel: a lone pixel is a tail, or a head at level 2.
template <class F>
Px AsSingle(F f, Px d, Px s) {
    alignas(16) Px dst[2] = {d, d}, src[2] = {s, s};
    f(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src), 4);
    return dst[0];
}

TEST(PixelPrimitives, SourceAlphaFormsByHand) {
    const Px d{100, 100, 100, 200}, s{200, 50, 0, 128};
    for (int level : {1, 2})
        for (const PixelPrimitiveTable* t : {&Ref(level), &FastPixelPrimitives(level)}) {
            auto slot5 = [t](uint8_t* dd, const uint8_t* ss, int32_t n) { t->blendSrcAlpha(dd, ss, n); };
            // Group: every byte, alpha included; single form keeps the alpha.
            EXPECT_EQ(AsGroup(slot5, d, s), (Px{150, 75, 50, 164})) << level;
            EXPECT_EQ(AsSingle(slot5, d, s), (Px{150, 74, 49, 200})) << level;
            // A fully transparent source: groups keep the colour, the single form
            // lowers the bytes above the source by one.
            const Px clear{10, 200, 99, 0}, under{50, 150, 99, 77};
            EXPECT_EQ(AsGroup(slot5, under, clear), (Px{50, 150, 99, 77})) << level;
            EXPECT_EQ(AsSingle(slot5, under, clear), (Px{49, 150, 99, 77})) << level;
            // An opaque source writes its colour in every form.
            const Px opaque{1, 2, 3, 255};
            EXPECT_EQ(AsGroup(slot5, under, opaque), (Px{1, 2, 3, 255})) << level;
            EXPECT_EQ(AsSingle(slot5, under, opaque), (Px{1, 2, 3, 77})) << level;
        }
}

TEST(PixelPrimitives, SourceAlphaGroupRoundingByLevel) {
    // A = 100: level 1 rounds the sum (d x 156 + s x 101) >> 8, level 2 rounds each
    // product down and adds.
    const Px d{1, 255, 1, 1}, s{1, 255, 1, 100};
    for (int level : {1, 2})
        for (const PixelPrimitiveTable* t : {&Ref(level), &FastPixelPrimitives(level)}) {
            const Px got = AsGroup(
                [t](uint8_t* dd, const uint8_t* ss, int32_t n) { t->blendSrcAlpha(dd, ss, n); }, d, s);
            EXPECT_EQ(got, level == 1 ? (Px{1, 255, 1, 40}) : (Px{0, 255, 0, 39})) << level;
        }
}

TEST(PixelPrimitives, SourceAlphaOpacityFormsByHand) {
    // A = 200, opacity 128: a = 100, w = 101.
    const Px d{100, 100, 100, 100}, s{200, 0, 100, 200};
    auto slot6 = [](int level) {
        return [level](uint8_t* dd, const uint8_t* ss, int32_t n) {
            FastPixelPrimitives(level).blendSrcAlphaOpacity(dd, ss, 128, n);
        };
    };
    // Level 2 group: min(255, ((d x 156) >> 8) + ((s x 101) >> 8)).
    EXPECT_EQ(AsGroup(slot6(2), d, s), (Px{60 + 78, 60, 60 + 39, 60 + 78}));
    // Level 1 group: (d x 156 + s x 101) >> 8.
    EXPECT_EQ(AsGroup(slot6(1), d, s), (Px{139, 60, 100, 139}));
    // Level 2 single: d + (((s - d) x 101) >> 8), alpha kept.
    EXPECT_EQ(AsSingle(slot6(2), d, s), (Px{139, 60, 100, 100}));
    // Level 1 tail: two rounded-down products, alpha kept.
    EXPECT_EQ(AsSingle(slot6(1), d, s), (Px{138, 60, 99, 100}));
}

TEST(PixelPrimitives, LerpAtAlpha128ByFormAndLevel) {
    // d = 1, s = 1 and d = 0, s = 1 at alpha 128.
    struct Row {
        uint8_t d, s;
        int single, group1, group2;
    } rows[] = {{1, 1, 1, 0, 1}, {0, 1, 0, 0, 1}};
    for (const Row& r : rows) {
        for (int level : {1, 2}) {
            const PixelPrimitiveTable& t = FastPixelPrimitives(level);
            alignas(16) uint8_t dst[16], src[16];
            std::memset(src, r.s, 16);
            // Eight aligned bytes: one group.
            std::memset(dst, r.d, 16);
            t.lerpBytes(dst, src, 128, 8);
            EXPECT_EQ(dst[0], level == 2 ? r.group2 : r.group1);
            // Seven bytes: all tail.
            std::memset(dst, r.d, 16);
            t.lerpBytes(dst, src, 128, 7);
            EXPECT_EQ(dst[0], r.single);
            // Crossfade: same rule, dst = a toward b.
            std::memset(dst, 0xEE, 16);
            alignas(16) uint8_t a[8];
            std::memset(a, r.d, 8);
            t.crossfadeBytes(dst, a, src, 128, 8);
            EXPECT_EQ(dst[0], level == 2 ? r.group2 : r.group1);
        }
    }
    // The level-2 head: a misaligned destination takes single bytes first.
    alignas(16) uint8_t dst[24], src[24];
    std::memset(dst, 1, 24);
    std::memset(src, 1, 24);
    FastPixelPrimitives(1).lerpBytes(dst + 1, src, 128, 16);
    EXPECT_EQ(dst[1], 0);  // level 1 has no head
    std::memset(dst, 1, 24);
    FastPixelPrimitives(2).lerpBytes(dst + 1, src, 128, 16);
    EXPECT_EQ(dst[1], 1);
}

TEST(PixelPrimitives, AddScaledGroupAndTailDiffer) {
    alignas(16) uint8_t dst[16], src[16];
    std::memset(dst, 200, 16);
    std::memset(src, 100, 16);
    FastPixelPrimitives(2).addScaledBytes(dst, src, 128, 12);
    EXPECT_EQ(dst[0], 250);   // group: min(255, 200 + 50)
    EXPECT_EQ(dst[8], 227);   // tail: 200 + ((255 - 200) x 128 >> 8)
    EXPECT_EQ(dst[12], 200);  // beyond the run
}

TEST(PixelPrimitives, ByteFormulasByHand) {
    struct Row {
        const char* name;
        uint8_t d, s;
        int group, single;
        void (*PixelPrimitiveTable::*slot)(uint8_t*, const uint8_t*, int32_t);
    } rows[] = {
        {"multiply", 255, 255, 255, 255, &PixelPrimitiveTable::multiplyBytes},
        {"multiply", 100, 200, 78, 78, &PixelPrimitiveTable::multiplyBytes},
        {"multiply", 3, 254, 2, 2, &PixelPrimitiveTable::multiplyBytes},
        {"screen", 100, 200, 222, 222, &PixelPrimitiveTable::screenBytes},
        {"screen", 1, 128, 129, 129, &PixelPrimitiveTable::screenBytes},
        {"screen", 2, 128, 129, 129, &PixelPrimitiveTable::screenBytes},
        {"subtract (layer minus canvas)", 0, 255, 255, 255, &PixelPrimitiveTable::subtractBytes},
        {"subtract", 200, 0, 0, 0, &PixelPrimitiveTable::subtractBytes},
        {"addSaturate", 200, 100, 255, 255, &PixelPrimitiveTable::addSaturateBytes},
        {"linearBurn", 100, 100, 0, 0, &PixelPrimitiveTable::linearBurnBytes},
        {"linearBurn", 200, 100, 45, 45, &PixelPrimitiveTable::linearBurnBytes},
        {"linearLight", 10, 100, 0, 0, &PixelPrimitiveTable::linearLightBytes},
        {"linearLight", 100, 200, 244, 244, &PixelPrimitiveTable::linearLightBytes},
        {"lighten", 10, 100, 100, 100, &PixelPrimitiveTable::lightenBytes},
        {"darken", 10, 100, 10, 10, &PixelPrimitiveTable::darkenBytes},
    };
    for (const Row& r : rows)
        for (const PixelPrimitiveTable* t : {&Ref(2), &FastPixelPrimitives(2), &Ref(1)}) {
            alignas(16) uint8_t dst[16], src[16];
            std::memset(dst, r.d, 16);
            std::memset(src, r.s, 16);
            (t->*r.slot)(dst, src, 11);
            EXPECT_EQ(dst[0], r.group) << r.name << " group " << int(r.d) << "," << int(r.s);
            EXPECT_EQ(dst[10], r.single) << r.name << " tail " << int(r.d) << "," << int(r.s);
        }
    // Multiply's group form (d x (s + 1)) >> 8 and its tail (s x d) / 255 differ
    // at d = 254, s = 2 (2 against 1); its groups are four bytes long.
    alignas(16) uint8_t dst[16], src[16];
    std::memset(dst, 254, 16);
    std::memset(src, 2, 16);
    FastPixelPrimitives(2).multiplyBytes(dst, src, 5);
    EXPECT_EQ(dst[0], 2);
    EXPECT_EQ(dst[4], 1);
    // Screen's tail differs the other way: group 254, tail 254 + 2 - 1.
    std::memset(dst, 254, 16);
    FastPixelPrimitives(2).screenBytes(dst, src, 9);
    EXPECT_EQ(dst[0], 254);
    EXPECT_EQ(dst[8], 255);
}

TEST(PixelPrimitives, HalveRowRoundingByLevel) {
    alignas(16) uint32_t src[16] = {};
    src[9] = 0x01010101;  // p4 of output pixel 0: second pixel of the next row (pitch 8)
    for (int level : {1, 2})
        for (const PixelPrimitiveTable* t : {&Ref(level), &FastPixelPrimitives(level)}) {
            alignas(16) uint32_t dst[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
            t->halveRow(dst, src, 8, 4);
            EXPECT_EQ(dst[0], level == 2 ? 0x01010101u : 0u) << level;
            EXPECT_EQ(dst[1], 0u);
        }
    // Level 1 averages four, truncated; level 2 averages twice, rounded up.
    alignas(16) uint32_t s2[8] = {10, 11, 0, 0, 12, 14};  // pitch 4: p1 10, p2 11, p3 12, p4 14
    uint32_t out = 0;
    FastPixelPrimitives(1).halveRow(&out, s2, 4, 1);
    EXPECT_EQ(out, 11u);  // 47 >> 2
    FastPixelPrimitives(2).halveRow(&out, s2, 4, 1);
    EXPECT_EQ(out, 12u);  // avg(avg(10, 12), avg(11, 14)) = avg(11, 13)
}

TEST(PixelPrimitives, MaskBlendTableAndInlineForms) {
    for (int i = 0; i < 256; ++i) gMaskWeightTable[i] = i < 128 ? 1 : 129;
    const Px d{100, 100, 100, 100}, s{200, 0, 51, 7};
    for (const PixelPrimitiveTable* t : {&Ref(1), &FastPixelPrimitives(1), &Ref(2), &FastPixelPrimitives(2)}) {
        alignas(16) Px dst[2] = {d, d}, src[2] = {s, s}, mask[2] = {{127, 255, 255, 255}, {128, 0, 0, 0}};
        t->blendByMask(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src),
                       reinterpret_cast<const uint8_t*>(mask), 128, 256, 8);
        EXPECT_EQ(dst[0], d);  // weight 1: untouched
        // d - (((d - s) x 129) >> 8): 100 - (-100 x 129 >> 8) = 151; 100 - 50 = 50;
        // 100 - (49 x 129 >> 8) = 76; alpha kept.
        EXPECT_EQ(dst[1], (Px{151, 50, 76, 100}));
    }
    // Level 2 with a soft edge: the weight is computed inline per byte. Progress 100,
    // vague 64: w = clamp(m x 32 + 3300 - 8192) + 1; m = 155 gives w = 69, m = 200
    // gives 256, m = 130 gives 1.
    for (const PixelPrimitiveTable* t : {&Ref(2), &FastPixelPrimitives(2)}) {
        alignas(16) Px dst[2] = {d, d}, src[2] = {s, s}, mask[2] = {{155, 200, 130, 155}, {0, 0, 0, 0}};
        t->blendByMask(reinterpret_cast<uint8_t*>(dst), reinterpret_cast<const uint8_t*>(src),
                       reinterpret_cast<const uint8_t*>(mask), 100, 64, 8);
        // 100 + (200 x 69 >> 8) - (100 x 69 >> 8) = 127; s = 0 at w 256 gives 0;
        // w 1 keeps 100; alpha 100 + (7 x 69 >> 8) - 26 = 75.
        EXPECT_EQ(dst[0], (Px{127, 0, 100, 75}));
    }
}

TEST(PixelPrimitives, CompositeOverAlphaCases) {
    for (const PixelPrimitiveTable* t : {&Ref(2), &FastPixelPrimitives(2), &FastPixelPrimitives(1)}) {
        auto one = [](auto f, Px d, Px s) {
            f(reinterpret_cast<uint8_t*>(&d), reinterpret_cast<const uint8_t*>(&s));
            return d;
        };
        // Both alphas 0: weight 0, colour kept, alpha 0.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlpha(d, s, 4); },
                      Px{10, 20, 30, 0}, Px{200, 200, 200, 0}),
                  (Px{10, 20, 30, 0}));
        // Opaque source over anything: the source.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlpha(d, s, 4); },
                      Px{10, 20, 30, 90}, Px{200, 100, 0, 255}),
                  (Px{200, 100, 0, 255}));
        // Half over nothing: oA = 128, w = 256: the source colour.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlpha(d, s, 4); },
                      Px{10, 20, 30, 0}, Px{200, 100, 0, 128}),
                  (Px{200, 100, 0, 128}));
        // 128 over 128: oA = 128 + 128 - 64 = 192, w = 256 x 128 / 192 = 170.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlpha(d, s, 4); },
                      Px{0, 255, 100, 128}, Px{255, 0, 100, 128}),
                  (Px{169, 85, 100, 192}));
        // Slot 21 at dA 0, sA 2, opacity 129: t = 1, oA = 1, w = 512 x 129; the
        // colour overshoots to 256 and is held at 255 instead of wrapping to 0.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlphaOpacity(d, s, 129, 4); },
                      Px{0, 0, 0, 0}, Px{255, 255, 255, 2}),
                  (Px{255, 255, 255, 1}));
        // Slot 22 at opacity 0 forgets the destination alpha: 128 over nothing.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlphaScaledDst(d, s, 0, 4); },
                      Px{10, 20, 30, 255}, Px{200, 100, 0, 128}),
                  (Px{200, 100, 0, 128}));
        // Slot 23 divides by oA + 1, never by 0: opacities 0 give oA 0 and keep the colour.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlphaTwoOpacities(d, s, 0, 0, 4); },
                      Px{10, 20, 30, 255}, Px{200, 100, 0, 255}),
                  (Px{10, 20, 30, 0}));
        // Slot 23 with both opacities 256, sA 255 over dA 0: oA = 255,
        // colour d + ((s - d) x 255) / 256.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlphaTwoOpacities(d, s, 256, 256, 4); },
                      Px{0, 255, 30, 0}, Px{255, 0, 30, 255}),
                  (Px{254, 1, 30, 255}));
        // Slot 23 at source opacity 1: oA = 0 and the step -255 overshoots a colour
        // of 100; it ends at 0 instead of wrapping to 101.
        EXPECT_EQ(one([&](uint8_t* d, const uint8_t* s) { t->compositeOverAlphaTwoOpacities(d, s, 256, 1, 4); },
                      Px{100, 255, 30, 0}, Px{0, 0, 30, 255}),
                  (Px{0, 0, 30, 0}));
    }
}

TEST(PixelPrimitives, LevelFollowsThePermissions) {
    InitPixelPrimitives(false, false);
#if defined(__x86_64__)
    // Every processor of this family has both.
    EXPECT_EQ(gCpuFeatureFlags.sse, 1);
    EXPECT_EQ(gCpuFeatureFlags.sse2, 1);
#endif
    EXPECT_EQ(PixelPrimitiveLevel(), 1);
    EXPECT_FALSE(SseRoutinesPermitted());
    alignas(16) uint8_t dst[8] = {1, 1, 1, 1, 1, 1, 1, 1}, src[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    gPixelPrimitives.lerpBytes(dst, src, 128, 8);
    EXPECT_EQ(dst[0], 0);

    InitPixelPrimitives(false, true);
    EXPECT_EQ(PixelPrimitiveLevel(), 2);
    EXPECT_FALSE(SseRoutinesPermitted());

    InitPixelPrimitives(true, true);
    EXPECT_EQ(PixelPrimitiveLevel(), 2);
    EXPECT_TRUE(SseRoutinesPermitted());
    std::memset(dst, 1, 8);
    gPixelPrimitives.lerpBytes(dst, src, 128, 8);
    EXPECT_EQ(dst[0], 1);
}

TEST(PixelPrimitives, AllocZeroedClearsTheBlock) {
    for (size_t n : {size_t{0}, size_t{1}, size_t{13}, size_t{4096 * 3 + 5}}) {
        uint8_t* p = static_cast<uint8_t*>(AllocZeroed(n));
        ASSERT_NE(p, nullptr);
        for (size_t i = 0; i < n; ++i) ASSERT_EQ(p[i], 0) << i;
        std::free(p);
    }
}

}  // namespace
