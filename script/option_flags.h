// The option flags: 128 bytes that scripts set with the option command and
// that other commands read (flag 1 is read by the layer command). They live for
// the whole process and are never saved.
#pragma once
#include <cstdint>

inline constexpr int kOptionFlagCount = 128;
extern uint8_t gOptionFlags[kOptionFlagCount];

// Sets every flag to 1 (the start-up state) and lets the layer command read
// flag 1.
void ResetOptionFlags();
