// The one-shot layer blends, the rule-image transition and the keep
// operations on small layers, with values worked out from the formulas; the
// fast transition row against the scalar one on random rows.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "graphics/layer_blends.h"
#include "graphics/transition_rows.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/graphics/pixel_test_support.h"

namespace {

class LayerBlends : public LayerTreeTest {
protected:
    // A leaf whose pixel (x, y) is f(x, y).
    template <class F>
    TreeNode* Painted(const char* path, int32_t w, int32_t h, F f) {
        TreeNode* node = Leaf(path, w, h, 0);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) SetPixel(Img(node), x, y, f(x, y));
        return node;
    }
    static uint32_t Coded(int32_t x, int32_t y) { return 0xFF000000u | (uint32_t(y) << 8) | uint32_t(x); }
};

// Transition rows: every vector form and the row the engine runs, over odd
// lengths, at every pixel start within a cache line of the output (so the
// masked first and last steps meet every count) with the inputs at other
// starts, soft and hard edges and vaguenesses far outside 0..256, all give the
// scalar row's bytes and leave the bytes around the run alone.
TEST(TransitionRows, FastRowsGiveTheReferenceBytes) {
    std::mt19937 rng(7);
    const int32_t cases[][2] = {{128, 64}, {128, 256}, {1, 0}, {200, 3}, {37, -40}, {255, 255},
                                {129, INT_MAX}, {2, INT_MIN}, {90, 1000}};
    std::vector<TransitionRowForm> forms = TransitionRowForms();
    forms.push_back({"engine", true, CrossfadeRowByMask});
    constexpr size_t kBytes = 4 * (200 + 32);
    AlignedBytes s(kBytes), b(kBytes), m(kBytes), got(kBytes), ref(kBytes);
    int checked = 0;
    for (const TransitionRowForm& form : forms) {
        if (!form.supported) continue;
        ++checked;
        for (const auto& c : cases) {
            BuildMaskWeightTable(c[0], c[1], 256);
            TransitionWeights weights;
            PrepareTransitionWeights(&weights);
            for (int32_t offset = 0; offset < 16; ++offset) {
                for (int32_t n : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, 200}) {
                    FillRandomPixels(s.get(), s.size, rng);
                    FillRandomPixels(b.get(), b.size, rng);
                    FillRandom(m.get(), m.size, rng);
                    FillRandom(ref.get(), ref.size, rng);
                    std::memcpy(got.get(), ref.get(), kBytes);
                    const size_t out = 4 * offset, sAt = 4 * ((offset * 5 + 1) % 16),
                                 bAt = 4 * ((offset * 3) % 16), mAt = 4 * ((offset * 7 + 2) % 16);
                    CrossfadeRowByMaskReference(ref.get() + out, s.get() + sAt, b.get() + bAt, m.get() + mAt, n);
                    form.row(got.get() + out, s.get() + sAt, b.get() + bAt, m.get() + mAt, n, weights);
                    ASSERT_EQ(std::memcmp(ref.get(), got.get(), kBytes), 0)
                        << form.name << " progress " << c[0] << " vagueness " << c[1] << " pixels " << n
                        << " start " << offset;
                }
            }
        }
    }
    EXPECT_GE(checked, 2);
}

TEST(TransitionRows, WeightTableStaysWithinTheBlendRange) {
    for (int32_t vague : {INT_MIN, -70000, 0, 255, 257, 70000, INT_MAX}) {
        BuildMaskWeightTable(100, vague, 256);
        for (int i = 0; i < 256; ++i) {
            EXPECT_LE(gMaskWeightTable[i], 256) << vague;
            EXPECT_GE(gMaskWeightTable[i], -65536) << vague;
        }
    }
}

TEST_F(LayerBlends, BlendOfAnOpaqueTargetCopiesItAndIsClippedByItsPlace) {
    TreeNode* s = Painted("s", 20, 20, Coded);
    TreeNode* d = Leaf("d", 8, 8, 0x11223344);
    ASSERT_EQ(BlendLayerOnto(s, d, -10, -10), 0);
    EXPECT_EQ(Img(d).hasAlpha, 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelOf(Img(d), x, y), Coded(x + 10, y + 10));

    TreeNode* e = Leaf("e", 8, 8, 0x11223344);
    for (auto [x, y] : {std::pair<int64_t, int64_t>{8, 0}, {0, 8}, {-20, 0}, {INT_MAX, INT_MIN}}) {
        ASSERT_EQ(BlendLayerOnto(s, e, x, y), 0);
        for (int i = 0; i < 64; ++i) ASSERT_EQ(PixelOf(Img(e), i % 8, i / 8), 0x11223344u);
    }
}

TEST_F(LayerBlends, OpacityZeroChangesNothingNotEvenTheAlphaFlag) {
    TreeNode* s = Leaf("s", 4, 4, 0xFF0000FF);
    Img(s).opacity = 0;
    TreeNode* d = Leaf("d", 4, 4, 0x80102030);
    ASSERT_EQ(BlendLayerOnto(s, d, 0, 0), 0);
    EXPECT_EQ(Img(d).hasAlpha, 0);
    EXPECT_EQ(PixelOf(Img(d), 1, 1), 0x80102030u);
}

// Opacity 128 of an opaque source over an opaque destination: the colour
// moves halfway (slot 21); with the destination-opacity form and the
// destination at opacity 0, the source replaces it (slot 22).
TEST_F(LayerBlends, BlendsUseTheOpacityRows) {
    TreeNode* s = Leaf("s", 2, 2, 0xFFC8C8C8);
    Img(s).opacity = 128;
    TreeNode* d = Leaf("d", 2, 2, 0xFF000000);
    ASSERT_EQ(BlendLayerOnto(s, d, 0, 0), 0);
    std::vector<uint8_t> expect(8, 0);
    uint32_t sp = 0xFFC8C8C8, dp = 0xFF000000;
    std::memcpy(expect.data(), &dp, 4);
    gPixelPrimitives.compositeOverAlphaOpacity(expect.data(), reinterpret_cast<uint8_t*>(&sp), 128, 4);
    uint32_t want;
    std::memcpy(&want, expect.data(), 4);
    EXPECT_EQ(PixelOf(Img(d), 1, 1), want);
    EXPECT_EQ(want & 0xFF, 0x64u);

    TreeNode* t = Leaf("t", 2, 2, 0xFF405060);
    TreeNode* e = Leaf("e", 2, 2, 0xFF000000);
    Img(e).opacity = 0;
    ASSERT_EQ(BlendLayerOntoWithDestOpacity(t, e, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(e), 0, 0), 0xFF405060u);
    EXPECT_EQ(Img(e).hasAlpha, 1);
}

TEST_F(LayerBlends, CrossfadeGoesFromTheTargetToTheSecondImage) {
    TreeNode* s = Leaf("s", 3, 2, 0x00000000);
    TreeNode* b = Leaf("b", 3, 2, 0xC8C8C8C8);
    TreeNode* d = Leaf("d", 3, 2, 0x12345678);
    const struct {
        int64_t v;
        uint32_t pixel;
    } cases[] = {{0, 0x00000000}, {-5, 0x00000000}, {127, 0x64646464}, {255, 0xC8C8C8C8}, {100000, 0xC8C8C8C8}};
    for (const auto& c : cases) {
        ASSERT_EQ(BlendLayerWithOpacity(s, b, d, 0, 0, c.v), 0);
        EXPECT_EQ(PixelOf(Img(d), 2, 1), c.pixel) << c.v;
    }
    EXPECT_EQ(Img(d).hasAlpha, 1);
    // A missing layer: nothing happens.
    EXPECT_EQ(BlendLayerWithOpacity(s, nullptr, d, 0, 0, 0), 0);
}

TEST_F(LayerBlends, TransitionEndsAndHardEdge) {
    TreeNode* s = Leaf("s", 4, 1, 0xFF0000FF);
    TreeNode* b = Leaf("b", 4, 1, 0xFFFF0000);
    TreeNode* m = Painted("m", 4, 1, [](int32_t x, int32_t) { return uint32_t(std::array{0, 127, 128, 255}[x]); });
    TreeNode* d = Leaf("d", 4, 1, 0);
    ASSERT_EQ(CrossfadeLayersByMask(s, b, m, d, 0, 0, 0, 64), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(Img(d), x, 0), 0xFF0000FFu);
    ASSERT_EQ(CrossfadeLayersByMask(s, b, m, d, 0, 0, 255, 64), 0);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(Img(d), x, 0), 0xFFFF0000u);
    // Progress 128 with vagueness 256: mask bytes of 128 and more still show S.
    ASSERT_EQ(CrossfadeLayersByMask(s, b, m, d, 0, 0, 128, 256), 0);
    const uint32_t want[] = {0xFFFF0000, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(Img(d), x, 0), want[x]) << x;
    EXPECT_EQ(Img(d).hasAlpha, 1);
}

// A soft edge worked out by hand: progress 128, vagueness 64 gives the weight
// 33 at mask byte 125 (the compositor's table); each byte is
// B - (((B - S) x 33) >> 8).
TEST_F(LayerBlends, TransitionSoftEdgeByTheFormula) {
    TreeNode* s = Leaf("s", 1, 1, 0x00C8FF10);
    TreeNode* b = Leaf("b", 1, 1, 0xFF10C8FF);
    TreeNode* m = Leaf("m", 1, 1, 125);
    TreeNode* d = Leaf("d", 1, 1, 0);
    ASSERT_EQ(CrossfadeLayersByMask(s, b, m, d, 0, 0, 128, 64), 0);
    auto mix = [](int bb, int ss) { return uint32_t(bb - (((bb - ss) * 33) >> 8)); };
    const uint32_t want = mix(0xFF, 0x10) | mix(0xC8, 0xFF) << 8 | mix(0x10, 0xC8) << 16 | mix(0xFF, 0x00) << 24;
    EXPECT_EQ(PixelOf(Img(d), 0, 0), want);
}

// Second and rule images smaller than the target's area read as 0 there.
TEST_F(LayerBlends, SmallerInputsReadAsZeroOutsideThemselves) {
    TreeNode* s = Leaf("s", 6, 6, 0xFF0000FF);
    TreeNode* b = Leaf("b", 2, 2, 0xFFFF0000);
    TreeNode* m = Leaf("m", 3, 1, 200);
    TreeNode* d = Leaf("d", 6, 6, 0x01010101);
    ASSERT_EQ(CrossfadeLayersByMask(s, b, m, d, 0, 0, 128, 256), 0);
    EXPECT_EQ(PixelOf(Img(d), 1, 0), 0xFF0000FFu);  // mask 200: S
    EXPECT_EQ(PixelOf(Img(d), 1, 1), 0xFFFF0000u);  // no mask pixel: mask 0, B
    EXPECT_EQ(PixelOf(Img(d), 4, 0), 0u);           // neither mask nor B: 0
    ASSERT_EQ(BlendLayerWithOpacity(s, b, d, 0, 0, 255), 0);
    EXPECT_EQ(PixelOf(Img(d), 5, 5), 0u);
    EXPECT_EQ(PixelOf(Img(d), 0, 0), 0xFFFF0000u);
}

// A second layer that shares the target's pixels reads a copy taken first.
TEST_F(LayerBlends, SharedPixelsAreReadBeforeTheyAreWritten) {
    TreeNode* s = Painted("s", 5, 5, Coded);
    TreeNode* alias = CreateTreeNode(gLayerTreeRoot, "alias", kNodeLeaf, 1);
    AttachSharedLayerImage(alias, &Img(s));
    ASSERT_EQ(BlendLayerOnto(s, alias, 1, 1), 0);
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x) ASSERT_EQ(PixelOf(Img(s), x, y), Coded(x - 1, y - 1));
}

TEST_F(LayerBlends, KeepDifferingAndKeepEqual) {
    TreeNode* s = Painted("s", 3, 1, Coded);
    TreeNode* same = Painted("same", 3, 1, Coded);
    ASSERT_EQ(KeepDifferingPixels(s, same, 0, 0), 0);
    for (int x = 0; x < 3; ++x) EXPECT_EQ(PixelOf(Img(same), x, 0), 0u);
    EXPECT_EQ(Img(same).hasAlpha, 1);

    TreeNode* other = Painted("other", 3, 1, [](int32_t x, int32_t y) { return x == 1 ? 7u : Coded(x, y); });
    ASSERT_EQ(KeepEqualPixels(s, other, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(other), 0, 0), Coded(0, 0));
    EXPECT_EQ(PixelOf(Img(other), 1, 0), 0u);
    TreeNode* third = Painted("third", 3, 1, [](int32_t x, int32_t y) { return x == 1 ? 7u : Coded(x, y); });
    ASSERT_EQ(KeepDifferingPixels(s, third, 0, 0), 0);
    EXPECT_EQ(PixelOf(Img(third), 0, 0), 0u);
    EXPECT_EQ(PixelOf(Img(third), 1, 0), Coded(1, 0));
}

}  // namespace
