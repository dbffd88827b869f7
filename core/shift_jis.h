// Shift-JIS (code page 932) helpers used by every walk over a path, a name or a text.
#pragma once
#include <cstddef>
#include <cstdint>

// Extra bytes of the character that starts with a given byte: 1 for every byte
// 0x81-0xFF (the engine treats all of them as lead bytes), 0 otherwise.
extern const uint8_t kCharByteLengthTable[256];

inline bool IsLeadByte(uint8_t byte) { return kCharByteLengthTable[byte] != 0; }

// Lower-cases 'A'..'Z' (or upper-cases 'a'..'z') in place, stepping over both
// bytes of every two-byte character; a lead byte right before the terminator
// ends the walk.
void LowercaseAsciiInPlace(char* text);
void UppercaseAsciiInPlace(char* text);

// True when `text` ends with `suffix`, comparing ASCII letters without regard to case.
bool EndsWithNoCase(const char* text, const char* suffix);
