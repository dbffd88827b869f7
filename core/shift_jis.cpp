/*
 * Builds the Shift-JIS lead-byte table at compile time and uses it to walk text one character at a
 * time. The case changes therefore never alter the second byte of a two-byte character.
 * EndsWithNoCase compares raw bytes from the end without that walk.
 */
#include "core/shift_jis.h"

#include <cstring>

namespace {
constexpr auto BuildCharByteLengthTable() {
    struct Table { uint8_t v[256]; } t{};
    // Bytes 0x00-0x80 stay 0 from the value-initialised table.
    for (int b = 0x81; b <= 0xFF; ++b) t.v[b] = 1;
    return t;
}
constexpr auto kTable = BuildCharByteLengthTable();
}  // namespace

// R16 spells out 16 consecutive entries of the constexpr table, and sixteen uses cover all 256
// bytes of this plain array.
const uint8_t kCharByteLengthTable[256] = {
#define R16(i) kTable.v[i], kTable.v[i + 1], kTable.v[i + 2], kTable.v[i + 3], kTable.v[i + 4], \
    kTable.v[i + 5], kTable.v[i + 6], kTable.v[i + 7], kTable.v[i + 8], kTable.v[i + 9],       \
    kTable.v[i + 10], kTable.v[i + 11], kTable.v[i + 12], kTable.v[i + 13], kTable.v[i + 14],   \
    kTable.v[i + 15]
    R16(0), R16(16), R16(32), R16(48), R16(64), R16(80), R16(96), R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240)
#undef R16
};

namespace {
void ShiftAsciiCaseInPlace(char* text, unsigned char first, unsigned char last, int shift) {
    auto* p = reinterpret_cast<unsigned char*>(text);
    while (*p) {
        if (IsLeadByte(*p)) {
            // A lead byte right before the terminator stops the walk, so p never steps past the
            // string's end.
            if (p[1] == 0) return;
            p += 2;
            continue;
        }
        // For example, lowering 'Q' adds 32 and gives 'q'. Bytes outside [first, last] are left
        // alone.
        if (*p >= first && *p <= last) *p = static_cast<unsigned char>(*p + shift);
        ++p;
    }
}
}  // namespace

void LowercaseAsciiInPlace(char* text) { ShiftAsciiCaseInPlace(text, 'A', 'Z', 'a' - 'A'); }
void UppercaseAsciiInPlace(char* text) { ShiftAsciiCaseInPlace(text, 'a', 'z', 'A' - 'a'); }

bool EndsWithNoCase(const char* text, const char* suffix) {
    size_t n = std::strlen(text), m = std::strlen(suffix);
    // A suffix longer than the text cannot match. An empty suffix matches any text.
    if (m > n) return false;
    const char* tail = text + (n - m);
    for (size_t i = 0; i < m; ++i) {
        unsigned char a = static_cast<unsigned char>(tail[i]);
        unsigned char b = static_cast<unsigned char>(suffix[i]);
        // Both sides fold 'A'..'Z' to lower case, so "photo.PNG" ends with ".png".
        if (a >= 'A' && a <= 'Z') a = static_cast<unsigned char>(a + 32);
        if (b >= 'A' && b <= 'Z') b = static_cast<unsigned char>(b + 32);
        if (a != b) return false;
    }
    return true;
}
