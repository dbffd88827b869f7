// The image operation command run from compiled scripts: which operation the
// arguments choose, the rectangles' clamping, the layers it creates, a folder
// target, and its numbered errors. Each case is its own engine session; the
// script waits at the moments the test looks at.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/tree_roots.h"
#include "graphics/fonts.h"
#include "graphics/layer_image.h"
#include "tests/graphics/layer_test_support.h"
#include "tests/support/engine_session.h"

namespace {

const std::string kImageOperationStart = "config width=128 height=64 shown=0 title=\"t\" sound=0\n:SYSTEM_START\n";

// A layer "name" of w x h pixels of one opaque colour (0xRRGGBB).
std::string Filled(const std::string& name, int w, int h, uint32_t rgb) {
    return "SetLayer path=\"" + name + "\" order=1 file=\"none\" width=" + std::to_string(w) +
           " height=" + std::to_string(h) + "\nProcessLayerImage path=\"" + name + "\" fill=1 v=" +
           std::to_string(rgb) + "\n";
}

LayerImage* Layer(const char* name) {
    const std::string path = std::string("W0/") + name;
    return LayerImageOf(FindNodeByPath(gLayerTreeRoot, path.c_str(), kNodeLeaf));
}
uint32_t Pixel(const char* name, int x, int y) {
    const LayerImage* image = Layer(name);
    if (!image || !image->pixels || x >= image->width || y >= image->height) return 0xDEADBEEF;
    uint32_t v;
    std::memcpy(&v, image->pixels + (static_cast<size_t>(y) * image->width + x) * 4, 4);
    return v;
}

struct RunResult {
    bool quit = false;
    std::vector<int> codes;
};
// Runs the script's first frames; the script ends in a long wait.
RunResult RunScript(EngineSession& session, int frames = 2) {
    RunResult run;
    EXPECT_EQ(session.Start(), 0);
    ReportRecorder reports;
    session.RunFrames(frames);
    run.quit = session.QuitRequested();
    run.codes = reports.Codes();
    return run;
}

// Every refused request stops the run with its number and leaves the target
// as it was (a 4 x 4 layer "a" of 0x102030).
TEST(ImageOperationRun, RefusedRequestsReportTheirNumbers) {
    const struct {
        const char* line;
        int code;
    } cases[] = {
        {"brightness=0 v=300", 101000},
        {"saturation=0 v=-1", 101000},
        {"vflip=0 v=2", 101000},
        {"trim=0 v=16", 101000},
        {"bilinear=1 width=0 height=4", 101000},
        {"bilinear=1 fw=50 height=4", 101000},
        {"bilinear=1 width=9000 height=4", 101000},
        {"supersample=5 width=2 height=2", 101000},
        {"bilinear=2 width=2 height=2", 101000},
        {"rotate=3", 101000},
        {"rotate=1 x1=0", 101282},
        {"mosaic=0 v=4 y2=3", 101283},
        {"shuffle=0 v=2 x2=1", 101284},
        {"blend=0", 101298},
        {"transition=0 v=4", 101298},
        {"copyprops=0", 101296},
        {"copy=0", 101296},
        {"swap=0 second=\"b\" x1=0", 101281},
        {"swapall=0", 101297},
        {"blend=0 second=\"f/\"", 101291},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EngineSession session(kImageOperationStart + Filled("a", 4, 4, 0x102030) + "Wait frames=1\nProcessLayerImage path=\"a\" " +
                              c.line + "\nWait frames=100\n");
        const RunResult run = RunScript(session, 3);
        EXPECT_TRUE(run.quit);
        EXPECT_NE(std::find(run.codes.begin(), run.codes.end(), c.code), run.codes.end());
        ASSERT_NE(Layer("a"), nullptr);
        EXPECT_EQ(Layer("a")->width, 4);
        EXPECT_EQ(Pixel("a", 3, 3), 0xFF102030u);
        EXPECT_EQ(gCurrentFontSlot, 0);
    }
}

// A missing target is no error; a missing second layer is made (1 x 1,
// transparent) and the target is blended onto it.
TEST(ImageOperationRun, MissingLayersAreNoErrorAndSecondLayersAreMade) {
    EngineSession session(kImageOperationStart + Filled("a", 4, 4, 0x102030) + R"(
ProcessLayerImage path="ghost" brightness=0 v=100
ProcessLayerImage path="a" second="made" blend=0
ProcessLayerImage path="a" second="two" third="two" fourth="two" transition=0 v=0
Wait frames=100
)");
    const RunResult run = RunScript(session);
    EXPECT_FALSE(run.quit);
    EXPECT_TRUE(run.codes.empty());
    ASSERT_NE(Layer("made"), nullptr);
    EXPECT_EQ(Layer("made")->width, 1);
    EXPECT_EQ(Pixel("made", 0, 0), 0xFF102030u);
    EXPECT_EQ(Layer("made")->hasAlpha, 1);
    // Three paths naming one layer: it is made once and is its own rule image.
    EXPECT_EQ(Pixel("two", 0, 0), 0xFF102030u);
}

// x1 = -5, x2 = 100000 is clamped to the image for an effect, and taken as
// given for a blend, which then places the target 5 pixels to the left.
TEST(ImageOperationRun, RectangleIsClampedForEffectsButNotForBlends) {
    EngineSession session(kImageOperationStart + Filled("a", 64, 4, 0x000000) + Filled("b", 64, 4, 0x000000) + R"(
ProcessLayerImage path="a" fill=1 v=0x405060 x1=-5 x2=100000 y1=1 y2=1
ProcessLayerImage path="a" fill=1 v=0x0000FF x1=5 x2=5 y1=0 y2=0
ProcessLayerImage path="a" second="b" blend=0 x1=-5 y1=0 x2=100000
Wait frames=100
)");
    const RunResult run = RunScript(session);
    EXPECT_FALSE(run.quit);
    EXPECT_EQ(Pixel("a", 0, 1), 0xFF405060u);
    EXPECT_EQ(Pixel("a", 63, 1), 0xFF405060u);
    EXPECT_EQ(Pixel("a", 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel("b", 0, 0), 0xFF0000FFu);  // a's pixel 5
    EXPECT_EQ(Pixel("b", 0, 1), 0xFF405060u);
}

// The first group ends the command: the text is not drawn. The second group
// runs after the text, and the font slot is 0 again afterwards.
TEST(ImageOperationRun, FirstGroupEndsTheCommandAndTheFontSlotReturnsToZero) {
    EngineSession session(kImageOperationStart + Filled("a", 2, 2, 0) + R"(
ProcessLayerImage path="a" fill=3 v=0xFF000001 x1=0 x2=1 y1=0 y2=0
ProcessLayerImage path="a" vflip=0 v=0 drawtext=0 text="A" fontslot=3
ProcessLayerImage path="a" second="c" blend=0 fontslot=5
Wait frames=100
)");
    const RunResult run = RunScript(session);
    EXPECT_FALSE(run.quit);
    EXPECT_EQ(Pixel("a", 0, 1), 0xFF000001u);  // flipped
    EXPECT_EQ(Pixel("a", 0, 0), 0xFF000000u);
    EXPECT_EQ(Pixel("c", 0, 0), 0xFF000000u);
    EXPECT_EQ(gCurrentFontSlot, 0);
}

// A folder target is composed into its own canvas first: copying it gives its
// children's pixels. A folder without children gives its cleared canvas.
TEST(ImageOperationRun, FolderTargetIsComposedFirst) {
    EngineSession session(kImageOperationStart + R"(
SetLayer path="g/" order=1 width=8 height=8
SetLayer path="e/" order=1 width=8 height=8
)" + Filled("g/kid", 2, 2, 0x00AA00) + R"(
SetLayer path="g/kid" x=3 y=4
ProcessLayerImage path="g/" second="copy" copy=0
ProcessLayerImage path="e/" second="empty" copy=0
Wait frames=100
)");
    const RunResult run = RunScript(session);
    EXPECT_FALSE(run.quit);
    ASSERT_NE(Layer("copy"), nullptr);
    EXPECT_EQ(Layer("copy")->width, 8);
    EXPECT_EQ(Pixel("copy", 3, 4), 0xFF00AA00u);
    EXPECT_EQ(Pixel("copy", 4, 5), 0xFF00AA00u);
    EXPECT_EQ(Pixel("copy", 0, 0), 0u);
    EXPECT_EQ(Pixel("empty", 7, 7), 0u);
}

// The rule-image transition between two scenes, the canvas resize and an
// effect into a second layer, as scripts use them.
TEST(ImageOperationRun, TransitionCanvasAndSecondLayerOutput) {
    EngineSession session(kImageOperationStart + Filled("s", 4, 1, 0x0000FF) + Filled("b", 4, 1, 0xFF0000) +
                          Filled("m", 4, 1, 0) + Filled("d", 4, 1, 0) + R"(
ProcessLayerImage path="m" fill=1 v=200 x1=2 x2=3
ProcessLayerImage path="s" second="b" third="m" fourth="d" transition=0 v=128 w=256
SetLayer path="c" order=1 file="none" width=10 height=10
ProcessLayerImage path="c" canvas=0 x1=2 x2=3 y1=0 y2=-4
ProcessLayerImage path="c" second="t" alpha=2 v=0
Wait frames=100
)");
    const RunResult run = RunScript(session);
    EXPECT_FALSE(run.quit);
    EXPECT_EQ(Pixel("d", 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel("d", 3, 0), 0xFF0000FFu);
    ASSERT_NE(Layer("c"), nullptr);
    EXPECT_EQ(Layer("c")->width, 15);
    EXPECT_EQ(Layer("c")->height, 6);
    EXPECT_EQ(Pixel("c", 0, 0), 0x00808080u);
    EXPECT_EQ(Pixel("c", 1, 1), 0x00808080u);
    EXPECT_EQ(Pixel("c", 3, 0), 0xFF000000u);  // the old pixel (1, 0)
    EXPECT_EQ(Pixel("c", 11, 5), 0xFF000000u);
    EXPECT_EQ(Pixel("c", 12, 5), 0x00808080u);
    EXPECT_EQ(Layer("c")->hasAlpha, 1);
    // The alpha fill went into the second layer, a copy of the whole target.
    ASSERT_NE(Layer("t"), nullptr);
    EXPECT_EQ(Layer("t")->width, 15);
    EXPECT_EQ(Pixel("t", 3, 0), 0x00000000u);
}

// Resize and rotation through the command: the new size in pixels or in
// hundredths, into the target or a second layer.
TEST(ImageOperationRun, ResizeAndRotate) {
    EngineSession session(kImageOperationStart + Filled("a", 8, 4, 0x00FF00) + R"(
ProcessLayerImage path="a" fill=1 v=0xFF0000 x1=0 x2=3
ProcessLayerImage path="a" second="half" nearest=0 width=4 height=2
ProcessLayerImage path="a" second="big" bilinear=1 fw=1650 fh=800
ProcessLayerImage path="a" second="turned" rotate=1 v=180
Wait frames=100
)");
    const RunResult run = RunScript(session);
    EXPECT_FALSE(run.quit);
    EXPECT_TRUE(run.codes.empty());
    ASSERT_NE(Layer("half"), nullptr);
    EXPECT_EQ(Layer("half")->width, 4);
    EXPECT_EQ(Layer("half")->height, 2);
    EXPECT_EQ(Pixel("half", 0, 0), 0xFFFF0000u);
    EXPECT_EQ(Pixel("half", 3, 1), 0xFF00FF00u);
    ASSERT_NE(Layer("big"), nullptr);
    EXPECT_EQ(Layer("big")->width, 16);
    EXPECT_EQ(Layer("big")->height, 8);
    EXPECT_EQ(Pixel("turned", 7, 3), 0xFFFF0000u);  // the point reflection
    EXPECT_EQ(Pixel("turned", 0, 0), 0xFF00FF00u);
    EXPECT_EQ(Layer("a")->width, 8);
}

}  // namespace
