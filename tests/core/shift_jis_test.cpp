#include "core/shift_jis.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error_report.h"
#include "platform/text_encoding.h"

TEST(ShiftJis, LowercaseSkipsTrailBytes) {
    // 0x83 0x5C is a katakana whose trail byte is a backslash; 0x82 0x60 is a full-width 'A'.
    std::string s = "AB\x83\x5C" "C\x82\x60Z";
    LowercaseAsciiInPlace(s.data());
    EXPECT_EQ(s, "ab\x83\x5C" "c\x82\x60z");
    std::string lone = "AB\x83";
    LowercaseAsciiInPlace(lone.data());
    EXPECT_EQ(lone, "ab\x83");
}

TEST(ShiftJis, EndsWithNoCase) {
    EXPECT_TRUE(EndsWithNoCase("PAC\\Data.QPF", ".qpf"));
    EXPECT_FALSE(EndsWithNoCase("qpf", ".qpf"));
}

TEST(ShiftJis, Utf8RoundTrip) {
    std::string sjis = "\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7";  // 終了します
    EXPECT_EQ(SjisToUtf8(sjis), "終了します");
    EXPECT_EQ(Utf8ToSjis("終了します"), sjis);
    EXPECT_EQ(SjisToUtf8("a\x83"), "a?");
}

TEST(ReportText, PlaceholdersMustMatchArguments) {
    char out[64];
    EXPECT_TRUE(FormatReportText(out, sizeof out, "[%s] %d%%", {ReportArg("x.png"), ReportArg(42)}));
    EXPECT_STREQ(out, "[x.png] 42%");
    EXPECT_FALSE(FormatReportText(out, sizeof out, "%s %s", {ReportArg("one")}));
    EXPECT_FALSE(FormatReportText(out, sizeof out, "%d", {ReportArg("text")}));
    EXPECT_TRUE(FormatReportText(out, 6, "\x82\xA0\x82\xA0\x82\xA0", {}));
    EXPECT_STREQ(out, "\x82\xA0\x82\xA0");  // cut before the third character, never inside it
}
