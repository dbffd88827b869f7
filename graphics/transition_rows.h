// Rows of the one-shot layer-to-layer operations: the rule-image transition
// weighted by a mask's blue byte, and the keep-differing and keep-equal
// comparisons. Whole rows of 32-bit B, G, R, A pixels; counts are in pixels.
//
// The transition row reads gMaskWeightTable (filled by BuildMaskWeightTable):
// a weight of 1 or less shows B, otherwise every byte becomes
// B - (((B - S) x weight) >> 8) with an arithmetic shift. The fast row (SSE2,
// AVX2 or AVX-512, the widest the processor has) gives exactly the reference
// row's bytes.
#pragma once
#include <cstdint>
#include <vector>

// gMaskWeightTable in the forms the fast rows apply it (the weight doubled, in
// both halves of each entry, alone in a word, and that word's low and high
// bytes apart); made once per transition, after the table is built.
struct TransitionWeights {
    alignas(64) int32_t packed[256];
    alignas(64) int16_t words[256];
    alignas(64) uint8_t lowBytes[256];
    alignas(64) uint8_t highBytes[256];
};
void PrepareTransitionWeights(TransitionWeights* weights);

// out := the transition of s toward b by the mask row m.
void CrossfadeRowByMask(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                        int32_t pixels, const TransitionWeights& weights);
// Every vector form of the row (SSE2, AVX2, AVX-512, AVX-512 with byte
// permutes), each with whether this
// processor runs it, for the tests that hold each against the scalar row.
struct TransitionRowForm {
    const char* name;
    bool supported;
    void (*row)(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m, int32_t pixels,
                const TransitionWeights& weights);
};
std::vector<TransitionRowForm> TransitionRowForms();
// The scalar row written from the formula, for tests and benchmarks.
void CrossfadeRowByMaskReference(uint8_t* out, const uint8_t* s, const uint8_t* b, const uint8_t* m,
                                 int32_t pixels);

// d := 0 where d equals s (all 32 bits), else s.
void KeepDifferingRow(uint8_t* d, const uint8_t* s, int32_t pixels);
// d stays where it equals s, else 0.
void KeepEqualRow(uint8_t* d, const uint8_t* s, int32_t pixels);
