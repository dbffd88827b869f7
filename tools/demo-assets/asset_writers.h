// File writers of the demo's asset generator: PNG through libpng, Ogg Vorbis
// through the tool library's encoder and PCM WAV written byte by byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An RGBA image, 8 bits per channel, rows top-down, straight (not premultiplied) alpha.
struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // 4 bytes per pixel: R, G, B, A
    RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}
    uint8_t* At(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Interleaved 16-bit PCM.
struct PcmSound {
    int channels = 2;
    int rate = 44100;
    std::vector<int16_t> samples;
};

// Each returns false after printing the reason to standard error.
bool WritePngFile(const std::string& path, const RgbaImage& image, bool withAlpha);
bool WriteOggVorbisFile(const std::string& path, const PcmSound& sound, float quality);
bool WriteWavFile(const std::string& path, const PcmSound& sound);
