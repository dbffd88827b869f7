// The image decoders driven by arbitrary bytes: used by the libFuzzer target and
// by the fuzz test driver that runs seed images and mutated variants in every
// test run.
#pragma once
#include <cstddef>
#include <cstdint>

// The first byte chooses the decoder (low two bits: 0 BMP, 1 PNG, 2 JPEG,
// 3 GIF); the rest is the file.
enum ImageFuzzFormat : uint8_t { kImageFuzzBmp = 0, kImageFuzzPng = 1, kImageFuzzJpeg = 2, kImageFuzzGif = 3 };

struct ImageFuzzOutcome {
    int result = -1;  // the decoder's return value (0 after a whole decode)
    int width = 0, height = 0;
    uint32_t pixelSum = 0;  // a sum over every decoded byte, so each is read
};

// Decodes the file into a layer image, fills the transparent colour as the
// loader does, frees everything again, and drops what a damaged file left
// behind (the quit flag of a fatal report and the recorded dialogs).
ImageFuzzOutcome RunImageDecoderOnBytes(const uint8_t* data, size_t size);
