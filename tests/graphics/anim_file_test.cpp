// The animation reader: frames decoded into a layer, alpha by the file's flag,
// the shared decoder recovering after a damaged frame, and files whose tables
// lie refused before anything is read from them.
#include <gtest/gtest.h>

#include "core/anim_scramble.h"
#include "core/error_codes.h"
#include "graphics/anim_file.h"
#include "harness/image_files.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/support/game_folder.h"
#include "tools/lib/anim_writer.h"

namespace {

// A frame of one colour (B, G, R) and one alpha value.
AnimFrameImage SolidFrame(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // Pixels are stored four bytes each in B, G, R, A order, row after row, so the vector ends
    // with w*h*4 bytes.
    AnimFrameImage f{w, h, {}};
    for (int i = 0; i < w * h; ++i) f.bgra.insert(f.bgra.end(), {b, g, r, a});
    return f;
}

// Quality 100 keeps the lossy frames close to their colours, so Near's margin of 3 is enough; if
// the writer fails, the test is marked failed but the (possibly empty) bytes are still returned.
ByteVec AnimOf(const std::vector<AnimFrameImage>& frames, int32_t alphaFlag, int32_t info1 = 0) {
    AnimWriterOptions options;
    options.alphaFlag = alphaFlag;
    options.quality = 100;
    options.info[0] = info1;
    ByteVec out;
    std::string error;
    EXPECT_TRUE(BuildAnimFile(frames, options, &out, &error)) << error;
    return out;
}

// Three frames: red 4x4 (alpha 200), green 4x4 (alpha 60), blue 8x2 (alpha 0).
std::vector<AnimFrameImage> ThreeFrames() {
    return {SolidFrame(4, 4, 0, 0, 255, 200), SolidFrame(4, 4, 0, 255, 0, 60), SolidFrame(8, 2, 255, 0, 0, 0)};
}

bool Near(int a, int b) { return std::abs(a - b) <= 3; }

// TearDown clears the loaded animation before the base fixture tears down the layer tree, so no
// test starts with another's file still loaded.
class AnimFileTest : public LayerTreeTest {
protected:
    void TearDown() override {
        ResetAnimState();
        LayerTreeTest::TearDown();
    }
    // Colour of pixel (0, 0) as B, G, R, A.
    static std::array<int, 4> First(TreeNode* node) {
        // Reads the first four bytes of the layer's pixels, so the layer must hold at least one
        // pixel.
        const uint8_t* p = Img(node).pixels;
        return {p[0], p[1], p[2], p[3]};
    }
};

TEST_F(AnimFileTest, FramesAreClampedAndResizeTheLayerOnlyWhenNeeded) {
    // info1 is written as info[0], so 77 must come back unchanged after loading.
    ASSERT_EQ(LoadAnimBytes(AnimOf(ThreeFrames(), 0, 77), "a.anm"), 0);
    EXPECT_EQ(gLoadedAnim.frameCount, 3);
    EXPECT_EQ(gLoadedAnim.info[0], 77);
    TreeNode* layer = Leaf("pic", 4, 4, 0x11223344);
    const uint8_t* buffer = Img(layer).pixels;
    // Frame numbers outside 0..2 are clamped: -5 and INT64_MIN give frame 0 (red, 4 wide), and 99
    // gives frame 2 (blue, 8 wide). Since the file's alpha flag is 0, every decode is opaque and
    // the layer's alpha flag stays 0.
    struct Case { int64_t frame; int width; int b, g, r; };
    for (const Case c : {Case{-5, 4, 0, 0, 255}, Case{1, 4, 0, 255, 0}, Case{99, 8, 255, 0, 0},
                         Case{INT64_MIN, 4, 0, 0, 255}}) {
        SCOPED_TRACE(c.frame);
        DecodeAnimFrame(layer, c.frame);
        EXPECT_EQ(Img(layer).width, c.width);
        const auto px = First(layer);
        EXPECT_TRUE(Near(px[0], c.b) && Near(px[1], c.g) && Near(px[2], c.r)) << px[0] << " " << px[1] << " " << px[2];
        EXPECT_EQ(px[3], 255);
        EXPECT_EQ(Img(layer).hasAlpha, 0);
    }
    // Decoding frame 1 after frame 0 (same size) keeps the buffer.
    DecodeAnimFrame(layer, 0);
    const uint8_t* same = Img(layer).pixels;
    DecodeAnimFrame(layer, 1);
    EXPECT_EQ(Img(layer).pixels, same);
    (void)buffer;
}

TEST_F(AnimFileTest, AlphaFlagChoosesTheAlphaBytesAndTheLayerFlag) {
    struct Case { int32_t flag; uint8_t hasAlpha; int alpha; };
    // Flag 0 gives opaque pixels and no layer flag; flag 1 copies frame 1's alpha of 60 and sets
    // the flag; flag 2 copies the alpha but leaves the flag at 0.
    for (const Case c : {Case{0, 0, 255}, Case{1, 1, 60}, Case{2, 0, 60}}) {
        SCOPED_TRACE(c.flag);
        // Flag 0 files carry no alpha part; the others do.
        ASSERT_EQ(LoadAnimBytes(AnimOf(ThreeFrames(), c.flag), "a.anm"), 0);
        TreeNode* layer = Leaf("pic", 4, 4, 0);
        DecodeAnimFrame(layer, 1);
        EXPECT_EQ(Img(layer).hasAlpha, c.hasAlpha);
        // Frame 1 is the green 4x4 frame, so all 16 pixels are checked against its alpha of 60.
        for (int i = 0; i < 16; ++i) ASSERT_TRUE(Near(Img(layer).pixels[4 * i + 3], c.alpha)) << i;
        DestroyLayer(layer);
    }
}

TEST_F(AnimFileTest, GreyColourFrameGivesGreyOpaquePixels) {
    // 6x3 pixels of one channel, all 90, make a grey colour part.
    ByteVec grey(6 * 3, 90);
    const ByteVec jpeg = MakeJpeg(6, 3, 1, grey, 100);
    // One frame whose alpha part is empty, with alpha flag 0 and all info values zero.
    ASSERT_EQ(LoadAnimBytes(BuildAnimFileFromParts({{jpeg, {}}}, 0, {0, 0, 0}), "g.anm"), 0);
    TreeNode* layer = Leaf("pic", 1, 1, 0);
    DecodeAnimFrame(layer, 0);
    ASSERT_EQ(Img(layer).width, 6);
    const auto px = First(layer);
    // The single grey channel must come out as equal B, G and R.
    EXPECT_TRUE(Near(px[0], 90) && px[0] == px[1] && px[1] == px[2]);
    EXPECT_EQ(px[3], 255);
}

TEST_F(AnimFileTest, DamagedFrameIsSkippedAndTheNextOneDecodes) {
    const ByteVec good = MakeJpeg(4, 4, 3, ByteVec(4 * 4 * 3, 200), 100);
    ByteVec cut(good.begin(), good.begin() + 40);  // header only: the library gives up
    const ByteVec noise(64, 0x5A);
    // The four frames are the cut JPEG, the noise, the whole JPEG and an empty frame, in that
    // order.
    ASSERT_EQ(LoadAnimBytes(BuildAnimFileFromParts({{cut, {}}, {noise, {}}, {good, {}}, {{}, {}}}, 0, {0, 0, 0}),
                            "d.anm"),
              0);
    TreeNode* layer = Leaf("pic", 2, 2, 0xFF010203);
    // A second round shows the decoder still works after it has already met the damaged, empty and
    // cut frames once.
    for (int round = 0; round < 2; ++round) {
        const int32_t before = Img(layer).width;
        DecodeAnimFrame(layer, 1);  // not a JPEG at all: the layer stays as it was
        EXPECT_EQ(Img(layer).width, before);
        DecodeAnimFrame(layer, 2);
        EXPECT_EQ(Img(layer).width, 4);
        EXPECT_TRUE(Near(First(layer)[0], 200));
        DecodeAnimFrame(layer, 3);  // an empty part
        DecodeAnimFrame(layer, 0);  // cut short: decoded as far as it goes, never past the part
        DecodeAnimFrame(layer, 2);
        EXPECT_TRUE(Near(First(layer)[0], 200));
    }
}

TEST_F(AnimFileTest, AlphaPartOfAnotherSizeOrColourWritesNothing) {
    const ByteVec colour = MakeJpeg(4, 4, 3, ByteVec(4 * 4 * 3, 100), 100);
    const ByteVec bigAlpha = MakeJpeg(64, 64, 1, ByteVec(64 * 64, 7), 100);
    const ByteVec colourAlpha = MakeJpeg(4, 4, 3, ByteVec(4 * 4 * 3, 7), 100);
    // Frame 0's alpha part is 64x64 against a 4x4 colour part; frame 1's alpha part has three
    // channels. The file has alpha flag 1.
    ASSERT_EQ(LoadAnimBytes(BuildAnimFileFromParts({{colour, bigAlpha}, {colour, colourAlpha}}, 1, {0, 0, 0}),
                            "a.anm"),
              0);
    TreeNode* layer = Leaf("pic", 4, 4, 0);
    for (int frame : {0, 1}) {
        DecodeAnimFrame(layer, frame);
        // Neither alpha part is used, so every pixel keeps the opaque alpha from the colour
        // decode.
        for (int i = 0; i < 16; ++i) ASSERT_EQ(Img(layer).pixels[4 * i + 3], 255);
    }
}

TEST_F(AnimFileTest, TablesThatLieAreRefusedAndLeaveNothingLoaded) {
    const ByteVec good = AnimOf(ThreeFrames(), 1);
    // Each case copies the good file and overwrites one 4-byte little-endian word at the given
    // byte offset.
    auto with = [&](size_t at, uint32_t value) {
        ByteVec b = good;
        SetLe(b, at, value, 4);
        return b;
    };
    struct Case { const char* what; ByteVec file; };
    const Case cases[] = {
        {"shorter than the header", ByteVec(good.begin(), good.begin() + 31)},
        {"tables past the end", ByteVec(good.begin(), good.begin() + 60)},
        {"frame count that overflows", with(8, 0x7FFFFFFF)},
        {"frame count of 2^30", with(8, 0x40000000)},
        {"offset past the end", with(32, 0xFFFFFFF0)},
        {"colour length past the end", with(32 + 12, 0x7FFFFFFF)},
        {"alpha length past the end", with(32 + 24 + 8, uint32_t(good.size()))},
        {"cut inside the last frame", ByteVec(good.begin(), good.end() - 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The good file is loaded first, so each case also shows that a refused file unloads the
        // one before it.
        ASSERT_EQ(LoadAnimBytes(good, "good.anm"), 0);
        ReportRecorder recorder;
        EXPECT_EQ(LoadAnimBytes(c.file, "bad.anm"), -1);
        EXPECT_EQ(recorder.Codes(), std::vector<int>{kErrorAnimFileDamaged});
        EXPECT_EQ(gLoadedAnim.frameCount, 0);
        EXPECT_TRUE(gLoadedAnim.data.empty());
        // Cleared so each case starts with no quit pending.
        gQuitRequested = 0;
    }
}

TEST_F(AnimFileTest, NoFramesAndNegativeLengthsDecodeNothing) {
    ByteVec empty = AnimOf(ThreeFrames(), 0);
    // A frame count of -3 still loads without an error, but it leaves zero frames, and decoding
    // then leaves the layer's fill untouched.
    SetLe(empty, 8, uint32_t(-3), 4);
    ASSERT_EQ(LoadAnimBytes(empty, "none.anm"), 0);
    EXPECT_EQ(gLoadedAnim.frameCount, 0);
    TreeNode* layer = Leaf("pic", 2, 2, 0xFF0000FF);
    DecodeAnimFrame(layer, 0);
    EXPECT_EQ(First(layer)[0], 0xFF);

    ByteVec negative = AnimOf(ThreeFrames(), 0);
    // Loading still succeeds, but the frame is not decoded: the layer keeps its width of 2.
    SetLe(negative, 32 + 12, uint32_t(-100), 4);  // frame 0's colour length
    ASSERT_EQ(LoadAnimBytes(negative, "neg.anm"), 0);
    DecodeAnimFrame(layer, 0);
    EXPECT_EQ(Img(layer).width, 2);
}

TEST_F(AnimFileTest, MissingFileIsReportedAndUnloadsThePreviousOne) {
    // The file is written into a game folder on disk so LoadAnimFile can read it by name.
    GameFolder game("anim_missing");
    game.Write("a.anm", AnimOf(ThreeFrames(), 0));
    ASSERT_EQ(LoadAnimFile("a.anm"), 0);
    EXPECT_EQ(gLoadedAnim.frameCount, 3);
    ReportRecorder recorder;
    // b.anm was never written, so the load fails.
    EXPECT_EQ(LoadAnimFile("b.anm"), -1);
    const std::vector<int> codes = recorder.Codes();
    // More than one code may be reported; the test only needs the unreadable-file code to be among
    // them.
    EXPECT_NE(std::find(codes.begin(), codes.end(), kErrorFileUnreadable), codes.end());
    EXPECT_EQ(gLoadedAnim.frameCount, 0);
}

TEST(AnimScramble, PartsAreScrambledFromTheirOwnStart) {
    const ByteVec jpeg = MakeJpeg(4, 4, 1, ByteVec(16, 9), 90);
    const ByteVec file = BuildAnimFileFromParts({{jpeg, jpeg}}, 1, {0, 0, 0});
    const size_t colourAt = 32 + 12;
    // Both the colour part and the alpha part are XORed with the 16-byte pattern from their own
    // first byte, so the alpha part starts again at pattern index 0 rather than going on from
    // where the colour part stopped.
    for (size_t k = 0; k < jpeg.size(); ++k) {
        ASSERT_EQ(file[colourAt + k], jpeg[k] ^ kAnimScramblePattern[k % 16]);
        ASSERT_EQ(file[colourAt + jpeg.size() + k], jpeg[k] ^ kAnimScramblePattern[k % 16]);
    }
}

}  // namespace
