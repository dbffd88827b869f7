// The two scrambling values that the engine shares with its outside tools (packer
// and script compiler). They hide nothing: they only have to match the tools.
#pragma once
#include <cstdint>

// Permutation of the byte values: a pack entry's name-length code c means the name
// is gPackNameLengthTable[255 - c] bytes long.
extern uint8_t gPackNameLengthTable[256];
// Four bytes XORed over the compiled scripts: the CRC-32 of kScriptKeyText, most
// significant byte first.
extern uint8_t gScriptKey[4];

extern const char kScriptKeyText[];

// Builds both values. Always returns 0.
int BuildPackNameLengthTable();
// The name-length code that the packer writes for a name of `length` bytes (0..255).
uint8_t PackNameLengthCode(uint8_t length);
