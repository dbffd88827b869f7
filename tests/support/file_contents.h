// Whole files as the tests write and check them: bytes in, bytes out, no
// line-ending or encoding change on the way.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The whole file as bytes in a string; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& path);
// The whole file as bytes; empty when it cannot be read.
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
// Writes the bytes of `text` as the whole file, making its folders first.
void WriteText(const std::filesystem::path& path, const std::string& text);
// The bytes of a text, for comparing with what a file or buffer holds.
std::vector<uint8_t> Bytes(std::string_view text);
// The engine's form (backslashes, Shift-JIS) of a host path, for building
// absolute engine paths in tests.
std::string Engine(const std::filesystem::path& host);
