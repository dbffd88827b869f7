#include "core/anim_scramble.h"

// No zero byte, so no byte of a stream passes unchanged at every position.
const uint8_t kAnimScramblePattern[kAnimScramblePatternSize] = {
    0x5A, 0xC3, 0x17, 0x8E, 0x2B, 0xF4, 0x61, 0x9D, 0x36, 0xE8, 0x4F, 0xB2, 0x0D, 0x7C, 0xA5, 0x93,
};

void ScrambleAnimPart(uint8_t* part, size_t length) {
    for (size_t k = 0; k < length; ++k) part[k] ^= kAnimScramblePattern[k % kAnimScramblePatternSize];
}
