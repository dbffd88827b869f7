/*
 * Converts Shift-JIS text between half- and full-width forms and between letter cases, each
 * function returning a new string. Every walk steps by CharacterLength, so a lead byte and its
 * trail byte stay together and a lone lead byte at the end counts as one character. One-byte
 * characters are looked up directly in 256-entry tables. Two-byte codes are found by binary search
 * in tables sorted by source code, and a code that is not found is copied unchanged.
 */
#include "script/text_width_case.h"

#include <algorithm>

namespace {

constexpr uint8_t kVoicedMark = 0xDE;
constexpr uint8_t kSemiVoicedMark = 0xDF;

inline void AppendCode(std::string& out, uint16_t code) {
    out.push_back(static_cast<char>(code >> 8));
    out.push_back(static_cast<char>(code & 0xFF));
}

// Lead byte high: bytes 0x82 0x60 give 0x8260. Callers must have checked that i + 1 is in range.
inline uint16_t CodeAt(std::string_view text, size_t i) {
    return static_cast<uint16_t>(static_cast<uint8_t>(text[i]) << 8 | static_cast<uint8_t>(text[i + 1]));
}

// The length of the character at i: 2 for a lead byte with its trail byte.
inline size_t CharacterLength(std::string_view text, size_t i) {
    // A lead byte in the last position counts as one byte, so CodeAt is never asked to read past
    // the end.
    return IsCodePageLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size() ? 2 : 1;
}

// Maps two-byte characters through a sorted pair table and ASCII letters
// between `first` and `last` by adding `shift`.
std::string MapCase(std::string_view text, const CasePairEntry* pairs, size_t count, char first, char last,
                    int shift) {
    std::string out;
    out.reserve(text.size());
    // With 'a' to 'z' and shift -32, 'q' (113) becomes 'Q' (81); two-byte characters never reach
    // the shift.
    for (size_t i = 0; i < text.size();) {
        if (CharacterLength(text, i) == 2) {
            const uint16_t code = CodeAt(text, i);
            const CasePairEntry* end = pairs + count;
            const CasePairEntry* p =
                std::lower_bound(pairs, end, code, [](const CasePairEntry& e, uint16_t c) { return e.from < c; });
            AppendCode(out, p != end && p->from == code ? p->to : code);
            i += 2;
        } else {
            const char c = text[i++];
            out.push_back(c >= first && c <= last ? static_cast<char>(c + shift) : c);
        }
    }
    return out;
}

}  // namespace

std::string WidenSjisText(std::string_view text) {
    std::string out;
    // Each one-byte character widens to at most two bytes, so this reservation covers the worst
    // case.
    out.reserve(text.size() * 2);
    for (size_t i = 0; i < text.size();) {
        if (CharacterLength(text, i) == 2) {
            out.append(text.substr(i, 2));
            i += 2;
            continue;
        }
        const auto b = static_cast<uint8_t>(text[i]);
        // At the end the next byte reads as 0, which is neither mark, so a final character cannot
        // combine.
        const uint8_t next = i + 1 < text.size() ? static_cast<uint8_t>(text[i + 1]) : 0;
        const uint16_t combined = next == kVoicedMark       ? kVoicedFormByByte[b]
                                  : next == kSemiVoicedMark ? kSemiVoicedFormByByte[b]
                                                            : 0;
        // The combined form is tried first, so a katakana and its mark are consumed together as
        // one two-byte character.
        if (combined) {
            AppendCode(out, combined);
            i += 2;
        } else if (kWideFormByByte[b]) {
            AppendCode(out, kWideFormByByte[b]);
            ++i;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

std::string NarrowSjisText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const NarrowFormEntry* end = kNarrowForms + kNarrowFormCount;
    for (size_t i = 0; i < text.size();) {
        if (CharacterLength(text, i) == 1) {
            out.push_back(text[i++]);
            continue;
        }
        const uint16_t code = CodeAt(text, i);
        const NarrowFormEntry* p =
            std::lower_bound(kNarrowForms, end, code, [](const NarrowFormEntry& e, uint16_t c) { return e.wide < c; });
        if (p != end && p->wide == code) {
            out.push_back(static_cast<char>(p->narrow));
            // Each two-byte character narrows to one or two bytes, so the output is never longer
            // than the input.
            if (p->mark) out.push_back(static_cast<char>(p->mark));
        } else {
            out.append(text.substr(i, 2));
        }
        i += 2;
    }
    return out;
}

std::string UppercaseSjisText(std::string_view text) {
    return MapCase(text, kUpperCasePairs, kUpperCasePairCount, 'a', 'z', 'A' - 'a');
}

std::string LowercaseSjisText(std::string_view text) {
    return MapCase(text, kLowerCasePairs, kLowerCasePairCount, 'A', 'Z', 'a' - 'A');
}
