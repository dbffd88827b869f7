// Long lines of a message box broken so that the box fits on the screen: the
// window library's boxes do not wrap their text themselves.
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
