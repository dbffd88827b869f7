// Width and case conversions of Shift-JIS texts.
#include <gtest/gtest.h>

#include <string>

#include "script/text_width_case.h"

namespace {

TEST(TextWidthCase, WideningAndNarrowing) {
    struct {
        const char* name;
        std::string narrow, wide;
    } cases[] = {
        {"letters and digits", "Ab9", "\x82`\x82\x82\x82X"},
        {"the blank and punctuation", " !?", "\x81@\x81I\x81H"},
        {"JIS forms of the backslash, tilde and quotes", "\\~'\"`", "\x81\x8F\x81P\x81\x66\x81h\x81M"},
        // ｶﾞﾊﾟｳﾞ / ガパヴ
        {"voiced and semi-voiced katakana", "\xB6\xDE\xCA\xDF\xB3\xDE", "\x83K\x83p\x83\x94"},
        // ｡｢｣､･ｦｧｰ / 。「」、・ヲァー
        {"half-width punctuation and small letters", "\xA1\xA2\xA3\xA4\xA5\xA6\xA7\xB0",
         "\x81" "B\x81u\x81v\x81" "A\x81" "E\x83\x92\x83@\x81["},
        // ﾞﾟ alone / ゛゜
        {"marks without a letter", "\xDE\xDF", "\x81J\x81K"},
        // あ漢 has no other width; ﾝ/ン
        {"characters without another form stay", "\x82\xA0\x8A\xBF\xDD", "\x82\xA0\x8A\xBF\x83\x93"},
        {"control bytes stay", "\t\n", "\t\n"},
        {"the empty text", "", ""},
    };
    for (auto& c : cases) {
        EXPECT_EQ(WidenSjisText(c.narrow), c.wide) << c.name;
        EXPECT_EQ(NarrowSjisText(c.wide), c.narrow) << c.name;
        EXPECT_EQ(WidenSjisText(c.wide), c.wide) << c.name << " (already wide)";
    }
    // ヵヶヮ have no half-width forms; ＼ and ～ narrow too.
    EXPECT_EQ(NarrowSjisText("\x83\x95\x83\x96\x83\x8E"), "\x83\x95\x83\x96\x83\x8E");
    EXPECT_EQ(NarrowSjisText("\x81_\x81`"), "\\~");
    // ｶ before a voiced mark that has no voiced form: ﾅﾞ stays two characters.
    EXPECT_EQ(WidenSjisText("\xC5\xDE"), "\x83i\x81J");
    // A lead byte without its trail byte is copied as it stands.
    EXPECT_EQ(WidenSjisText("a\x82"), "\x82\x81\x82");
    EXPECT_EQ(NarrowSjisText("\x82`\x82"), "A\x82");
}

TEST(TextWidthCase, EveryOneByteFormRoundTrips) {
    for (int b = 0x20; b < 0xE0; ++b) {
        if (b >= 0x7F && b < 0xA1) continue;
        const std::string one(1, static_cast<char>(b));
        const std::string wide = WidenSjisText(one);
        ASSERT_EQ(wide.size(), 2u) << std::hex << b;
        EXPECT_EQ(NarrowSjisText(wide), one) << std::hex << b;
    }
    // Every voiced full-width katakana in the table narrows to two bytes that widen back.
    for (size_t k = 0; k < kNarrowFormCount; ++k) {
        const NarrowFormEntry& e = kNarrowForms[k];
        const std::string wide{static_cast<char>(e.wide >> 8), static_cast<char>(e.wide & 0xFF)};
        const std::string widened = WidenSjisText(NarrowSjisText(wide));
        if (e.wide == 0x815F || e.wide == 0x8160) continue;  // the second forms of \ and ~
        EXPECT_EQ(widened, wide) << std::hex << e.wide;
    }
}

TEST(TextWidthCase, CaseMappings) {
    struct {
        const char* name;
        std::string lower, upper;
    } cases[] = {
        {"ASCII", "abc xyz", "ABC XYZ"},
        {"full-width Latin", "\x82\x81\x82\x9a", "\x82`\x82y"},      // ａｚ / ＡＺ
        {"Greek", "\x83\xBF\x83\xD6", "\x83\x9F\x83\xB6"},           // αω / ΑΩ
        {"Cyrillic", "\x84p\x84\x91", "\x84@\x84`"},                // аЯ-range ends
        {"mixed", "a\x82\x81z", "A\x82`Z"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(UppercaseSjisText(c.lower), c.upper) << c.name;
        EXPECT_EQ(LowercaseSjisText(c.upper), c.lower) << c.name;
    }
    // Kana, kanji and half-width katakana have no case; a trail byte that looks
    // like a letter is never changed (ア is 0x83 0x41).
    const std::string noCase = "\x82\xA0\x83" "A\x8A\xBF\xB1z";
    EXPECT_EQ(UppercaseSjisText(noCase), "\x82\xA0\x83" "A\x8A\xBF\xB1Z");
    EXPECT_EQ(LowercaseSjisText("\x83" "A"), "\x83" "A");
}

}  // namespace
