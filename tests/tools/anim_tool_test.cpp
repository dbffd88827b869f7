// qv-anim run as a program: PNG frames in, an animation file out that the
// engine's reader loads with the frames' sizes, alpha and info values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "graphics/anim_file.h"
#include "harness/image_files.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"

namespace {

// Runs qv-anim through the shell with all its output thrown away and returns std::system's status.
// That status is 0 only when the tool ran and exited with 0, and the failing runs below check only
// that it is not 0.
int RunAnimTool(const std::string& arguments) {
    const std::string command = ToolPath("qv-anim").string() + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

// Appends h rows to rows, each of w pixels of four bytes with the same colour 200,100,50 and the
// given alpha, so w = 3 gives a 12-byte row.
void RgbaRows(int w, int h, uint8_t alpha, std::vector<ByteVec>* rows) {
    for (int y = 0; y < h; ++y) {
        ByteVec row;
        for (int x = 0; x < w; ++x) row.insert(row.end(), {200, 100, 50, alpha});
        rows->push_back(row);
    }
}

TEST(AnimTool, PngFolderBecomesAFileTheEngineReads) {
    GameFolder game("qvanim");
    const std::filesystem::path frames = MakeTempDir("qvanim-frames");
    struct Frame { const char* name; int w, h; uint8_t alpha; };
    // b.png is written before a.png, so the check on frame 0 shows that the tool orders frames by
    // file name, not by when they were made.
    for (const Frame f : {Frame{"b.png", 6, 4, 90}, Frame{"a.png", 3, 2, 30}}) {
        std::vector<ByteVec> rows;
        RgbaRows(f.w, f.h, f.alpha, &rows);
        const ByteVec png = MakePng({uint32_t(f.w), uint32_t(f.h), 8, PNG_COLOR_TYPE_RGB_ALPHA}, rows);
        std::ofstream(frames / f.name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    }
    const std::string out = (game.dir / "walk.anm").string();
    ASSERT_EQ(RunAnimTool("--alpha --quality 95 --info 1,2,3 " + frames.string() + " " + out), 0);
    ASSERT_EQ(LoadAnimFile("walk.anm"), 0);
    EXPECT_EQ(gLoadedAnim.frameCount, 2);
    EXPECT_EQ(gLoadedAnim.alphaFlag, 1);
    EXPECT_EQ(gLoadedAnim.info[2], 3);
    LayerImage image;
    image.pixels = AllocPixelBuffer(nullptr, 1, 1, "t");
    TreeNode node{};
    node.payload = &image;
    node.payloadKind = kPayloadLayerImage;
    DecodeAnimFrame(&node, 0);  // "a.png" comes first by name
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.hasAlpha, 1);
    // Index 3 is the first pixel's alpha and index 2 its red byte, so the buffer holds blue,
    // green, red, alpha; the margins accept small changes from encoding at quality 95.
    EXPECT_NEAR(image.pixels[3], 30, 3);
    EXPECT_NEAR(image.pixels[2], 200, 4);  // red
    FreePixelBuffer(image.pixels);
    ResetAnimState();

    EXPECT_NE(RunAnimTool(MakeTempDir("qvanim-empty").string() + " " + out), 0);  // no frames
    EXPECT_NE(RunAnimTool("--quality 0 " + frames.string() + " " + out), 0);
    std::filesystem::remove_all(frames);
}

}  // namespace
