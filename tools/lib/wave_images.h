// RIFF WAVE images built in memory: plain PCM sounds for tests and tools, and
// hand-assembled chunk lists for files that are wrong on purpose.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RiffChunk {
    std::string id;
    std::vector<uint8_t> body;
};
// "RIFF" <size> "WAVE" and the chunks (odd bodies padded).
std::vector<uint8_t> MakeRiff(const std::vector<RiffChunk>& chunks);
// A "fmt " body of `size` bytes (at least 14).
std::vector<uint8_t> FormatBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits,
                                uint16_t blockAlign, uint32_t size = 16);
// A plain PCM WAV image.
std::vector<uint8_t> MakeWav(uint16_t channels, uint16_t bits, uint32_t rate, const std::vector<uint8_t>& pcm);
// 16-bit samples as little-endian bytes.
std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples);
