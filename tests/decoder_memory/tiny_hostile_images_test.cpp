// Tiny files that declare huge pictures: a decoder must refuse or bound them
// before it asks for memory, so no file makes it use more than 64 MB beyond the
// picture it produces.
#include <gtest/gtest.h>

#include <jpeglib.h>

#include "graphics/gif_frames.h"
#include "graphics/image_decoding.h"
#include "tests/decoder_memory/allocation_meter.h"
#include "tests/graphics/image_test_support.h"
#include "tests/graphics/layer_test_support.h"

namespace {

constexpr int64_t kAllowedBeyondPicture = int64_t{64} << 20;

// A progressive greyscale JPEG of a flat 8x8 picture whose frame header then
// claims width x height: a hundred-odd bytes.
ByteVec MakeProgressiveJpegClaiming(uint16_t width, uint16_t height) {
    jpeg_compress_struct codec{};
    jpeg_error_mgr errors{};
    codec.err = jpeg_std_error(&errors);
    jpeg_create_compress(&codec);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&codec, &buffer, &size);
    codec.image_width = 8;
    codec.image_height = 8;
    codec.input_components = 1;
    codec.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&codec);
    jpeg_simple_progression(&codec);
    codec.optimize_coding = TRUE;
    jpeg_start_compress(&codec, TRUE);
    const ByteVec row(8, 128);
    while (codec.next_scanline < 8) {
        JSAMPROW r = const_cast<JSAMPROW>(row.data());
        jpeg_write_scanlines(&codec, &r, 1);
    }
    jpeg_finish_compress(&codec);
    jpeg_destroy_compress(&codec);
    ByteVec file(buffer, buffer + size);
    std::free(buffer);
    for (size_t i = 0; i + 9 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC2) {  // progressive frame header
            file[i + 5] = static_cast<uint8_t>(height >> 8);
            file[i + 6] = static_cast<uint8_t>(height);
            file[i + 7] = static_cast<uint8_t>(width >> 8);
            file[i + 8] = static_cast<uint8_t>(width);
            return file;
        }
    }
    ADD_FAILURE() << "no progressive frame header";
    return file;
}

// A GIF whose logical screen is screenWidth x screenHeight, without colour
// tables, followed by `frames` image blocks of frameWidth x frameHeight that
// hold no pixel data at all (13 bytes each).
ByteVec MakeGifOfEmptyFrames(uint16_t screenWidth, uint16_t screenHeight, int frames, uint16_t frameWidth,
                             uint16_t frameHeight, bool interlaced) {
    ByteVec file{'G', 'I', 'F', '8', '9', 'a'};
    PutLe(file, screenWidth, 2);
    PutLe(file, screenHeight, 2);
    file.insert(file.end(), {0, 0, 0});
    for (int i = 0; i < frames; ++i) {
        file.push_back(0x2C);
        PutLe(file, 0, 4);
        PutLe(file, frameWidth, 2);
        PutLe(file, frameHeight, 2);
        file.push_back(interlaced ? 0x40 : 0);
        file.insert(file.end(), {2, 0});  // minimum code size, no data sub-blocks
    }
    file.push_back(0x3B);
    return file;
}

class TinyHostileImages : public ::testing::Test {
protected:
    void TearDown() override {
        FreePixelBuffer(image.pixels);
        FreeGifFrameTable(image.gifFrames);
        gQuitRequested = 0;
        ClearRecordedDialogs();
    }
    LayerImage image;
};

TEST_F(TinyHostileImages, ProgressiveJpegOfAHugeDeclaredSizeIsRefusedBeforeTheLibraryAllocates) {
    for (uint16_t side : {uint16_t{16384}, uint16_t{65500}}) {
        SCOPED_TRACE(side);
        const ByteVec file = MakeProgressiveJpegClaiming(side, side);
        EXPECT_LT(file.size(), 400u);
        ReportRecorder reports;
        StartAllocationMeter();
        EXPECT_EQ(DecodeJpegBytes(file, &image, "huge.jpg"), -3);
        EXPECT_LT(PeakAllocatedBytes(), kAllowedBeyondPicture);
        EXPECT_EQ(reports.Codes(), std::vector<int>{100091});
        EXPECT_EQ(image.pixels, nullptr);
        gQuitRequested = 0;
    }
    // The same file at a size within the limit still decodes.
    ReportRecorder reports;
    ASSERT_EQ(DecodeJpegBytes(MakeProgressiveJpegClaiming(8, 8), &image, "small.jpg"), 0);
    EXPECT_EQ(image.width, 8);
    EXPECT_TRUE(reports.Codes().empty());
}

TEST_F(TinyHostileImages, GifBlocksBiggerThanTheScreenCostNoMoreThanThePicture) {
    struct Case {
        const char* what;
        uint16_t screenWidth, screenHeight;
        int frames;
        uint16_t frameSide;
        bool interlaced;
    };
    const Case cases[] = {
        {"1x1 screen, eight 8192 x 8192 blocks", 1, 1, 8, 8192, false},
        {"1x1 screen, eight interlaced 8192 x 8192 blocks", 1, 1, 8, 8192, true},
        {"64x64 screen, 8192 blocks of 8192 x 8192", 64, 64, kGifFrameTableSize, 8192, false},
        {"8192x1 screen, an interlaced 8192 x 8192 block", 8192, 1, 1, 8192, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ByteVec file =
            MakeGifOfEmptyFrames(c.screenWidth, c.screenHeight, c.frames, c.frameSide, c.frameSide, c.interlaced);
        if (c.frames == 8) {
            EXPECT_LT(file.size(), 120u);
        }
        ReportRecorder reports;
        StartAllocationMeter();
        ASSERT_EQ(DecodeGifBytes(file, &image, "huge.gif"), 0);
        const int64_t picture = static_cast<int64_t>(PixelBufferBytes(c.screenWidth, c.screenHeight));
        EXPECT_LT(PeakAllocatedBytes() - picture, kAllowedBeyondPicture);
        EXPECT_TRUE(reports.Codes().empty());
        // Frame 0 has no data: every pixel it covers is colour index 0, opaque.
        ASSERT_EQ(image.width, c.screenWidth);
        ASSERT_EQ(image.height, c.screenHeight);
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(image.pixels);
        EXPECT_EQ(pixels[0], 0xFF000000u);
        EXPECT_EQ(pixels[static_cast<size_t>(c.screenWidth) * c.screenHeight - 1], 0xFF000000u);
        FreeGifFrameTable(image.gifFrames);
        image.gifFrames = nullptr;
    }
}

}  // namespace
