#include "core/random_numbers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <set>

TEST(RandomNumbers, PublishedSequence) {
    SeedRandom(5489);
    EXPECT_EQ(gRandomState.index, 624);
    EXPECT_EQ(GenerateRandom32(), 3499211612u);
    EXPECT_EQ(GenerateRandom32(), 581869302u);
    EXPECT_EQ(GenerateRandom32(), 3890346734u);
    // The published generator's 10000th output after seeding with 5489; it
    // crosses many regeneration passes, the 625th draw making the second.
    SeedRandom(5489);
    uint32_t value = 0;
    for (int i = 0; i < 624; ++i) value = GenerateRandom32();
    EXPECT_EQ(gRandomState.index, 624);
    value = GenerateRandom32();
    EXPECT_EQ(gRandomState.index, 1);
    for (int i = 625; i < 10000; ++i) value = GenerateRandom32();
    EXPECT_EQ(value, 4123659995u);

    // Any seed gives the published generator's stream.
    for (uint32_t seed : {0u, 1u, 0xFFFFFFFFu, 19650218u}) {
        SeedRandom(seed);
        std::mt19937 reference(seed);
        for (int i = 0; i < 1500; ++i) ASSERT_EQ(GenerateRandom32(), reference()) << seed << " " << i;
    }
}

TEST(RandomNumbers, BoundedDraws) {
    struct Case {
        int64_t x, y, lo, hi;
    };
    const Case cases[] = {
        {1, 10, 1, 10},
        {10, 1, 1, 10},
        {-5, -3, -5, -3},
        {7, 7, 7, 7},
        {INT64_MAX - 2, INT64_MAX, INT64_MAX - 2, INT64_MAX},
        {INT64_MIN, INT64_MIN + 1, INT64_MIN, INT64_MIN + 1},
    };
    for (const Case& c : cases) {
        SeedRandom(1234);
        std::set<int64_t> seen;
        for (int i = 0; i < 200; ++i) {
            const int64_t v = DrawRandomBetween(c.x, c.y);
            ASSERT_GE(v, c.lo);
            ASSERT_LE(v, c.hi);
            seen.insert(v);
        }
        EXPECT_EQ(seen.size(), static_cast<size_t>(c.hi - c.lo + 1)) << c.x << " " << c.y;
    }
}

TEST(RandomNumbers, BoundedDrawUsesExactlyOneDraw) {
    SeedRandom(5489);
    EXPECT_EQ(DrawRandomBetween(1, 10), 1 + 3499211612 % 10);
    EXPECT_EQ(DrawRandomBetween(10, 1), 1 + 581869302 % 10);   // either order, same rule
    EXPECT_EQ(DrawRandomBetween(4, 4), 4);                       // still consumes a draw
    std::mt19937 reference(5489);
    reference.discard(3);
    EXPECT_EQ(GenerateRandom32(), reference());
    SeedRandom(5489);
    // Spans beyond 32 bits give lo + the draw; the full 64-bit span divides by nothing.
    EXPECT_EQ(DrawRandomBetween(0, INT64_MAX), 3499211612);
    EXPECT_EQ(DrawRandomBetween(INT64_MIN, INT64_MAX), INT64_MIN + 581869302);
    // A span of 2^63 values wraps to a negative divisor whose magnitude exceeds the draw.
    EXPECT_EQ(DrawRandomBetween(-1, INT64_MIN), INT64_MIN + 3890346734);
}
