#include "platform/text_encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TextEncoding, EachCharacterTheOtherSideLacksBecomesOneQuestionMark) {
    struct Case {
        std::string utf8;
        std::string sjis;
    } cases[] = {
        {"ソフト", "\x83\x5c\x83\x74\x83\x67"},
        {"ｱ\\", "\xb1\x5c"},                           // half-width katakana is one byte
        {"jos\xc3\xa9", "jos?"},                       // é: two UTF-8 bytes, one '?'
        {"a\xf0\x9f\x8e\xae" "b", "a?b"},              // a four-byte character
        {"a\xe3\x82" "b", "a?b"},                      // a cut-off character
        {"\xff\xfe", "??"},                            // bytes that start nothing
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8ToSjis(c.utf8), c.sjis) << c.utf8;
    EXPECT_EQ(SjisToUtf8("\x83\x5c\x83\x74\x83\x67"), "ソフト");
    EXPECT_EQ(SjisToUtf8("a\x83"), "a?");
}

}  // namespace
