// Box texts broken to fit the screen.
#include <gtest/gtest.h>

#include "platform/box_text_wrap.h"

namespace {

TEST(BoxTextWrap, LongLinesBreakAtSpacesSlashesOrTheLimit) {
    struct Case {
        const char* text;
        int columns;
        const char* wrapped;
    } cases[] = {
        {"short line", 20, "short line"},
        {"one two three four", 10, "one two\nthree four"},
        {"/home/user/games/sample/save/slot1.sd", 16, "/home/user/\ngames/sample/\nsave/slot1.sd"},
        {"abcdefghijklmnopqrst", 8, "abcdefgh\nijklmnop\nqrst"},
        {"first\nsecond line that is long", 12, "first\nsecond line\nthat is long"},
        {"\n\nkept\n", 10, "\n\nkept\n"},
        // 日本語の文章 (wide: two columns each) and never half a character.
        {"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87\xE7\xAB\xA0", 8,
         "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\n\xE6\x96\x87\xE7\xAB\xA0"},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapBoxText(c.text, c.columns), c.wrapped) << c.text;
}

TEST(BoxTextWrap, ColumnsFollowTheScreen) {
    EXPECT_EQ(BoxColumnsForScreen(1024), 120);
    EXPECT_LT(BoxColumnsForScreen(640), BoxColumnsForScreen(1920));
    EXPECT_EQ(BoxColumnsForScreen(0), 100) << "unknown screen";
    EXPECT_EQ(BoxColumnsForScreen(40), 20) << "never fewer than 20";
}

// A text of more lines than fit keeps its first ones and says the rest is left
// out; one that fits, a final line end included, stays as it is.
TEST(BoxTextWrap, TooManyLinesAreCutWithAMark) {
    struct Case {
        const char* text;
        int lines;
        const char* kept;
    } cases[] = {
        {"a\nb\nc", 3, "a\nb\nc"},
        {"a\nb\nc\n", 4, "a\nb\nc\n"},
        {"a\nb\nc\nd", 3, "a\nb\n\xE2\x80\xA6"},
        {"a\nb\nc\n", 3, "a\nb\n\xE2\x80\xA6"},
        {"a\nb\nc", 0, "a\n\xE2\x80\xA6"},  // never fewer than a line and the mark
    };
    for (const Case& c : cases) EXPECT_EQ(KeepBoxLines(c.text, c.lines), c.kept) << c.text << " in " << c.lines;
    EXPECT_LT(BoxLinesForScreen(240), BoxLinesForScreen(768));
    EXPECT_LE(130 + 15 * BoxLinesForScreen(240), 240);
}

}  // namespace
