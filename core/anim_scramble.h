// The byte pattern that hides the JPEG streams inside animation files. Shared
// by the engine, which reads the files, and the tool that writes them. It only
// scrambles; it protects nothing.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr size_t kAnimScramblePatternSize = 16;
extern const uint8_t kAnimScramblePattern[kAnimScramblePatternSize];

// XORs byte k of `part` with pattern byte k mod 16 (k counted from the part's
// start). Its own inverse: the same call scrambles and unscrambles.
void ScrambleAnimPart(uint8_t* part, size_t length);
