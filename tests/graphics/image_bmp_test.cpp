/*
 * Exercises the BMP decoder on files built in memory by MakeBmp. Each test passes the bytes to
 * DecodeBmpBytes with the fixture's image record, then checks the result code, the size, the alpha
 * flag and the pixels read through Pixel. In the expected values the file's colour bytes appear in
 * the low three bytes in stored order, with alpha in the top byte. Refused files must return -1,
 * leave exactly one numbered report in a ReportRecorder and allocate nothing.
 */
#include <gtest/gtest.h>

#include "graphics/image_decoding.h"
#include "harness/image_files.h"
#include "tests/graphics/layer_test_support.h"

namespace {

// Adds nothing of its own; the image record and Pixel come from DecodedImageTest.
class BmpDecoding : public DecodedImageTest {};

TEST_F(BmpDecoding, TwentyFourBitsRowsArePaddedAndFlipped) {
    // Width 3: 9 pixel bytes and 3 fill bytes a row; the file's first row is the bottom one.
    const ByteVec file = MakeBmp(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}});
    // A 54-byte header plus two rows: 3 pixels of 3 bytes is 9, padded to the next multiple of 4,
    // so 12 bytes a row and 24 in all.
    ASSERT_EQ(file.size(), 54u + 24);
    ASSERT_EQ(DecodeBmpBytes(file, &image, "a.bmp"), 0);
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_EQ(image.hasAlpha, 0);
    // Image row 1 is the bottom row, so it comes from the file's first stored row: bytes 1, 2, 3
    // read as 0x030201 under an alpha of 0xFF.
    EXPECT_EQ(Pixel(0, 1), 0xFF030201u);
    EXPECT_EQ(Pixel(2, 1), 0xFF090807u);
    // Row 0 is the top row, taken from the second stored row: bytes 10, 11, 12 give 0x0C0B0A.
    EXPECT_EQ(Pixel(0, 0), 0xFF0C0B0Au);
}

TEST_F(BmpDecoding, PalettedImagesAreOpaque) {
    // The reserved byte of each palette entry is 0 and still gives alpha 255.
    const ByteVec eight = MakeBmp(2, 1, 8, {{1, 0}}, {0x00112233, 0x00445566});
    ASSERT_EQ(DecodeBmpBytes(eight, &image, "a.bmp"), 0);
    // Pixel 0 has index 1, giving entry 0x00445566 with its zero reserved byte replaced by alpha
    // 0xFF.
    EXPECT_EQ(Pixel(0, 0), 0xFF445566u);
    EXPECT_EQ(Pixel(1, 0), 0xFF112233u);

    // 1 bit, width 10: most significant bit first, the last byte gives 2 pixels.
    const ByteVec one = MakeBmp(10, 1, 1, {{0xA0, 0x40}}, {0x000000, 0xFFFFFF});
    ASSERT_EQ(DecodeBmpBytes(one, &image, "a.bmp"), 0);
    // 0xA0 is 10100000 and gives pixels 0 to 7. Of 0x40 (01000000), only the top two bits are
    // used, giving pixels 8 and 9 as 0 and 1.
    const uint32_t expected1[10] = {1, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    for (int x = 0; x < 10; ++x) EXPECT_EQ(Pixel(x, 0), expected1[x] ? 0xFFFFFFFFu : 0xFF000000u) << x;

    // 4 bits, odd width: the last pixel from the high nibble.
    const ByteVec four = MakeBmp(3, 1, 4, {{0x12, 0x30}}, {0, 0x10, 0x20, 0x30});
    ASSERT_EQ(DecodeBmpBytes(four, &image, "a.bmp"), 0);
    // 0x12 gives index 1 and then index 2. From 0x30 only the high nibble, 3, is used.
    EXPECT_EQ(Pixel(0, 0), 0xFF000010u);
    EXPECT_EQ(Pixel(1, 0), 0xFF000020u);
    EXPECT_EQ(Pixel(2, 0), 0xFF000030u);
}

// The same file with a longer information header (colour masks, colour space,
// rendering intent: here filled with a pattern), the palette and rows after it.
ByteVec WithLongerHeader(const ByteVec& bmp, uint32_t headerSize) {
    // Keeps the 14-byte file header and the 40-byte info header, then inserts headerSize - 40
    // filler bytes before the palette and rows. For headerSize 124 that is 84 bytes.
    ByteVec out(bmp.begin(), bmp.begin() + 54);
    out.insert(out.end(), headerSize - 40, 0xEE);
    out.insert(out.end(), bmp.begin() + 54, bmp.end());
    // The file size field at offset 2 must grow with the inserted bytes.
    SetLe(out, 2, static_cast<uint32_t>(out.size()), 4);
    // The pixel-data offset at 10 moves by the same count. Only the low two bytes of the old
    // offset are read, which covers these small files.
    SetLe(out, 10, static_cast<uint32_t>(bmp[10] | bmp[11] << 8) + headerSize - 40, 4);
    // The info header size at 14 is what tells the decoder where the palette starts.
    SetLe(out, 14, headerSize, 4);
    return out;
}

TEST_F(BmpDecoding, PaletteFollowsTheHeaderOfTheSizeTheFileGives) {
    const ByteVec eight = MakeBmp(3, 2, 8, {{0, 1, 2}, {2, 1, 0}}, {0x00112233, 0x00445566, 0x00778899});
    const ByteVec four = MakeBmp(3, 1, 4, {{0x12, 0x30}}, {0, 0x10, 0x20, 0x30});
    for (const ByteVec& file : {eight, four}) {
        ASSERT_EQ(DecodeBmpBytes(file, &image, "a.bmp"), 0);
        // The pixels are copied now because each later decode overwrites the image record.
        const std::vector<uint32_t> expected(reinterpret_cast<const uint32_t*>(image.pixels),
                                             reinterpret_cast<const uint32_t*>(image.pixels) + image.width * image.height);
        for (uint32_t headerSize : {52u, 56u, 108u, 124u}) {
            SCOPED_TRACE(headerSize);
            ASSERT_EQ(DecodeBmpBytes(WithLongerHeader(file, headerSize), &image, "a.bmp"), 0);
            for (int i = 0; i < image.width * image.height; ++i)
                EXPECT_EQ(reinterpret_cast<const uint32_t*>(image.pixels)[i], expected[i]) << i;
        }
    }
    // After the loops, the record holds the four-bit file with a 124-byte header. Pixel 0 has
    // index 1, which is 0x10.
    EXPECT_EQ(Pixel(0, 0), 0xFF000010u);

    // The palette of a long header must still lie inside the file.
    ReportRecorder reports;
    ByteVec cut = WithLongerHeader(eight, 124);
    // A huge header size puts the palette far beyond the end of the file.
    SetLe(cut, 14, 0x7FFFFFF0u, 4);
    EXPECT_EQ(DecodeBmpBytes(cut, &image, "a.bmp"), -1);
    EXPECT_EQ(reports.Codes(), std::vector<int>{100070});
    // Cleared so that later tests start with no quit request.
    gQuitRequested = 0;
}

TEST_F(BmpDecoding, ThirtyTwoBitsKeepAlpha) {
    const ByteVec file = MakeBmp(1, 1, 32, {{1, 2, 3, 0x40}});
    ASSERT_EQ(DecodeBmpBytes(file, &image, "a.bmp"), 0);
    // The fourth stored byte, 0x40, is kept as alpha rather than forced to 0xFF, and the image is
    // flagged as having alpha.
    EXPECT_EQ(Pixel(0, 0), 0x40030201u);
    EXPECT_EQ(image.hasAlpha, 1);
}

// Each case changes a valid file in one way that should trip one check; the expected report code
// identifies which check.
TEST_F(BmpDecoding, RefusedFiles) {
    struct Case {
        const char* what;
        ByteVec file;
        int code;
    };
    std::vector<Case> cases;
    ByteVec notBmp = MakeBmp(1, 1, 24, {{1, 2, 3}});
    notBmp[0] = 'X';
    cases.push_back({"signature", notBmp, 100070});
    ByteVec lowOffset = MakeBmp(1, 1, 24, {{1, 2, 3}});
    // An offset of 10 points inside the headers themselves.
    SetLe(lowOffset, 10, 10, 4);
    cases.push_back({"pixel-data offset", lowOffset, 100080});
    // The last MakeBmp argument is the compression value; both 1 and 2 are refused with 100090.
    cases.push_back({"8-bit RLE", MakeBmp(1, 1, 8, {{0}}, {0}, 1), 100090});
    cases.push_back({"4-bit RLE", MakeBmp(1, 1, 4, {{0}}, {0}, 2), 100090});
    // A negative height, meaning rows stored top-down, has its own code.
    cases.push_back({"top-down", MakeBmp(1, -1, 24, {{1, 2, 3}}), 100092});
    // 8193 is one past the largest side accepted, and it is checked before any row data is needed.
    cases.push_back({"too wide", MakeBmp(8193, 1, 24, {}), 100091});
    cases.push_back({"too tall", MakeBmp(1, 8193, 24, {}), 100091});
    // A negative width is not treated like a negative height; it gets the general code.
    cases.push_back({"negative width", MakeBmp(-4, 1, 24, {{1, 2, 3}}), 100070});
    // 4 by 100 needs 100 rows of 12 bytes, but only one short row is present.
    cases.push_back({"rows past the end", MakeBmp(4, 100, 24, {{1, 2, 3}}), 100070});
    ByteVec palettePastEnd = MakeBmp(1, 1, 8, {{0}});
    // Offset 46 is the colour count field of the 40-byte info header; 200 entries of 4 bytes run
    // past the end.
    SetLe(palettePastEnd, 46, 200, 4);
    cases.push_back({"palette past the end", palettePastEnd, 100070});
    ByteVec offsetPastEnd = MakeBmp(1, 1, 24, {{1, 2, 3}});
    // An offset near 4 GiB must be refused, not wrapped around into the file.
    SetLe(offsetPastEnd, 10, 0xFFFFFFF0u, 4);
    cases.push_back({"pixel data past the end", offsetPastEnd, 100070});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRecorder reports;
        EXPECT_EQ(DecodeBmpBytes(c.file, &image, "a.bmp"), -1);
        EXPECT_EQ(reports.Codes(), std::vector<int>{c.code});
        EXPECT_EQ(image.pixels, nullptr);  // nothing allocated for a refused file
    }
}

// Every prefix shorter than the whole file, including the empty one, must be refused.
TEST_F(BmpDecoding, EveryTruncationFailsCleanly) {
    const ByteVec file = MakeBmp(5, 3, 8, {{1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}}, {1, 2, 3, 4, 5, 6});
    for (size_t n = 0; n < file.size(); ++n) {
        ReportRecorder reports;
        const ByteVec cut(file.begin(), file.begin() + n);
        EXPECT_EQ(DecodeBmpBytes(cut, &image, "a.bmp"), -1) << n;
    }
}

// 16 bits per pixel still decodes with result 0, but every pixel is left as 0, which is fully
// transparent.
TEST_F(BmpDecoding, OtherBitCountsGiveATransparentImage) {
    const ByteVec file = MakeBmp(2, 1, 16, {{1, 2, 3, 4}});
    ASSERT_EQ(DecodeBmpBytes(file, &image, "a.bmp"), 0);
    EXPECT_EQ(Pixel(0, 0), 0u);
    EXPECT_EQ(Pixel(1, 0), 0u);
}

}  // namespace
