// Width and case conversions of Shift-JIS (code page 932) texts, from our own
// tables of the code page's character pairs.
//
// These walks follow the code page's own lead bytes (0x81-0x9F, 0xE0-0xFC), so
// the half-width katakana 0xA1-0xDF are one-byte characters here. A lead byte
// without a trail byte is copied as it stands.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline bool IsCodePageLeadByte(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One-byte characters to their full-width forms: printable ASCII (the blank
// included) and the half-width katakana and punctuation. A half-width katakana
// followed by the voiced or semi-voiced mark becomes the one voiced character
// (ｶﾞ to ガ). Characters without a full-width form are kept.
std::string WidenSjisText(std::string_view text);
// Two-byte characters to their half-width forms; a voiced katakana becomes the
// half-width letter and its mark (ガ to ｶﾞ). Characters without one are kept.
std::string NarrowSjisText(std::string_view text);
// Case mapping of the ASCII letters and the two-byte Latin, Greek and Cyrillic
// letters.
std::string UppercaseSjisText(std::string_view text);
std::string LowercaseSjisText(std::string_view text);

// The generated tables (script/text_width_case_tables.cpp). Codes are the two
// bytes of a character, lead byte high; 0 means no form.
struct NarrowFormEntry {
    uint16_t wide;
    uint8_t narrow;
    uint8_t mark;  // 0xDE voiced, 0xDF semi-voiced, 0 none
};
struct CasePairEntry {
    uint16_t from;
    uint16_t to;
};
extern const uint16_t kWideFormByByte[256];
extern const uint16_t kVoicedFormByByte[256];
extern const uint16_t kSemiVoicedFormByByte[256];
extern const NarrowFormEntry kNarrowForms[];  // sorted by wide
extern const size_t kNarrowFormCount;
extern const CasePairEntry kUpperCasePairs[];  // sorted by from
extern const size_t kUpperCasePairCount;
extern const CasePairEntry kLowerCasePairs[];
extern const size_t kLowerCasePairCount;
