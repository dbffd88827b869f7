// Tiny files that declare huge pictures: a decoder must refuse or bound them
// before it asks for memory, so no file makes it use more than 64 MB beyond the
// picture it produces.
#include <gtest/gtest.h>

#include <jpeglib.h>
#include <sys/resource.h>

#include "core/error_codes.h"
#include "graphics/anim_file.h"
#include "graphics/gif_frames.h"
#include "graphics/image_decoding.h"
#include "harness/image_files.h"
#include "tests/decoder_memory/allocation_meter.h"
#include "tests/support/bounded_child.h"
#include "tests/graphics/layer_test_support.h"

namespace {

constexpr int64_t kAllowedBeyondPicture = int64_t{64} << 20;

// CPU seconds this thread has used.
double ThreadCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A progressive (or baseline) greyscale JPEG of a flat 8x8 picture whose frame
// header then claims width x height: a hundred-odd bytes.
ByteVec MakeJpegClaiming(uint16_t width, uint16_t height, bool progressive) {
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
    if (progressive) jpeg_simple_progression(&codec);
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
        if (file[i] == 0xFF && file[i + 1] == (progressive ? 0xC2 : 0xC0)) {  // the frame header
            file[i + 5] = static_cast<uint8_t>(height >> 8);
            file[i + 6] = static_cast<uint8_t>(height);
            file[i + 7] = static_cast<uint8_t>(width >> 8);
            file[i + 8] = static_cast<uint8_t>(width);
            return file;
        }
    }
    ADD_FAILURE() << "no frame header";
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
        const ByteVec file = MakeJpegClaiming(side, side, true);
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
    ASSERT_EQ(DecodeJpegBytes(MakeJpegClaiming(8, 8, true), &image, "small.jpg"), 0);
    EXPECT_EQ(image.width, 8);
    EXPECT_TRUE(reports.Codes().empty());
}

// A file of a hundred-odd bytes cannot hold a picture of an allowed size such
// as 8192 x 8192 (Huffman data spends a bit on every 8 x 8 block at least):
// it is refused as damaged before the library sets up the picture, where a
// decode cost seconds and hundreds of megabytes for a grey picture.
TEST_F(TinyHostileImages, JpegTooShortForItsAllowedSizeIsRefusedAsDamaged) {
    for (bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const ByteVec file = MakeJpegClaiming(8192, 8192, progressive);
        ReportRecorder reports;
        StartAllocationMeter();
        const double cpu = ThreadCpuSeconds();
        EXPECT_EQ(DecodeJpegBytes(file, &image, "hollow.jpg"), -2);
        EXPECT_LT(ThreadCpuSeconds() - cpu, 0.5);
        EXPECT_LT(PeakAllocatedBytes(), kAllowedBeyondPicture);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_TRUE(reports.Codes().empty());
    }
}

// The animation's frame decoder refuses the same frames on their headers: one
// too large with the layer code's report, one too short as a damaged frame,
// and an alpha frame of either kind leaves the layer's pixels alone.
TEST_F(TinyHostileImages, AnimationFramesAreRefusedOnTheirHeaders) {
    TreeNode node{};
    node.payload = &image;
    node.payloadKind = kPayloadLayerImage;
    struct Case {
        uint16_t side;
        bool progressive;
        int result;
        std::vector<int> codes;
    };
    const Case cases[] = {
        {16384, true, -1, {kErrorOutOfMemory}},
        {8192, true, -2, {}},
        {8192, false, -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << (c.progressive ? " progressive" : " baseline"));
        const ByteVec frame = MakeJpegClaiming(c.side, c.side, c.progressive);
        EXPECT_LT(frame.size(), 400u);
        ReportRecorder reports;
        StartAllocationMeter();
        const double cpu = ThreadCpuSeconds();
        EXPECT_EQ(DecodeJpegToLayer(frame.data(), frame.size(), &node), c.result);
        EXPECT_LT(ThreadCpuSeconds() - cpu, 0.5);
        EXPECT_LT(PeakAllocatedBytes(), kAllowedBeyondPicture);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(reports.Codes(), c.codes);
        gQuitRequested = 0;
    }
    // A real frame decodes, and hollow alpha frames leave its pixels as they are.
    ReportRecorder reports;
    const ByteVec small = MakeJpegClaiming(8, 8, false);
    ASSERT_EQ(DecodeJpegToLayer(small.data(), small.size(), &node), 0);
    ASSERT_EQ(image.width, 8);
    for (bool progressive : {true, false}) {
        const ByteVec alpha = MakeJpegClaiming(8192, 8192, progressive);
        StartAllocationMeter();
        const double cpu = ThreadCpuSeconds();
        EXPECT_EQ(DecodeJpegAlphaToLayer(alpha.data(), alpha.size(), &node), -2);
        EXPECT_LT(ThreadCpuSeconds() - cpu, 0.5);
        EXPECT_LT(PeakAllocatedBytes(), kAllowedBeyondPicture);
    }
    EXPECT_EQ(image.width, 8);
    EXPECT_EQ(image.pixels[3], 255);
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

// The PNG the image fuzz target found: a 16 x 11 header, then a text chunk
// whose length field claims 0x40000019 bytes of which the file holds 41.
ByteVec MakePngClaimingAHugeTextChunk() {
    ByteVec file(std::begin(kPngSignature), std::end(kPngSignature));
    const PngChunk header = PngHeaderChunk(16, 11, PNG_COLOR_TYPE_RGB_ALPHA);
    PutPngChunk(file, header, static_cast<uint32_t>(header.data.size()));
    PutBe32(file, 0x40000019);
    const std::string start = "tEXtComment";
    file.insert(file.end(), start.begin(), start.end());
    file.push_back(0);
    file.resize(90, 'x');
    return file;
}

// A refused PNG costs the decoder's own few structures, not what its chunk
// headers claim.
constexpr int64_t kAllowedForARefusal = int64_t{1} << 20;

// A refusal decoded in a child held to a few seconds of processor time and
// 256 MB: a broken guard (reading a gigabyte chunk to its end) fails the test
// quickly instead of taking minutes and a gigabyte.
void ExpectPngRefusedAtItsHeader(const ByteVec& file, LayerImage* image) {
    ChildBounds bounds;
    bounds.cpuSeconds = 10;
    bounds.memoryBytes = size_t{256} << 20;
    const ::testing::AssertionResult refused = RunInBoundedChild(
        [&] {
            ReportRecorder reports;
            StartAllocationMeter();
            const double cpu = ThreadCpuSeconds();
            EXPECT_EQ(DecodePngBytes(file, image, "claims.png"), 1);
            EXPECT_LT(ThreadCpuSeconds() - cpu, 0.5);
            EXPECT_LT(PeakAllocatedBytes(), kAllowedForARefusal);
            EXPECT_EQ(reports.Codes(), std::vector<int>{kErrorPngDecoderSetup});
            EXPECT_EQ(image->pixels, nullptr);
        },
        bounds);
    EXPECT_TRUE(refused);
}

TEST_F(TinyHostileImages, PngTextChunkLongerThanTheFileIsRefusedAtItsHeader) {
    const ByteVec file = MakePngClaimingAHugeTextChunk();
    ASSERT_EQ(file.size(), 90u);
    ExpectPngRefusedAtItsHeader(file, &image);
}

// Every kind of chunk, whether libpng reads it into memory of its length
// (text, metadata), inflates it or passes it by, is refused the same way when
// its header claims more than the file holds, up to the largest length a PNG
// chunk may have.
TEST_F(TinyHostileImages, PngChunksLongerThanTheFileAreRefusedAtTheirHeaders) {
    struct Case {
        const char* type;
        uint32_t claimed;
    };
    const Case cases[] = {
        {"zTXt", 0x7FFFFFFF}, {"iTXt", 0x40000000}, {"eXIf", 0x40000000}, {"sPLT", 0x40000000},
        {"iCCP", 0x7FFFFFFF}, {"prVt", 0x7FFFFFFF}, {"IDAT", 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ByteVec file(std::begin(kPngSignature), std::end(kPngSignature));
        const PngChunk header = PngHeaderChunk(16, 11, PNG_COLOR_TYPE_RGB_ALPHA);
        PutPngChunk(file, header, static_cast<uint32_t>(header.data.size()));
        PutPngChunk(file, {c.type, ByteVec(40, 'x')}, c.claimed);
        ExpectPngRefusedAtItsHeader(file, &image);
    }
}

// Compressed text inflates about a thousand times over: sixteen chunks of a
// few kilobytes each would make libpng keep over a hundred megabytes of text
// that nothing shows. The picture still loads.
TEST_F(TinyHostileImages, PngCompressedTextIsNotInflated) {
    const std::vector<ByteVec> rows(11, ByteVec(16 * 3, 0x80));
    std::vector<PngChunk> chunks = PngChunksOf(MakePng({16, 11, 8, PNG_COLOR_TYPE_RGB}, rows));
    ByteVec text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const ByteVec inflated = Deflated(ByteVec(7000000, ' '));
    text.insert(text.end(), inflated.begin(), inflated.end());
    chunks.insert(chunks.begin() + 1, 16, PngChunk{"zTXt", text});
    const ByteVec file = PngOfChunks(chunks);
    EXPECT_LT(file.size(), 200000u);
    ReportRecorder reports;
    StartAllocationMeter();
    ASSERT_EQ(DecodePngBytes(file, &image, "text.png"), 0);
    EXPECT_LT(PeakAllocatedBytes() - static_cast<int64_t>(PixelBufferBytes(16, 11)), kAllowedBeyondPicture);
    EXPECT_TRUE(reports.Codes().empty());
    ASSERT_EQ(image.width, 16);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(image.pixels)[0], 0xFF808080u);
}

}  // namespace
