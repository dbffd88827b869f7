// The layer commands run from a compiled script: arguments, image files from
// the game folder and the query's output element.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/engine_windows.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "graphics/message_text.h"
#include "harness/image_files.h"
#include "script/variables.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"

namespace {

TEST(LayerCommandsRun, CreateQueryMoveAndDelete) {
    EngineSession session(kSmallHiddenConfig + "int $1000[8] = -5\nstr $1001 = \"x\"\nfloat $1002 = 7.5\n:SYSTEM_START\n" + R"(
SetLayer path="pic" order=1 file="pic" x=5 y=2
GetLayerInfo path="pic" width=0 out=$1000[0]
GetLayerInfo path="pic" height=0 out=$1000[1]
SetLayer path="pic" x+=10 opacity=100
GetLayerInfo path="pic" x=0 out=$1000[2]
GetLayerInfo path="pic" opacity=0 out=$1000[3]
GetLayerInfo path="pic" pixelcolor=0 px=2 py=0 out=$1000[4]
SetLayer path="none" order=2 file="missing"
GetLayerInfo path="none" width=0 out=$1000[5]
DeleteLayer path="pic"
GetLayerInfo path="pic" width=0 out=$1000[6]
GetLayerInfo path="pic" mask=0 out=$1001
GetLayerInfo path="pic" x=0 out=$1002
Wait frames=100
)");
    session.Game().Write("pic.bmp", MakeBmp(3, 2, 24, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 0x30, 0x20, 0x10}}));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(GetElementInt(1000, 0), 3);
    EXPECT_EQ(GetElementInt(1000, 1), 2);
    EXPECT_EQ(GetElementInt(1000, 2), 15);
    EXPECT_EQ(GetElementInt(1000, 3), 256);  // the opacity waits for the frame's commit
    EXPECT_EQ(GetElementInt(1000, 4), 0x102030);
    EXPECT_EQ(GetElementInt(1000, 5), 1);  // a missing file gives a 1x1 image
    EXPECT_EQ(GetElementInt(1000, 6), 0);  // deleted
    EXPECT_STREQ(GetElementString(1001, 0), "");
    EXPECT_EQ(GetElementDouble(1002, 0), 0.0);
}

// The start-up's screen layer "W0" is a canvas of the game size that the frame
// composes from what the script put into it.
TEST(LayerCommandsRun, ScreenLayerComposesTheScriptsLayers) {
    EngineSession session("config width=128 height=64 shown=1 title=\"t\" sound=0\n:SYSTEM_START\n" + std::string(R"(
SetLayer path="pic" order=1 file="pic" x=1 y=1
Wait frames=100
)"));
    session.Game().Write("pic.bmp", MakeBmp(1, 1, 24, {{0x11, 0x22, 0x33}}));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    ASSERT_NE(gWindows[0], nullptr);
    LayerImage* screen = LayerImageOf(gWindows[0]->screenLayer);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->pixels, nullptr);
    EXPECT_EQ(screen->width, 128);
    EXPECT_EQ(gWindows[0]->drawn, 1);
    uint32_t p;
    std::memcpy(&p, screen->pixels + (1 * 128 + 1) * 4, 4);
    EXPECT_EQ(p & 0xFFFFFF, 0x332211u);
}

// The message text's target layer carries the target flag; deleting the layer
// takes it from the message text.
TEST(LayerCommandsRun, DeletedTextTargetLeavesTheMessageText) {
    EngineSession session(kSmallHiddenConfig + ":SYSTEM_START\n" + R"(
SetLayer path="page" order=1 file="none"
SetMessageWindow layer="page"
Wait frames=2
DeleteLayer path="page"
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    ASSERT_NE(gMessageText, nullptr);
    ASSERT_NE(gMessageText->targetLayer, nullptr);
    EXPECT_EQ(LayerImageOf(gMessageText->targetLayer)->textTargetFlag, 1);
    session.RunFrames(3);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(gMessageText->targetLayer, nullptr);
}

// A damaged image file ends the run with the decoder's numbered error. One
// engine session per test: a session's trees live until the process ends.
void ExpectDamagedImageStopsTheRun(const char* file, const ByteVec& bytes, int code) {
    EngineSession session(kSmallHiddenConfig + ":SYSTEM_START\nSetLayer path=\"a\" order=1 file=\"" + file +
                          "\"\nWait frames=100\n");
    session.Game().Write(file, bytes);
    ASSERT_EQ(session.Start(), 0);
    ReportRecorder reports;
    session.RunFrames(2);
    EXPECT_TRUE(session.QuitRequested());
    const std::vector<int> codes = reports.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end());
}

TEST(LayerCommandsRun, DamagedGifStopsTheRun) {
    ExpectDamagedImageStopsTheRun("bad.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x99}, 100215);
}

TEST(LayerCommandsRun, DamagedJpegStopsTheRun) {
    ExpectDamagedImageStopsTheRun("bad.jpg", {0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}, 100210);
}

// One engine session per test, as above.
void ExpectBlendModeRefused(const char* mode) {
    EngineSession session(kSmallHiddenConfig + ":SYSTEM_START\nSetLayer path=\"a\" order=1 file=\"missing\" blend=3\n"
                                    "Wait frames=1\nSetLayer path=\"a\" blend=" + mode + "\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    ReportRecorder reports;
    session.RunFrames(3);
    EXPECT_TRUE(session.QuitRequested());
    const std::vector<int> codes = reports.Codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 101000), codes.end());
    EXPECT_EQ(LayerImageOf(FindNodeByPath(gLayerTreeRoot, "W0/a", kNodeLeaf))->blendMode, 3);
}

TEST(LayerCommandsRun, BlendModeAboveTheNineteenIsAnError) { ExpectBlendModeRefused("19"); }
TEST(LayerCommandsRun, NegativeBlendModeIsAnError) { ExpectBlendModeRefused("-1"); }

TEST(LayerCommandsRun, MissingLayerIsAnError) {
    EngineSession session(kSmallHiddenConfig + ":SYSTEM_START\nSetLayer path=\"ghost\" x=1\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(3);
    EXPECT_TRUE(session.QuitRequested());
}

}  // namespace
