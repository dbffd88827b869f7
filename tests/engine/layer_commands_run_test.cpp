// The layer commands run from a compiled script: arguments, image files from
// the game folder and the query's output element.
#include <gtest/gtest.h>

#include <string>

#include "core/engine_windows.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "script/variables.h"
#include "tests/graphics/image_test_support.h"
#include "tests/support/engine_session.h"

namespace {

const std::string kConfig = "config width=128 height=64 shown=0 title=\"t\" sound=0\n";

TEST(LayerCommandsRun, CreateQueryMoveAndDelete) {
    EngineSession session(kConfig + "int $1000[8] = -5\nstr $1001 = \"x\"\nfloat $1002 = 7.5\n:SYSTEM_START\n" + R"(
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

// The start-up's screen layer "W0" is a canvas of the game size that composes
// what the script put into it.
TEST(LayerCommandsRun, ScreenLayerComposesTheScriptsLayers) {
    EngineSession session(kConfig + ":SYSTEM_START\n" + R"(
SetLayer path="pic" order=1 file="pic" x=1 y=1
Wait frames=100
)");
    session.Game().Write("pic.bmp", MakeBmp(1, 1, 24, {{0x11, 0x22, 0x33}}));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    ASSERT_NE(gWindows[0], nullptr);
    LayerImage* screen = LayerImageOf(gWindows[0]->screenLayer);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->pixels, nullptr);
    EXPECT_EQ(screen->width, 128);
    // Window 0 is not shown in this game, so the frames did not compose it.
    screen->dirtyRect = {0, 0, 127, 63};
    screen->dirtyFlag = 1;
    ASSERT_EQ(ComposeLayerTree(gWindows[0]->screenLayer, 0, 0), 0);
    uint32_t p;
    std::memcpy(&p, screen->pixels + (1 * 128 + 1) * 4, 4);
    EXPECT_EQ(p & 0xFFFFFF, 0x332211u);
}

TEST(LayerCommandsRun, MissingLayerIsAnError) {
    EngineSession session(kConfig + ":SYSTEM_START\nSetLayer path=\"ghost\" x=1\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(3);
    EXPECT_TRUE(session.QuitRequested());
}

}  // namespace
