// Long lines of a message box broken, and a text of too many lines cut, so
// that the box fits on the screen: the window library's boxes neither wrap
// nor scroll their text. (The whole text is on standard error as well.)
#pragma once
#include <string>
#include <string_view>

// `utf8` with every line longer than `maxColumns` broken into several. Wide
// characters (CJK, full-width forms) take two columns. A line breaks after its
// last space or '/' (a path breaks between folders) when one lies in the second
// half of the line, else at the column limit; characters are never split.
std::string WrapBoxText(std::string_view utf8, int maxColumns);

// How many columns of box text fit on a screen `screenWidth` pixels wide.
int BoxColumnsForScreen(int screenWidth);

// `utf8` with at most `maxLines` lines: a longer text keeps its first
// `maxLines` - 1 lines and ends in a line that says the rest was left out.
std::string KeepBoxLines(std::string_view utf8, int maxLines);

// How many lines of box text fit on a screen `screenHeight` pixels high.
int BoxLinesForScreen(int screenHeight);
