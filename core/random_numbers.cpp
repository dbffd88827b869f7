/*
 * Implements MT19937 over a shared 624-word state, plus an independent linear congruential
 * generator for the pixel effects. SeedRandom must run before GenerateRandom32. Seeding leaves the
 * index at 624, so the first draw regenerates the whole state. Each further draw tempers one word
 * until all 624 are used. DrawRandomBetween maps one 32-bit draw onto a signed range.
 */
#include "core/random_numbers.h"

#include <ctime>

namespace {
constexpr int kStateSize = 624;
constexpr int kShift = 397;
constexpr uint32_t kMatrix = 0x9908B0DFu;
constexpr uint32_t kUpperMask = 0x80000000u;
constexpr uint32_t kLowerMask = 0x7FFFFFFFu;

// Joins the top bit of one word with the low 31 bits of the next, and mixes in the word kShift
// places ahead. kMatrix is applied only when the joined value is odd.
inline uint32_t Twist(uint32_t current, uint32_t next, uint32_t shifted) {
    const uint32_t y = (current & kUpperMask) | (next & kLowerMask);
    return shifted ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
}

// Rewrites all 624 words in one pass; later steps read words this pass has
// already rewritten, as the published generator does.
void Regenerate(uint32_t* w) {
    int i = 0;
    for (; i < kStateSize - kShift; ++i) w[i] = Twist(w[i], w[i + 1], w[i + kShift]);
    // From here the partner index wraps to the start, w[i + 397 - 624], so these steps read words
    // this pass has already rewritten.
    for (; i < kStateSize - 1; ++i) w[i] = Twist(w[i], w[i + 1], w[i + kShift - kStateSize]);
    w[kStateSize - 1] = Twist(w[kStateSize - 1], w[0], w[kShift - 1]);
}
}  // namespace

RandomState gRandomState = {{}, kStateSize + 1};

void SeedRandom(uint32_t seed) {
    uint32_t* w = gRandomState.words;
    w[0] = seed;
    for (uint32_t i = 1; i < kStateSize; ++i) w[i] = 1812433253u * (w[i - 1] ^ (w[i - 1] >> 30)) + i;
    gRandomState.index = kStateSize;
}

uint32_t GenerateRandom32() {
    if (gRandomState.index >= kStateSize) {
        Regenerate(gRandomState.words);
        gRandomState.index = 0;
    }
    uint32_t y = gRandomState.words[gRandomState.index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

void SeedRandomGenerators(uint32_t milliseconds) {
    SeedRandom(milliseconds);
    SeedSmallRandom(static_cast<uint32_t>(std::time(nullptr)));
}

uint32_t gSmallRandomSeed = 1;

void SeedSmallRandom(uint32_t seed) { gSmallRandomSeed = seed; }

int32_t NextSmallRandom() {
    gSmallRandomSeed = gSmallRandomSeed * 214013u + 2531011u;
    return static_cast<int32_t>((gSmallRandomSeed >> 16) & 0x7FFF);
}

// Example: x = 5 and y = 2 give lo = 2 and a span of 4; a draw of 10 gives offset 2, so the result
// is 4.
int64_t DrawRandomBetween(int64_t x, int64_t y) {
    const int64_t lo = x < y ? x : y;
    const int64_t hi = x < y ? y : x;
    const auto r = static_cast<int64_t>(GenerateRandom32());
    // The span in two's complement: 0 for the full 64-bit range, negative above
    // 2^63 - 1 values (the remainder then gives the draw itself).
    const auto span = static_cast<int64_t>(static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo) + 1u);
    const int64_t offset = span == 0 ? r : r % span;
    return static_cast<int64_t>(static_cast<uint64_t>(lo) + static_cast<uint64_t>(offset));
}
