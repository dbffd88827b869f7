// Runs the screen saver's preview decoder over the committed seed pictures and
// thousands of damaged variants: every one ends as a picture that holds the
// pixels its size says, or as no picture.
#include <gtest/gtest.h>

#include "tests/support/fuzz_seeds.h"
#include "tools/lib/preview_bitmap_fuzz.h"

namespace {

TEST(PreviewBitmapFuzz, SeedsDecodeAtTheirSizes) {
    const auto seeds = ReadFuzzSeeds("preview_bitmap");
    const struct {
        const char* file;
        int32_t width, height;
    } expected[] = {{"bottom_up_4x2.bmp", 4, 2}, {"odd_width_5x2.bmp", 5, 2}, {"top_down_8x3.bmp", 8, 3}};
    ASSERT_EQ(seeds.size(), std::size(expected));
    for (size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_EQ(seeds[i].first, expected[i].file);
        const PreviewBitmapFuzzOutcome outcome = RunPreviewBitmapOnBytes(seeds[i].second.data(), seeds[i].second.size());
        EXPECT_TRUE(outcome.decoded && outcome.consistent) << seeds[i].first;
        EXPECT_EQ(outcome.width, expected[i].width) << seeds[i].first;
        EXPECT_EQ(outcome.height, expected[i].height) << seeds[i].first;
    }
}

TEST(PreviewBitmapFuzz, DamagedPicturesDecodeWholeOrNotAtAll) {
    const FuzzSeeds seeds = ReadFuzzSeeds("preview_bitmap");
    ASSERT_FALSE(seeds.empty());
    int decoded = 0, refused = 0;
    // Every other round damages the header alone (sizes, bit count, header
    // length), so the damage reaches the fields the decoder trusts.
    const SeedDamage damage = [](std::vector<uint8_t> bytes, int round, std::mt19937& rng) {
        return round % 2 ? DamageBytesWithin(std::move(bytes), 14, 30, rng) : DamageBytes(std::move(bytes), rng);
    };
    CheckDamagedSeeds(
        seeds, 20261216, 3000,
        [&](const std::vector<uint8_t>& bytes, int round) {
            const PreviewBitmapFuzzOutcome outcome = RunPreviewBitmapOnBytes(bytes.data(), bytes.size());
            EXPECT_TRUE(outcome.consistent) << "round " << round;
            ++(outcome.decoded ? decoded : refused);
            return outcome.consistent;
        },
        damage);
    EXPECT_GT(decoded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
