// The engine's random numbers: one published 32-bit Mersenne Twister (MT19937)
// for the scripts, seeded once at start-up.
#pragma once
#include <cstdint>

struct RandomState {
    uint32_t words[624];
    int32_t index;  // next word to deliver; 625 before seeding, 624 after
};
extern RandomState gRandomState;

// The published MT19937 initialisation from one seed.
void SeedRandom(uint32_t seed);
// The next output. A draw never seeds by itself.
uint32_t GenerateRandom32();

// The small generator of the pixel effects: seed := seed x 214013 + 2531011
// (mod 2^32), each draw (seed >> 16) & 0x7FFF. Its own state, so the effects
// draw the same numbers on every C library.
extern uint32_t gSmallRandomSeed;
void SeedSmallRandom(uint32_t seed);
int32_t NextSmallRandom();

// Start-up step: seeds the generator with the millisecond clock and the small
// generator (used by the pixel effects) with the calendar time.
void SeedRandomGenerators(uint32_t milliseconds);

// A random integer between two bounds given in either order, from exactly one
// draw: lo + (draw mod (hi - lo + 1)). Spans above 2^32 values yield lo to
// lo + 2^32 - 1; the full signed 64-bit span yields lo + draw.
int64_t DrawRandomBetween(int64_t x, int64_t y);
