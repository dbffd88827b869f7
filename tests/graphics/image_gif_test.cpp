/*
 * Exercises the GIF decoder on files built by GifBuilder, covering LZW data at several code sizes,
 * a table overflow, interlaced row order, and transparency from a control block. It also covers
 * the frame table hung on image.gifFrames, the skipping of extension blocks, the clipping of
 * frames to the screen, and damaged or random code streams. The fixture's Palette gives a distinct
 * colour for each index, and Colour adds opaque alpha, which is how a decoded pixel should read.
 * TearDown releases the frame table before the base fixture's teardown, so every test may leave a
 * table behind.
 */
#include <gtest/gtest.h>

#include <random>

#include "graphics/gif_frames.h"
#include "graphics/image_decoding.h"
#include "harness/image_files.h"
#include "tests/graphics/layer_test_support.h"

namespace {

class GifDecoding : public DecodedImageTest {
protected:
    void TearDown() override {
        FreeGifFrameTable(image.gifFrames);
        DecodedImageTest::TearDown();
    }
    static std::vector<uint32_t> Palette(int n) {
        std::vector<uint32_t> p;
        // Entry i has red i, green 255 - i and blue i ^ 0x5A, so the red byte alone keeps up to
        // 256 entries distinct. For example, i = 1 gives 0x01FE5B.
        for (int i = 0; i < n; ++i) p.push_back(0x010000u * i + 0x000100u * (255 - i) + 0x000001u * (i ^ 0x5A));
        return p;
    }
    // A decoded opaque pixel reads as alpha 0xFF above the palette colour.
    static uint32_t Colour(uint32_t rgb) { return 0xFF000000u | rgb; }
};

TEST_F(GifDecoding, LzwRoundTripsAtEveryCodeSize) {
    std::mt19937 rng(3);
    // Each code size allows 1 << codeSize palette indices: 4, 8, 32 or 256.
    for (int codeSize : {2, 3, 5, 8}) {
        SCOPED_TRACE(codeSize);
        const int colours = 1 << codeSize;
        const uint16_t w = 101, h = 67;
        ByteVec indices(w * h);
        // Runs and repeats give long strings and the code-being-defined case.
        for (size_t i = 0; i < indices.size(); ++i)
            indices[i] = static_cast<uint8_t>((rng() % 4 == 0 ? rng() : i / 37) % colours);
        // The Image arguments used across these tests are left, top, width, height, indices,
        // interlaced and code size.
        const ByteVec file = GifBuilder(w, h, Palette(colours)).Image(0, 0, w, h, indices, false, codeSize).Done();
        ASSERT_EQ(DecodeGifBytes(file, &image, "a.gif"), 0);
        ASSERT_EQ(image.width, w);
        ASSERT_EQ(image.height, h);
        const auto palette = Palette(colours);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(Pixel(x, y), Colour(palette[indices[y * w + x]])) << x << "," << y;
        // There is no control block, so there is no transparent index and no alpha.
        EXPECT_EQ(image.hasAlpha, 0);
    }
}

TEST_F(GifDecoding, LongImageFillsTheTableAndClears) {
    std::mt19937 rng(5);
    const uint16_t w = 300, h = 200;
    ByteVec indices(w * h);
    // 60000 random 8-bit indices yield far more distinct strings than a GIF code table can hold.
    for (auto& i : indices) i = static_cast<uint8_t>(rng());
    const ByteVec file = GifBuilder(w, h, Palette(256)).Image(0, 0, w, h, indices).Done();
    ASSERT_EQ(DecodeGifBytes(file, &image, "a.gif"), 0);
    const auto palette = Palette(256);
    // Every seventh row is checked, which is enough to cross the point where the table fills and
    // restarts.
    for (int y = 0; y < h; y += 7)
        for (int x = 0; x < w; ++x) ASSERT_EQ(Pixel(x, y), Colour(palette[indices[y * w + x]])) << x << "," << y;
}

TEST_F(GifDecoding, InterlacedRowOrder) {
    const uint16_t h = 11;
    // The file holds rows 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9; each row's index is its image row.
    const int order[h] = {0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9};
    ByteVec indices;
    for (int r : order)
        for (int x = 0; x < 3; ++x) indices.push_back(static_cast<uint8_t>(r));
    const ByteVec file = GifBuilder(3, h, Palette(16)).Image(0, 0, 3, h, indices, true, 4).Done();
    ASSERT_EQ(DecodeGifBytes(file, &image, "a.gif"), 0);
    const auto palette = Palette(16);
    // Row y was given index y, so any misplaced row shows a wrong colour.
    for (int y = 0; y < h; ++y) EXPECT_EQ(Pixel(1, y), Colour(palette[y])) << y;
}

TEST_F(GifDecoding, TransparencyOnlyTheFirstFrameAndTheFrameTable) {
    // A control block with transparent index 2 and delay 7 comes first. A 2 by 2 frame follows at
    // x = 1, then a full-screen frame of index 1 that the image does not show.
    const ByteVec file = GifBuilder(4, 2, Palette(4))
                           .Control(true, 2, 7)
                           .Image(1, 0, 2, 2, {0, 2, 1, 3}, false, 2)
                           .Image(0, 0, 4, 2, ByteVec(8, 1), false, 2)
                           .Done();
    ASSERT_EQ(DecodeGifBytes(file, &image, "a.gif"), 0);
    const auto palette = Palette(4);
    EXPECT_EQ(image.hasAlpha, 1);
    // Screen pixels that frame 0 does not cover stay 0.
    EXPECT_EQ(Pixel(0, 0), 0u);  // outside frame 0
    EXPECT_EQ(Pixel(1, 0), Colour(palette[0]));
    // (2, 0) holds index 2, so only its alpha must be 0.
    EXPECT_EQ(Pixel(2, 0) >> 24, 0u);  // the transparent index
    EXPECT_EQ(Pixel(3, 1), 0u);
    // Both kinds of transparent pixel, the transparent index and the uncovered screen, get
    // kTransparentPixelColour.
    FillTransparentPixelColour(&image);
    EXPECT_EQ(Pixel(2, 0), kTransparentPixelColour);
    EXPECT_EQ(Pixel(0, 0), kTransparentPixelColour);

    ASSERT_NE(image.gifFrames, nullptr);
    const GifFrameRecord* second = image.gifFrames->frames[1];
    ASSERT_NE(second, nullptr);
    // The second frame has no control block of its own, yet its header holds the delay and
    // transparent index of the one before the first frame.
    EXPECT_EQ(GifFrameHeader(*second, kGifFrameWidth), 4u);
    EXPECT_EQ(GifFrameHeader(*second, kGifFrameDelay), 7u);
    EXPECT_EQ(GifFrameHeader(*second, kGifFrameTransparentIndex), 2u);
    // Later blocks keep their head only: they are never drawn.
    EXPECT_EQ(second->bytes.size(), kGifFrameHeadSize);
    // Only two image blocks exist, so slot 2 stays empty.
    EXPECT_EQ(image.gifFrames->frames[2], nullptr);

    // A second decode into the same record reuses its table.
    GifFrameTable* table = image.gifFrames;
    // Decoding again into the same record must keep the existing table pointer, not allocate
    // another.
    ASSERT_EQ(DecodeGifBytes(file, &image, "a.gif"), 0);
    EXPECT_EQ(image.gifFrames, table);
}

TEST_F(GifDecoding, Extensions) {
    const ByteVec pixels{1, 1};
    ByteVec plainText{0x21, 0x01};
    plainText.resize(2 + 13, 0);
    plainText.insert(plainText.end(), {2, 'h', 'i', 0});
    // Its sub-block {1, 5, 0} carries the loop count, 5, as a little-endian 16-bit value after the
    // 1.
    ByteVec looping{0x21, 0xFF, 11, 'L', 'O', 'O', 'P', 'I', 'N', 'G', '1', '.', '0', '0', 3, 1, 5, 0, 0};
    // Extensions the decoder has no use for are skipped whatever their sub-blocks:
    // comments and plain text of several sub-blocks, an XMP packet, a buffering block.
    ByteVec xmp{0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P'};
    for (int i = 0; i < 3; ++i) xmp.insert(xmp.end(), {4, '<', 'x', '/', '>'});
    xmp.push_back(0);
    const ByteVec buffering{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 5, 2, 0, 0, 1, 0, 0};
    // The accepted cases are a one-sub-block comment, a two-sub-block comment, an empty comment,
    // and then the three blocks built above.
    const std::vector<ByteVec> accepted = {
        {0x21, 0xFE, 3, 'a', 'b', 'c', 0},
        {0x21, 0xFE, 1, 'a', 2, 'b', 'c', 0},
        {0x21, 0xFE, 0},
        plainText,
        xmp,
        buffering,
    };
    for (const ByteVec& extension : accepted) {
        SCOPED_TRACE(::testing::PrintToString(extension));
        const ByteVec file =
            GifBuilder(2, 1, Palette(4)).Raw(extension).Raw(looping).Image(0, 0, 2, 1, pixels, false, 2).Done();
        ReportRecorder reports;
        ASSERT_EQ(DecodeGifBytes(file, &image, "a.gif"), 0);
        EXPECT_EQ(Pixel(1, 0), Colour(Palette(4)[1]));
        // The loop count from the block after each skipped extension must still reach frame 0's
        // header.
        EXPECT_EQ(GifFrameHeader(*image.gifFrames->frames[0], kGifFrameLoopCount), 5u);
    }

    // An unknown label fails the load.
    const ByteVec unknown = GifBuilder(2, 1, Palette(4)).Raw({0x21, 0x77, 0}).Image(0, 0, 2, 1, pixels, false, 2).Done();
    // An extension with label 0x77 fails the decode, unlike the labels above.
    EXPECT_EQ(DecodeGifBytes(unknown, &image, "a.gif"), -1);
}

TEST_F(GifDecoding, HostileFiles) {
    const ByteVec pixels{1, 2, 3, 0};
    struct Case {
        const char* what;
        ByteVec file;
        int result;
        std::vector<int> codes;
    };
    std::vector<Case> cases;
    // Only the oversized screen produces a numbered report; the other refusals return -1 with no
    // report.
    cases.push_back({"screen too wide", GifBuilder(8193, 1, Palette(4)).Done(), -1, {100091}});
    ByteVec codeSize = GifBuilder(2, 2, Palette(4)).Image(0, 0, 2, 2, pixels, false, 2).Done();
    // 6 bytes of signature, 7 of screen descriptor, 12 of a 4-colour palette and 10 of image
    // descriptor put this at the code size byte.
    codeSize[6 + 7 + 12 + 10] = 12;  // the minimum code size byte
    cases.push_back({"code size 12", codeSize, -1, {}});
    ByteVec zeroCodeSize = codeSize;
    zeroCodeSize[6 + 7 + 12 + 10] = 0;
    cases.push_back({"code size 0", zeroCodeSize, -1, {}});
    ByteVec hugeFrame = GifBuilder(2, 2, Palette(4)).Image(0, 0, 2, 2, pixels, false, 2).Done();
    // Within the image descriptor, the width lies at +5 and the height at +7.
    SetLe(hugeFrame, 6 + 7 + 12 + 5, 65535, 2);
    SetLe(hugeFrame, 6 + 7 + 12 + 7, 65535, 2);
    cases.push_back({"frame of 65535 x 65535", hugeFrame, -1, {}});
    // The builder's bytes are taken before Done, so the file ends after the screen header and
    // palette.
    cases.push_back({"no trailer", ByteVec(GifBuilder(2, 2, Palette(4)).bytes), -1, {}});
    // A frame far outside the screen is clipped away.
    cases.push_back({"frame outside", GifBuilder(2, 2, Palette(4)).Image(60000, 60000, 2, 2, pixels, false, 2).Done(), 0, {}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReportRecorder reports;
        EXPECT_EQ(DecodeGifBytes(c.file, &image, "a.gif"), c.result);
        // The codes must match exactly, so an empty list means no report was made at all.
        EXPECT_EQ(reports.Codes(), c.codes);
        // Cleared after each case so that the next one starts without a quit request.
        gQuitRequested = 0;
    }
}

TEST_F(GifDecoding, FirstFrameReachingPastTheScreenIsClipped) {
    std::mt19937 rng(7);
    // A 6 by 13 frame at (2, 1) on a 5 by 9 screen covers columns 2 to 4 and rows 1 to 8;
    // everything beyond is clipped.
    const uint16_t w = 6, h = 13, left = 2, top = 1, screenW = 5, screenH = 9;
    ByteVec rows(w * h);  // image rows top-down
    for (auto& i : rows) i = static_cast<uint8_t>(1 + rng() % 15);
    const auto palette = Palette(16);
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced);
        ByteVec fileOrder;
        for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass) {
            // These are the GIF interlace pass starts and steps, used to store the rows in file
            // order.
            static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int y = interlaced ? kStart[pass] : 0; y < h; y += interlaced ? kStep[pass] : 1)
                fileOrder.insert(fileOrder.end(), rows.begin() + y * w, rows.begin() + (y + 1) * w);
        }
        // A second block follows the first, so the reader must land on it.
        const ByteVec file = GifBuilder(screenW, screenH, palette)
                               .Image(left, top, w, h, fileOrder, interlaced, 4)
                               .Image(0, 0, 1, 1, {0}, false, 4)
                               .Done();
        ASSERT_EQ(DecodeGifBytes(file, &image, "a.gif"), 0);
        for (int y = 0; y < screenH; ++y)
            for (int x = 0; x < screenW; ++x) {
                // The frame overhangs only the right and bottom edges, so any pixel at or past its
                // corner is covered.
                const bool covered = x >= left && y >= top;
                const uint32_t expected = covered ? Colour(palette[rows[(y - top) * w + x - left]]) : 0u;
                ASSERT_EQ(Pixel(x, y), expected) << x << "," << y;
            }
        // The clipped frame's data must be consumed in full, so that the second block is found.
        EXPECT_NE(image.gifFrames->frames[1], nullptr);
    }
}

TEST_F(GifDecoding, PixelsPastTheEndOfTheDataTakeIndexZero) {
    const auto palette = Palette(4);
    ByteVec indices(8 * 8, 3);
    const ByteVec whole = GifBuilder(8, 8, palette).Image(0, 0, 8, 8, indices, false, 2).Done();
    // Keep the first data sub-block's first 3 bytes only, then end the data.
    const size_t data = 6 + 7 + 4 * 3 + 10 + 1;
    ByteVec cut(whole.begin(), whole.begin() + data);
    // A 3-byte sub-block, a terminator and the trailer 0x3B replace the rest of the data.
    cut.insert(cut.end(), {3, whole[data + 1], whole[data + 2], whole[data + 3], 0, 0x3B});
    ASSERT_EQ(DecodeGifBytes(cut, &image, "a.gif"), 0);
    EXPECT_EQ(Pixel(0, 0), Colour(palette[3]));
    // Pixels that the short data never reaches take index 0 rather than failing the decode.
    EXPECT_EQ(Pixel(7, 7), Colour(palette[0]));
}

// The frame table holds 8192 image blocks; a file with more still shows frame 0.
TEST_F(GifDecoding, MoreBlocksThanTheFrameTableHolds) {
    GifBuilder gif(1, 1, Palette(4));
    gif.Image(0, 0, 1, 1, {3}, false, 2);
    // Copies one image block, meaning everything after header and palette; Done was not called, so
    // no trailer is included.
    const ByteVec block(gif.bytes.begin() + 6 + 7 + 12, gif.bytes.end());
    // Appends kGifFrameTableSize + 4 copies, for kGifFrameTableSize + 5 blocks in all.
    for (int i = 1; i < kGifFrameTableSize + 5; ++i) gif.Raw(block);
    ASSERT_EQ(DecodeGifBytes(gif.Done(), &image, "a.gif"), 0);
    // The table's last slot is filled, and the blocks beyond it do not fail the decode.
    EXPECT_NE(image.gifFrames->frames[kGifFrameTableSize - 1], nullptr);
    EXPECT_EQ(Pixel(0, 0), Colour(Palette(4)[3]));
}

TEST_F(GifDecoding, GarbageCodesAndEveryTruncationStayInsideTheData) {
    std::mt19937 rng(11);
    ByteVec indices(40 * 30);
    for (auto& i : indices) i = static_cast<uint8_t>(rng() % 16);
    const ByteVec file = GifBuilder(40, 30, Palette(16)).Image(0, 0, 40, 30, indices, true, 4).Done();
    // Every fifth prefix is decoded. Only the return of each call matters here, not its result.
    for (size_t n = 0; n < file.size(); n += 5) {
        ReportRecorder reports;
        DecodeGifBytes(ByteVec(file.begin(), file.begin() + n), &image, "a.gif");
    }
    // Random code streams: undefined codes, codes past the table, early ends.
    const size_t header = 6 + 7 + 16 * 3 + 11;
    for (int round = 0; round < 200; ++round) {
        ByteVec hostile(file.begin(), file.begin() + header);
        // 1 to 600 random bytes are wrapped in sub-blocks and followed by the trailer. Every such
        // stream must still decode with result 0.
        ByteVec data(1 + rng() % 600);
        for (auto& b : data) b = static_cast<uint8_t>(rng());
        const ByteVec blocks = SubBlocks(data);
        hostile.insert(hostile.end(), blocks.begin(), blocks.end());
        hostile.push_back(0x3B);
        ReportRecorder reports;
        EXPECT_EQ(DecodeGifBytes(hostile, &image, "a.gif"), 0);
    }
}

}  // namespace
