// The layer picture writers: the BMP byte layout, PNG and JPEG files that
// decode back to the layer, and failures that leave no file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/image_decoding.h"
#include "graphics/image_export.h"
#include "harness/image_files.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/support/game_folder.h"

namespace {

namespace fs = std::filesystem;

// A layer record of its own with a pattern of distinct pixels.
struct TestLayer {
    LayerImage image;
    // Fills every channel from x and y so that neighbouring pixels differ. The uint8_t casts wrap
    // values above 255; for example, the alpha x * 40 + y * 10 wraps for wide layers.
    TestLayer(int w, int h, uint8_t hasAlpha = 0) {
        image.width = w;
        image.height = h;
        image.hasAlpha = hasAlpha;
        image.pixels = AllocPixelBuffer(nullptr, w, h, "test");
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = image.pixels + (y * w + x) * 4;
                p[0] = static_cast<uint8_t>(10 + x * 20 + y);
                p[1] = static_cast<uint8_t>(100 + y * 30);
                p[2] = static_cast<uint8_t>(200 - x * 7 - y * 3);
                p[3] = static_cast<uint8_t>(x * 40 + y * 10);
            }
    }
    // The buffer from AllocPixelBuffer is returned with FreePixelBuffer.
    ~TestLayer() { FreePixelBuffer(image.pixels); }
    // Pixels are 4 bytes each, and rows are packed with no padding, so a row is width * 4 bytes.
    const uint8_t* Pixel(int x, int y) const { return image.pixels + (y * image.width + x) * 4; }
};

ByteVec ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVec(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads an n-byte little-endian value, as the BMP header stores its fields.
uint32_t Le(const ByteVec& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t{b[at + i]} << (8 * i);
    return v;
}

// Reads a big-endian 32-bit value, as PNG stores its fields.
uint32_t Be32(const ByteVec& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

TEST(ImageExport, BmpHeaderAndPaddedRowsBottomUp) {
    GameFolder game("bmp_export");
    struct Case { int width, height; size_t stride; };
    // The stride is 3 * width rounded up to a multiple of 4: width 1 gives 3, rounded to 4; width
    // 4 gives exactly 12; width 5 gives 15, rounded to 16.
    for (const Case c : {Case{1, 1, 4}, Case{4, 2, 12}, Case{5, 3, 16}}) {
        TestLayer layer(c.width, c.height);
        ASSERT_EQ(SaveLayerAsBmp(&layer.image, "out.bmp"), 0);
        const ByteVec file = ReadAll(game.dir / "out.bmp");
        SCOPED_TRACE(c.width);
        ASSERT_EQ(file.size(), 54 + c.stride * c.height);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // Each entry is {offset, size in bytes, expected value}. They cover the file size, the
        // reserved field, the pixel offset 54, the info size 40, the width, the height, 1 plane
        // and 24 bits, and zero for compression and every later field.
        const uint32_t expected[][3] = {{2, 4, uint32_t(file.size())}, {6, 4, 0}, {10, 4, 54}, {14, 4, 40},
                                        {18, 4, uint32_t(c.width)}, {22, 4, uint32_t(c.height)}, {26, 2, 1},
                                        {28, 2, 24}, {30, 4, 0}, {34, 4, 0}, {38, 4, 0}, {42, 4, 0},
                                        {46, 4, 0}, {50, 4, 0}};
        for (const auto& field : expected) EXPECT_EQ(Le(file, field[0], int(field[1])), field[2]) << field[0];
        for (int r = 0; r < c.height; ++r) {
            const int y = c.height - 1 - r;  // the first stored row is the bottom one
            const uint8_t* row = file.data() + 54 + r * c.stride;
            for (int x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k) ASSERT_EQ(row[3 * x + k], layer.Pixel(x, y)[k]) << x << "," << y;
            // The padding bytes after 3 * width up to the stride must be zero.
            for (size_t pad = 3 * c.width; pad < c.stride; ++pad) EXPECT_EQ(row[pad], 0);
        }
    }
}

TEST(ImageExport, PngIsRgbaWithGammaAndDecodesToTheLayer) {
    GameFolder game("png_export");
    for (uint8_t hasAlpha : {uint8_t{1}, uint8_t{0}}) {
        SCOPED_TRACE(int(hasAlpha));
        TestLayer layer(7, 5, hasAlpha);
        const ByteVec before(layer.image.pixels, layer.image.pixels + 7 * 5 * 4);
        ASSERT_EQ(SaveLayerAsPng(&layer.image, "out.png", 9), 0);
        const ByteVec file = ReadAll(game.dir / "out.png");
        // 33 bytes are the 8-byte signature plus the whole IHDR chunk: length, type, 13 data bytes
        // and CRC.
        ASSERT_GT(file.size(), 33u);
        // The IHDR data starts at offset 16: width, then height at 20, bit depth at 24, colour
        // type at 25 and interlace method at 28.
        EXPECT_EQ(Be32(file, 16), 7u);
        EXPECT_EQ(Be32(file, 20), 5u);
        EXPECT_EQ(file[24], 8);  // bit depth
        EXPECT_EQ(file[25], 6);  // RGB with alpha
        EXPECT_EQ(file[28], 0);  // not interlaced
        const std::string text(file.begin(), file.end());
        const size_t gama = text.find("gAMA");
        ASSERT_NE(gama, std::string::npos);
        // The gAMA value follows its 4-byte type tag. PNG stores gamma times 100000, so 45455
        // means 1/2.2.
        EXPECT_EQ(Be32(file, gama + 4), 45455u);
        // Searches the whole file as text, so these chunk names must not appear anywhere in it.
        for (const char* absent : {"tEXt", "pHYs", "sRGB", "tIME"}) EXPECT_EQ(text.find(absent), std::string::npos);

        LayerImage decoded;
        ASSERT_EQ(DecodePngBytes(file, &decoded, "out.png"), 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) {
                const uint8_t* got = decoded.pixels + (y * 7 + x) * 4;
                for (int k = 0; k < 3; ++k) ASSERT_EQ(got[k], layer.Pixel(x, y)[k]);
                // With hasAlpha set, the layer's alpha is written; without it, every decoded alpha
                // is 255.
                ASSERT_EQ(got[3], hasAlpha ? layer.Pixel(x, y)[3] : 255);
            }
        FreePixelBuffer(decoded.pixels);
        // The layer itself keeps its alpha bytes (other layers may share them).
        EXPECT_EQ(ByteVec(layer.image.pixels, layer.image.pixels + 7 * 5 * 4), before);
    }
}

TEST(ImageExport, JpegDecodesCloseToTheLayerAndIgnoresAlpha) {
    GameFolder game("jpeg_export");
    TestLayer layer(16, 8, 1);
    // Smooth colours: the file keeps them within the format's rounding.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            uint8_t* p = layer.image.pixels + (y * 16 + x) * 4;
            p[0] = static_cast<uint8_t>(100 + 2 * x);
            p[1] = static_cast<uint8_t>(120 + 2 * y);
            p[2] = static_cast<uint8_t>(140 + x + y);
        }
    // Quality 100 keeps the rounding error small enough for the bound checked below.
    ASSERT_EQ(SaveLayerAsJpeg(&layer.image, "out.jpg", 100), 0);
    const ByteVec file = ReadAll(game.dir / "out.jpg");
    LayerImage decoded;
    ASSERT_EQ(DecodeJpegBytes(file, &decoded, "out.jpg"), 0);
    ASSERT_EQ(decoded.width, 16);
    ASSERT_EQ(decoded.height, 8);
    int worst = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* got = decoded.pixels + (y * 16 + x) * 4;
            for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(got[k] - layer.Pixel(x, y)[k]));
            // JPEG has no alpha channel, so every decoded pixel is opaque.
            EXPECT_EQ(got[3], 255);
        }
    // The largest error on any channel of any pixel must stay at 12 or below.
    EXPECT_LE(worst, 12);
    FreePixelBuffer(decoded.pixels);

    // The alpha bytes do not reach the file.
    TestLayer other(16, 8, 1);
    std::memcpy(other.image.pixels, layer.image.pixels, 16 * 8 * 4);
    // After the copy, the colours match but every alpha byte is 0. Identical file bytes then show
    // that alpha has no effect on the output.
    for (int i = 0; i < 16 * 8; ++i) other.image.pixels[4 * i + 3] = 0;
    ASSERT_EQ(SaveLayerAsJpeg(&other.image, "other.jpg", 100), 0);
    EXPECT_EQ(ReadAll(game.dir / "other.jpg"), file);
}

TEST(ImageExport, UncreatableFileShowsTheBoxAndLeavesNothing) {
    GameFolder game("export_fail");
    TestLayer layer(3, 3);
    // "plain" is an ordinary file, so no path through it can be created.
    game.Write("plain", std::string("not a folder"));
    struct Case { const char* path; int format; };
    for (const Case c : {Case{"missing\\out.bmp", 1}, Case{"missing\\out.png", 2}, Case{"plain\\out.jpg", 3}}) {
        SCOPED_TRACE(c.path);
        ReportRecorder recorder;
        // The format number picks the writer for each case.
        const int result = c.format == 1   ? SaveLayerAsBmp(&layer.image, c.path)
                           : c.format == 2 ? SaveLayerAsPng(&layer.image, c.path, 5)
                                           : SaveLayerAsJpeg(&layer.image, c.path, 90);
        EXPECT_EQ(result, -1);
        // The failure must show one message box with the file-creation text and record no numbered
        // report.
        EXPECT_EQ(ReportRecorder::Boxes(), std::vector<std::string>{kFileCreateErrorText});
        EXPECT_TRUE(recorder.Codes().empty());
    }
    // The writer must not create the missing folder.
    EXPECT_FALSE(fs::exists(game.dir / "missing"));
    // The file standing in the way keeps its content.
    EXPECT_EQ(ReadAll(game.dir / "plain"), Bytes("not a folder"));
}

TEST(ImageExport, ReplacesAnOldFileWholeWithoutLeftovers) {
    GameFolder game("export_replace");
    // 100000 bytes of 0xAB, far longer than the PNG written over them.
    game.Write("shot.png", ByteVec(100000, 0xAB));
    TestLayer layer(4, 4, 1);
    // Compression level 0 is accepted by the writer.
    ASSERT_EQ(SaveLayerAsPng(&layer.image, "shot.png", 0), 0);
    LayerImage decoded;
    EXPECT_EQ(DecodePngBytes(ReadAll(game.dir / "shot.png"), &decoded, "shot.png"), 0);
    FreePixelBuffer(decoded.pixels);
    int entries = 0;
    // Counts every entry in the game folder; only shot.png may be there.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(game.dir)) ++entries;
    EXPECT_EQ(entries, 1);  // no temporary file left beside it
}

TEST(ImageExport, PngTellsOfAQuitRequestAfterWriting) {
    GameFolder game("export_quit");
    TestLayer layer(2, 2);
    gQuitRequested = 1;
    // With a quit request set, the PNG writer returns 1 instead of 0, and the file is still
    // written.
    EXPECT_EQ(SaveLayerAsPng(&layer.image, "q.png", 5), 1);
    gQuitRequested = 0;
    EXPECT_TRUE(fs::exists(game.dir / "q.png"));
}

}  // namespace
