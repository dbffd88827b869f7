// Rows of the one-shot layer-to-layer operations: the rule-image transition
// weighted by a mask's blue byte, and the keep-differing and keep-equal
// comparisons. Whole rows of 32-bit B, G, R, A pixels; counts are in pixels.
//
// The transition row reads gMaskWeightTable (filled by BuildMaskWeightTable):
// a weight of 1 or less shows B, otherwise every byte becomes
// B - (((B - S) x weight) >> 8) with an arithmetic shift. The fast row (SSE2,
// or AVX2 when the processor has it) gives exactly the reference row's bytes.
#pragma once
#include <cstdint>

// gMaskWeightTable in the form the fast row applies it (the weight doubled, in
// both halves of each entry); made once per transition, after the table is built.
struct TransitionWeights {
    alignas(32) int32_t packed[256];
};
void PrepareTransitionWeights(TransitionWeights* weights);

// out := the transition of s toward b by the mask row m.
void CrossfadeRowByMask(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                        int32_t pixels, const TransitionWeights& weights);
// The same on the SSE2 path whatever the processor has (tests compare it too).
void CrossfadeRowByMaskSse2(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                            int32_t pixels, const TransitionWeights& weights);
// The scalar row written from the formula, for tests and benchmarks.
void CrossfadeRowByMaskReference(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                                 int32_t pixels);

// d := 0 where d equals s (all 32 bits), else s.
void KeepDifferingRow(uint8_t* d, const uint8_t* s, int32_t pixels);
// d stays where it equals s, else 0.
void KeepEqualRow(uint8_t* d, const uint8_t* s, int32_t pixels);
