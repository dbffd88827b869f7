/*
 * Checks PNG and JPEG decoding into BGRA words, where alpha is in the top byte and blue is in the
 * lowest. The tests build files in memory with MakePng, MakeJpeg or libjpeg directly, and decode
 * them into the fixture's `image`. They compare pixels with values worked out by hand or with
 * libjpeg's own output. Failures are checked through their return codes, the recorded report codes
 * and a null pixel buffer.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/image_decoding.h"
#include "harness/image_files.h"
#include "tests/graphics/layer_test_support.h"

namespace {

class LibraryDecoding : public DecodedImageTest {};

TEST_F(LibraryDecoding, PngColourTypes) {
    // RGB: alpha 255, has-alpha 0, bytes in B, G, R order.
    ASSERT_EQ(DecodePngBytes(MakePng({2, 1, 8, PNG_COLOR_TYPE_RGB}, {{10, 20, 30, 40, 50, 60}}), &image, "a.png"), 0);
    // Pixel 0 is R=10, G=20, B=30. Read as a little-endian word that is 0xFF0A141E: alpha, then R,
    // G and B.
    EXPECT_EQ(Pixel(0, 0), 0xFF0A141Eu);
    EXPECT_EQ(Pixel(1, 0), 0xFF28323Cu);
    EXPECT_EQ(image.hasAlpha, 0);

    // Grey and alpha of 16 bits: 8-bit BGRA, has-alpha 1.
    ASSERT_EQ(DecodePngBytes(MakePng({1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA}, {{0x12, 0x34, 0x80, 0x00}}), &image,
                             "a.png"),
              0);
    // A 16-bit grey of 0x1234 keeps its high byte 0x12 in every colour channel, and the alpha of
    // 0x8000 becomes 0x80.
    EXPECT_EQ(Pixel(0, 0), 0x80121212u);
    EXPECT_EQ(image.hasAlpha, 1);

    // Palette with tRNS: real alpha bytes while has-alpha stays 0.
    PngLayout palette{2, 1, 8, PNG_COLOR_TYPE_PALETTE};
    palette.palette = {{1, 2, 3}, {4, 5, 6}};
    palette.transparency = {0x20};
    ASSERT_EQ(DecodePngBytes(MakePng(palette, {{0, 1}}), &image, "a.png"), 0);
    // Index 0 takes the single tRNS entry 0x20 as its alpha. Index 1 has no entry, so it is
    // opaque.
    EXPECT_EQ(Pixel(0, 0), 0x20010203u);
    EXPECT_EQ(Pixel(1, 0), 0xFF040506u);
    EXPECT_EQ(image.hasAlpha, 0);

    // Grey of 2 bits is expanded.
    ASSERT_EQ(DecodePngBytes(MakePng({4, 1, 2, PNG_COLOR_TYPE_GRAY}, {{0x1B}}), &image, "a.png"), 0);
    // The byte 0x1B holds the 2-bit samples 0, 1, 2 and 3. Each step scales by 85, so sample 1
    // gives 0x55 and sample 3 gives 0xFF.
    EXPECT_EQ(Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel(1, 0), 0xFF555555u);
    EXPECT_EQ(Pixel(3, 0), 0xFFFFFFFFu);
}

TEST_F(LibraryDecoding, PngInterlacedEqualsPlain) {
    std::vector<ByteVec> rows;
    // Every byte depends on x, y and the channel, so any pixel put in the wrong place by an
    // interlace pass shows up. 13 x 11 leaves the Adam7 passes with partial blocks.
    for (int y = 0; y < 11; ++y) {
        ByteVec row;
        for (int x = 0; x < 13; ++x)
            for (int c = 0; c < 4; ++c) row.push_back(static_cast<uint8_t>(x * 17 + y * 5 + c * 60));
        rows.push_back(row);
    }
    PngLayout layout{13, 11, 8, PNG_COLOR_TYPE_RGB_ALPHA};
    ASSERT_EQ(DecodePngBytes(MakePng(layout, rows), &image, "a.png"), 0);
    // The plain result is copied out because the next decode writes into the same `image`.
    const ByteVec plain(image.pixels, image.pixels + 13 * 11 * 4);
    layout.interlaced = true;
    ASSERT_EQ(DecodePngBytes(MakePng(layout, rows), &image, "a.png"), 0);
    EXPECT_EQ(ByteVec(image.pixels, image.pixels + 13 * 11 * 4), plain);
    // For pixel (12, 10) the base is 12*17 + 10*5 = 254, and channel c adds 60c modulo 256. R is
    // c=0, G is c=1, B is c=2 and A is c=3.
    EXPECT_EQ(Pixel(12, 10), static_cast<uint32_t>((12 * 17 + 50 + 180) & 255) << 24 |
                                 static_cast<uint32_t>((12 * 17 + 50) & 255) << 16 |
                                 static_cast<uint32_t>((12 * 17 + 50 + 60) & 255) << 8 |
                                 static_cast<uint32_t>((12 * 17 + 50 + 120) & 255));
}

TEST_F(LibraryDecoding, PngGammaAgainstTheScreen) {
    PngLayout layout{1, 1, 8, PNG_COLOR_TYPE_RGB};
    layout.gamma = 0.45455;  // matches the screen: values stay
    ASSERT_EQ(DecodePngBytes(MakePng(layout, {{128, 128, 128}}), &image, "a.png"), 0);
    EXPECT_EQ(Pixel(0, 0) & 0xFF, 128u);
    layout.gamma = 1.0;      // linear data brightens by the power 1 / 2.2
    ASSERT_EQ(DecodePngBytes(MakePng(layout, {{128, 128, 128}}), &image, "a.png"), 0);
    // 255 x (128/255)^(1/2.2) is about 186.4, and a difference of one is allowed.
    const double expected = 255 * std::pow(128 / 255.0, 1 / 2.2);
    EXPECT_NEAR(static_cast<double>(Pixel(0, 0) & 0xFF), expected, 1.0);
}

// A colour profile of the smallest valid form (a header and no tags), padded
// to `size` bytes: libpng takes it as the file's profile.
ByteVec MinimalIccProfile(uint32_t size) {
    ByteVec profile;
    // The first field is the whole profile's size, big-endian. Resizing to 8 skips the bytes
    // before the version field.
    PutBe32(profile, size);
    profile.resize(8);
    PutBe32(profile, 0x02100000);  // version 2.1
    // The device class, colour space and connection space go at offsets 12, 16 and 20.
    for (const char* field : {"mntr", "RGB ", "XYZ "}) profile.insert(profile.end(), field, field + 4);
    profile.resize(36);
    profile.insert(profile.end(), {'a', 'c', 's', 'p'});
    // The illuminant goes at offset 68, as three s15.16 fixed-point values.
    profile.resize(68);
    for (uint32_t d50 : {0xF6D6u, 0x10000u, 0xD32Du}) PutBe32(profile, d50);
    profile.resize(size);  // no tags
    return profile;
}

// Large chunks that the file really holds still load: a colour profile that
// inflates to 2 MB, text of hundreds of kilobytes, a private chunk of a
// megabyte, and the whole picture in one data chunk that ends just before the
// last chunk. The picture is the one without them, gamma and all.
TEST_F(LibraryDecoding, PngWithLargeChunksOfItsOwnLoads) {
    constexpr uint32_t kWidth = 300, kHeight = 200;
    std::vector<ByteVec> rows;
    uint32_t noise = 12345;
    for (uint32_t y = 0; y < kHeight; ++y) {
        ByteVec row;
        // A linear congruential sequence keeps bits 16 to 23 of each step, giving fixed bytes that
        // barely compress. The same `noise` continues later for the text.
        for (uint32_t i = 0; i < kWidth * 3; ++i) row.push_back(static_cast<uint8_t>((noise = noise * 1103515245 + 12345) >> 16));
        rows.push_back(row);
    }
    PngLayout layout{kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB};
    // A gamma other than the screen's means the expected picture includes gamma correction, and
    // the large-chunk file must reproduce it.
    layout.gamma = 1 / 1.8;
    const ByteVec plain = MakePng(layout, rows);
    ASSERT_EQ(DecodePngBytes(plain, &image, "plain.png"), 0);
    const ByteVec expected(image.pixels, image.pixels + kWidth * kHeight * 4);

    std::vector<PngChunk> chunks;
    PngChunk data{"IDAT", {}};
    // All data chunks join into one and IEND is dropped. Every other chunk stays in its order.
    for (const PngChunk& chunk : PngChunksOf(plain)) {
        if (chunk.type == "IDAT")
            data.data.insert(data.data.end(), chunk.data.begin(), chunk.data.end());
        else if (chunk.type != "IEND")
            chunks.push_back(chunk);
    }
    ASSERT_EQ(chunks.size(), 2u) << "a header and the gamma";
    // iCCP holds the name "ICC", its terminator and compression method 0, then the deflated
    // profile. 2 << 20 is 2 MiB once inflated.
    PngChunk profile{"iCCP", {'I', 'C', 'C', 0, 0}};
    const ByteVec packed = Deflated(MinimalIccProfile(2 << 20));
    profile.data.insert(profile.data.end(), packed.begin(), packed.end());
    // zTXt holds the keyword "Comment", its terminator and method 0, then 300000 deflated letters.
    PngChunk text{"zTXt", {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0}};
    ByteVec words;
    for (uint32_t i = 0; i < 300000; ++i) words.push_back(static_cast<uint8_t>('a' + (noise = noise * 1103515245 + 12345) % 26));
    const ByteVec packedWords = Deflated(words);
    text.data.insert(text.data.end(), packedWords.begin(), packedWords.end());
    // The same letters go uncompressed into a tEXt chunk.
    PngChunk plainText{"tEXt", {'T', 'i', 't', 'l', 'e', 0}};
    plainText.data.insert(plainText.data.end(), words.begin(), words.end());
    // The header and gamma come first, then the large chunks and a 1 MiB private chunk of 7s. The
    // single data chunk follows, with IEND last.
    chunks.insert(chunks.end(), {profile, text, plainText, PngChunk{"prVt", ByteVec(1 << 20, 7)}, data, {"IEND", {}}});
    const ByteVec file = PngOfChunks(chunks);
    // 300 x 200 x 3 is 180000 raw bytes, and the noise does not shrink under deflate, so one data
    // chunk carries the whole picture.
    ASSERT_GT(data.data.size(), 180000u);

    ReportRecorder reports;
    ASSERT_EQ(DecodePngBytes(file, &image, "large.png"), 0);
    EXPECT_EQ(ByteVec(image.pixels, image.pixels + kWidth * kHeight * 4), expected);
    // None of the large chunks may raise a report.
    EXPECT_TRUE(reports.Codes().empty());
}

TEST_F(LibraryDecoding, PngTooWideIsRefusedBeforeAllocation) {
    // A row of 8193 RGB pixels is refused with report 100091, and no pixel buffer is left behind.
    std::vector<ByteVec> rows{ByteVec(8193 * 3, 0)};
    ReportRecorder reports;
    EXPECT_EQ(DecodePngBytes(MakePng({8193, 1, 8, PNG_COLOR_TYPE_RGB}, rows), &image, "a.png"), 1);
    EXPECT_EQ(reports.Codes(), std::vector<int>{100091});
    EXPECT_EQ(image.pixels, nullptr);
}

TEST_F(LibraryDecoding, DamagedPngFailsWithoutEndingTheProcess) {
    const ByteVec file = MakePng({3, 2, 8, PNG_COLOR_TYPE_RGB}, {ByteVec(9, 7), ByteVec(9, 8)});
    // Every third prefix, from empty up to one step short of the whole file, must return 1 rather
    // than end the process.
    for (size_t n = 0; n < file.size(); n += 3) {
        ReportRecorder reports;
        EXPECT_EQ(DecodePngBytes(ByteVec(file.begin(), file.begin() + n), &image, "a.png"), 1) << n;
        // The quit request is cleared after each cut so that one failure cannot affect the next.
        gQuitRequested = 0;
    }
    // Byte 29 is the first CRC byte: it follows 8 signature bytes and the header chunk's 4 length
    // bytes, 4 type bytes and 13 data bytes.
    ByteVec badCrc = file;
    badCrc[29] ^= 0xFF;  // inside the header chunk's CRC
    ReportRecorder reports;
    EXPECT_EQ(DecodePngBytes(badCrc, &image, "a.png"), 1);
    // A bad CRC gives exactly one report, 100200.
    EXPECT_EQ(reports.Codes(), std::vector<int>{100200});
}

TEST_F(LibraryDecoding, JpegColourAndGrey) {
    ByteVec rgb;
    // A flat 16 x 8 colour of R=200, G=100, B=30 at quality 100, so each channel may drift by at
    // most 3.
    for (int i = 0; i < 16 * 8; ++i) {
        rgb.push_back(200);
        rgb.push_back(100);
        rgb.push_back(30);
    }
    ASSERT_EQ(DecodeJpegBytes(MakeJpeg(16, 8, 3, rgb, 100), &image, "a.jpg"), 0);
    EXPECT_EQ(image.width, 16);
    EXPECT_EQ(image.height, 8);
    const uint32_t p = Pixel(5, 5);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 30, 3);            // B
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 100, 3);    // G
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 200, 3);   // R
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_EQ(image.hasAlpha, 0);

    ByteVec grey(9 * 7);
    // A grey ramp of i*3, from 0 to 186. The loop then checks that all three colour channels are
    // equal and that alpha is 255.
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i * 3);
    ASSERT_EQ(DecodeJpegBytes(MakeJpeg(9, 7, 1, grey), &image, "a.jpg"), 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint32_t q = Pixel(x, y);
            EXPECT_EQ(q & 0xFF, (q >> 8) & 0xFF);
            EXPECT_EQ(q & 0xFF, (q >> 16) & 0xFF);
            EXPECT_EQ(q >> 24, 255u);
        }
}

// The decoder's pixels are exactly the library's RGB samples in B, G, R order.
TEST_F(LibraryDecoding, JpegPixelsAreTheLibrarysSamples) {
    ByteVec rgb(37 * 21 * 3);
    // Bytes that vary from pixel to pixel, so the lossy output differs across the image and any
    // misplaced sample is caught.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>((i * 37) ^ (i >> 3));
    const ByteVec file = MakeJpeg(37, 21, 3, rgb, 80);
    ASSERT_EQ(DecodeJpegBytes(file, &image, "a.jpg"), 0);

    // libjpeg decodes the same file to RGB a second time, one scanline at a time. Each sample must
    // match the decoder's pixel exactly, with R in bits 16 to 23, G in bits 8 to 15, B in the low
    // byte and alpha 255.
    jpeg_decompress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&codec);
    jpeg_mem_src(&codec, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&codec, TRUE);
    codec.out_color_space = JCS_RGB;
    jpeg_start_decompress(&codec);
    ByteVec row(37 * 3);
    while (codec.output_scanline < 21) {
        const int y = static_cast<int>(codec.output_scanline);
        JSAMPROW p = row.data();
        jpeg_read_scanlines(&codec, &p, 1);
        for (int x = 0; x < 37; ++x)
            ASSERT_EQ(Pixel(x, y), 0xFF000000u | row[3 * x] << 16 | row[3 * x + 1] << 8 | row[3 * x + 2]) << x << "," << y;
    }
    jpeg_finish_decompress(&codec);
    jpeg_destroy_decompress(&codec);
}

// A four-component (CMYK) JPEG has no colour conversion here: its first
// component is read as grey.
TEST_F(LibraryDecoding, CmykJpegReadsAsGrey) {
    // Encodes an 8 x 8 CMYK JPEG in memory, with every component set to 200.
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&codec, &buffer, &size);
    codec.image_width = 8;
    codec.image_height = 8;
    codec.input_components = 4;
    codec.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&codec);
    jpeg_start_compress(&codec, TRUE);
    ByteVec row(8 * 4, 200);
    while (codec.next_scanline < 8) {
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&codec, &p, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    const ByteVec file(buffer, buffer + size);
    // jpeg_mem_dest allocated the output with malloc, so the bytes are copied out and the buffer
    // freed.
    std::free(buffer);
    ASSERT_EQ(DecodeJpegBytes(file, &image, "a.jpg"), 0);
    const uint32_t p = Pixel(3, 3);
    EXPECT_EQ(p >> 24, 255u);
    EXPECT_EQ(p & 0xFF, (p >> 8) & 0xFF);
    // The first component, 200, appears in every colour channel within the lossy tolerance.
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 200, 3);
}

TEST_F(LibraryDecoding, DamagedJpegNeverReadsPastTheData) {
    ByteVec rgb(24 * 24 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i * 7);
    const ByteVec file = MakeJpeg(24, 24, 3, rgb);
    // Every cut either decodes what is there (the source ends the data with an
    // end-of-image marker) or fails as a library error; the sanitizer build
    // catches any read outside the data.
    for (size_t n = 0; n < file.size(); n += 7) {
        // Every seventh prefix length must either decode or fail with -2, the library-error
        // result.
        const int result = DecodeJpegBytes(ByteVec(file.begin(), file.begin() + n), &image, "a.jpg");
        EXPECT_TRUE(result == 0 || result == -2) << n << " " << result;
    }
    ByteVec garbage = file;
    // Bytes 2 to 39 are overwritten with 0xFF, which destroys the markers after the start-of-image
    // and makes decoding fail with -2.
    for (size_t i = 2; i < 40 && i < garbage.size(); ++i) garbage[i] = 0xFF;
    EXPECT_EQ(DecodeJpegBytes(garbage, &image, "a.jpg"), -2);
    // Empty input also fails as a library error.
    EXPECT_EQ(DecodeJpegBytes(ByteVec{}, &image, "a.jpg"), -2);
}

TEST_F(LibraryDecoding, JpegTooWide) {
    ReportRecorder reports;
    // An over-wide JPEG returns -3 but gives the same report code as the over-wide PNG.
    EXPECT_EQ(DecodeJpegBytes(MakeJpeg(8193, 1, 1, ByteVec(8193, 0)), &image, "a.jpg"), -3);
    EXPECT_EQ(reports.Codes(), std::vector<int>{100091});
    EXPECT_EQ(image.pixels, nullptr);
}

}  // namespace
