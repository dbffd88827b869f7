// Runs the image decoders' fuzz function over small images of every format and
// over thousands of damaged variants of them (under the sanitizers in the
// sanitizer build): every one must end as a decode or a numbered error.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include <zlib.h>

#include "harness/image_files.h"
#include "tests/support/byte_damage.h"
#include "tests/support/game_folder.h"
#include "tools/lib/image_decoder_fuzz.h"

namespace {

struct Seed {
    const char* what;
    ImageFuzzFormat format;
    int width, height;
    ByteVec file;
    ByteVec Input() const {
        ByteVec input{format};
        input.insert(input.end(), file.begin(), file.end());
        return input;
    }
};

uint8_t Pattern(int x, int y, int k) { return static_cast<uint8_t>(x * 7 + y * 13 + k * 29 + (x ^ y)); }

std::vector<Seed> SeedImages() {
    std::vector<Seed> seeds;
    // BMP: 24 bits, and 8 bits with a palette (rows bottom-up).
    std::vector<ByteVec> rows24, rows8;
    std::vector<uint32_t> palette;
    for (uint32_t i = 0; i < 16; ++i) palette.push_back(i * 0x0F0D0B);
    for (int y = 0; y < 9; ++y) {
        ByteVec r24, r8;
        for (int x = 0; x < 11; ++x) {
            for (int k = 0; k < 3; ++k) r24.push_back(Pattern(x, y, k));
            r8.push_back(static_cast<uint8_t>((x + y) % 16));
        }
        rows24.push_back(r24);
        rows8.push_back(r8);
    }
    seeds.push_back({"bmp 24 bits", kImageFuzzBmp, 11, 9, MakeBmp(11, 9, 24, rows24)});
    seeds.push_back({"bmp palette", kImageFuzzBmp, 11, 9, MakeBmp(11, 9, 8, rows8, palette)});

    // PNG: RGBA interlaced, a palette with transparency, 16-bit grey.
    std::vector<ByteVec> rgba, indexed, grey16;
    for (int y = 0; y < 13; ++y) {
        ByteVec a, p, g;
        for (int x = 0; x < 10; ++x) {
            for (int k = 0; k < 4; ++k) a.push_back(k == 3 ? static_cast<uint8_t>(x * 28) : Pattern(x, y, k));
            p.push_back(static_cast<uint8_t>((x * y) % 6));
            g.push_back(Pattern(x, y, 0));
            g.push_back(Pattern(x, y, 1));
        }
        rgba.push_back(a);
        indexed.push_back(p);
        grey16.push_back(g);
    }
    seeds.push_back({"png rgba interlaced", kImageFuzzPng, 10, 13,
                     MakePng({10, 13, 8, PNG_COLOR_TYPE_RGB_ALPHA, true}, rgba)});
    PngLayout paletteLayout{10, 13, 8, PNG_COLOR_TYPE_PALETTE};
    for (int i = 0; i < 6; ++i) {
        paletteLayout.palette.push_back(png_color{static_cast<uint8_t>(40 * i), 90, static_cast<uint8_t>(250 - 40 * i)});
        paletteLayout.transparency.push_back(static_cast<uint8_t>(i * 50));
    }
    seeds.push_back({"png palette transparency", kImageFuzzPng, 10, 13, MakePng(paletteLayout, indexed)});
    seeds.push_back({"png grey 16 bits", kImageFuzzPng, 10, 13, MakePng({10, 13, 16, PNG_COLOR_TYPE_GRAY}, grey16)});

    // JPEG: colour and grey.
    ByteVec rgb, grey;
    for (int y = 0; y < 17; ++y)
        for (int x = 0; x < 19; ++x) {
            for (int k = 0; k < 3; ++k) rgb.push_back(Pattern(x, y, k));
            grey.push_back(Pattern(x, y, 2));
        }
    seeds.push_back({"jpeg colour", kImageFuzzJpeg, 19, 17, MakeJpeg(19, 17, 3, rgb)});
    seeds.push_back({"jpeg grey", kImageFuzzJpeg, 19, 17, MakeJpeg(19, 17, 1, grey, 70)});

    // GIF: interlaced with a transparent index, and two frames.
    ByteVec indices;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) indices.push_back(static_cast<uint8_t>((x + 2 * y) % 8));
    const std::vector<uint32_t> gifPalette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFFFFFF};
    seeds.push_back({"gif interlaced transparent", kImageFuzzGif, 12, 12,
                     GifBuilder(12, 12, gifPalette).Control(true, 0).Image(0, 0, 12, 12, indices, true, 3).Done()});
    seeds.push_back({"gif two frames", kImageFuzzGif, 12, 12,
                     GifBuilder(12, 12, gifPalette)
                         .Control(false, 0, 10)
                         .Image(0, 0, 12, 12, indices, false, 3)
                         .Control(true, 2, 10)
                         .Image(2, 3, 4, 5, ByteVec(20, 5), false, 3)
                         .Done()});
    return seeds;
}

// The usual damage, with the largest picture side and its neighbours among
// the boundary values, and the first 32 bytes (where the sizes and kinds are)
// rewritten byte by byte.
const DamageForms kImageDamage{{8191, 8192, 8193}, 32};

// A damaged PNG whose chunk checksums were made to match again, as a writer
// with a fault would leave it: the damage then reaches the inflater and the
// row decoding instead of ending at the first checksum.
void FixPngChecksums(ByteVec& bytes) {
    size_t at = 8;
    while (at + 12 <= bytes.size()) {
        const uint32_t length = uint32_t(bytes[at]) << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        const uint32_t crc = static_cast<uint32_t>(crc32(0, bytes.data() + at + 4, length + 4));
        for (int b = 0; b < 4; ++b) bytes[at + 8 + length + b] = static_cast<uint8_t>(crc >> (24 - 8 * b));
        at += 12 + length;
    }
}

TEST(ImageDecoderFuzz, SeedsDecodeWhole) {
    for (const Seed& seed : SeedImages()) {
        const ByteVec input = seed.Input();
        const ImageFuzzOutcome outcome = RunImageDecoderOnBytes(input.data(), input.size());
        EXPECT_EQ(outcome.result, 0) << seed.what;
        EXPECT_EQ(outcome.width, seed.width) << seed.what;
        EXPECT_EQ(outcome.height, seed.height) << seed.what;
        EXPECT_GT(outcome.pixelSum, 0u) << seed.what;
    }
}

TEST(ImageDecoderFuzz, MutatedImagesEndAsADecodeOrAnError) {
    const std::vector<Seed> seeds = SeedImages();
    std::mt19937 rng(20261214);
    ReportCapture quiet;  // damaged images are reported; the reports are not the point here
    int decoded[4] = {}, failed[4] = {};
    for (int round = 0; round < 5000; ++round) {
        const Seed& seed = seeds[size_t(round) % seeds.size()];
        ByteVec input{seed.format};
        ByteVec file = DamageBytes(seed.file, rng, kImageDamage);
        if (seed.format == kImageFuzzPng && round % 2) FixPngChecksums(file);
        input.insert(input.end(), file.begin(), file.end());
        const ImageFuzzOutcome outcome = RunImageDecoderOnBytes(input.data(), input.size());
        if (outcome.result == 0) {
            ++decoded[seed.format];
            // A GIF whose screen has a side of 0 is an image without pixels.
            ASSERT_GE(outcome.width, 0) << seed.what << " round " << round;
            ASSERT_GE(outcome.height, 0) << seed.what << " round " << round;
        } else {
            ++failed[seed.format];
        }
    }
    std::printf("decoded/refused: bmp %d/%d, png %d/%d, jpeg %d/%d, gif %d/%d\n", decoded[0], failed[0], decoded[1],
                failed[1], decoded[2], failed[2], decoded[3], failed[3]);
    // Both ends are reached for every format: some damage is harmless (in pixel
    // data), some is refused.
    for (int format = 0; format < 4; ++format) {
        EXPECT_GT(decoded[format], 0) << "format " << format;
        EXPECT_GT(failed[format], 0) << "format " << format;
    }
}

}  // namespace
