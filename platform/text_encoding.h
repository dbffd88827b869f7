// Conversion between the engine's Shift-JIS (code page 932) texts and the UTF-8
// that the host system speaks. Used only at the platform edge.
#pragma once
#include <string>
#include <string_view>

// Bytes that cannot be converted, and characters that the other side lacks,
// become one '?' each, so a bad name never stops a conversion.
std::string SjisToUtf8(std::string_view sjis);
std::string Utf8ToSjis(std::string_view utf8);
