// Layers of width or height 0 and of negative sizes, run from compiled scripts:
// the layer command keeps such a size and the game goes on, the layer draws
// nothing (in its parent, on the screen, in a window), and the image
// operations, the export and the message text take it as a layer without
// pixels. Each case is its own engine session.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/tree_roots.h"
#include "engine/engine_windows.h"
#include "graphics/layer_image.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/game_folder.h"
#include "tests/support/stepped_script.h"

namespace zero_sized_layers {
namespace {

namespace fs = std::filesystem;

// A shown 128 x 32 window.
const std::string kConfig = "config width=128 height=32 shown=1 title=\"t\" sound=0\n";

// A panel: the folder "F/" of 16 x 8 at (4, 4), filled by its leaf "F/p" of
// the colour 0x123456.
const std::string kPanel = R"(
SetLayer path="F/" order=1 width=16 height=8 x=4 y=4
SetLayer path="F/p" order=1 file="none" width=16 height=8
ProcessLayerImage path="F/p" fill=1 v=1193046
)";
constexpr uint32_t kPanelColour = 0x123456;

// A game that runs `body` at its start, then holds still for the frames a
// test runs; $1000[0..3] start at -99, for what the body reads.
std::string GameScript(const std::string& body) {
    return kConfig + "int $1000[4] = -99\n:SYSTEM_START\n" + body + "Wait frames=100\n";
}
// The commands that read the width and height of `layer` into $1000[at] and
// $1000[at + 1].
std::string ReadSize(const std::string& layer, int at) {
    return "GetLayerInfo path=\"" + layer + "\" width=0 out=$1000[" + std::to_string(at) + "]\n" +
           "GetLayerInfo path=\"" + layer + "\" height=0 out=$1000[" + std::to_string(at + 1) + "]\n";
}

uint32_t PixelAt(const uint8_t* pixels, int32_t width, int x, int y) {
    uint32_t v;
    std::memcpy(&v, pixels + (static_cast<size_t>(y) * width + x) * 4, 4);
    return v;
}
// The screen layer's composed pixel.
uint32_t ScreenPixel(int x, int y) {
    const LayerImage* screen = LayerImageOf(gWindows[0]->screenLayer);
    if (!screen || !screen->pixels || x >= screen->width || y >= screen->height) return 0xDEADBEEF;
    return PixelAt(screen->pixels, screen->width, x, y);
}
PresentedFrame Shown() {
    PresentedFrame f;
    EXPECT_TRUE(GetPresentedFrame(gWindows[0]->window, &f));
    return f;
}
uint32_t ShownPixel(const PresentedFrame& f, int x, int y) {
    if (x >= f.width || y >= f.height) return 0xDEADBEEF;
    return PixelAt(f.pixels.data(), f.width, x, y);
}

// What the layer command makes of each size, and what the screen and the
// window then show where the panel was.
TEST(LayerSizesRun, ZeroAndNegativeSizesKeepTheGameGoing) {
    const struct Case {
        const char* what;
        const char* commands;
        const char* layer;  // queried for its width and height
        int64_t width, height;
        bool panelShown;
        int error;  // 0: none, and the game goes on
    } cases[] = {
        {"a folder collapsed to width 0", R"(SetLayer path="F/" width=0)", "F/", 0, 8, false, 0},
        {"a folder collapsed to height 0", R"(SetLayer path="F/" height=0)", "F/", 16, 0, false, 0},
        {"a folder given a negative width", R"(SetLayer path="F/" width=-5)", "F/", -5, 8, false, 0},
        {"both sides of a folder at once, the last one 0", R"(SetLayer path="F/" width=20 height=0)", "F/", 20, 0,
         false, 0},
        {"a folder collapsed and opened again", "SetLayer path=\"F/\" width=0\nSetLayer path=\"F/\" width=16", "F/",
         16, 8, true, 0},
        {"a new folder of 0 x 8 with a leaf in it",
         "SetLayer path=\"G/\" order=2 width=0 height=8\nSetLayer path=\"G/q\" order=1 file=\"none\" width=4 height=4",
         "G/", 0, 8, true, 0},
        {"a leaf loaded at 0 x 4", R"(SetLayer path="q" order=2 file="none" width=0 height=4)", "q", 0, 4, true, 0},
        {"a leaf with both sides negative", R"(SetLayer path="q" order=2 file="none" width=-3 height=-4)", "q", -3,
         -4, true, 0},
        // Only a width above 8192 is too large for an image without pixels.
        {"a new folder of 0 x 9000", R"(SetLayer path="G/" order=2 width=0 height=9000)", "G/", 0, 9000, true, 0},
        {"a folder given 0 x 9000", R"(SetLayer path="F/" width=0 height=9000)", "F/", 0, 9000, false, 0},
        {"a leaf loaded at 0 x 9000", R"(SetLayer path="q" order=2 file="none" width=0 height=9000)", "q", 0, 9000,
         true, 0},
        {"the panel's leaf collapsed", R"(SetLayer path="F/p" file="none" width=0 height=8)", "F/p", 0, 8, false,
         0},
        // A negative pixel count is a buffer no heap gives.
        {"a new folder of a negative width", R"(SetLayer path="G/" order=2 width=-5 height=8)", "G/", 0, 0, true,
         104030},
        {"a leaf of a negative width", R"(SetLayer path="q" order=2 file="none" width=-3 height=4)", "q", 0, 0, true,
         104030},
        {"a folder wider than 8192", R"(SetLayer path="F/" width=9000)", "F/", 16, 8, true, 100010},
        {"a folder given 9000 x 0, the width first", R"(SetLayer path="F/" height=0 width=9000)", "F/", 16, 8, true,
         100010},
        {"a leaf loaded at 9000 x 0", R"(SetLayer path="q" order=2 file="none" width=9000 height=0)", "q", 0, 0,
         true, 100010},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineSession session(GameScript(kPanel + c.commands + "\n" + ReadSize(c.layer, 0) + "$1000[2] = 1\n"));
        ASSERT_EQ(session.Start(), 0);
        ReportCapture reports;
        session.RunFrames(2);
        if (c.error) {
            EXPECT_TRUE(reports.Has(c.error)) << reports.Text();
            EXPECT_TRUE(session.QuitRequested());
            EXPECT_EQ(GetElementInt(1000, 2), -99);
            continue;
        }
        EXPECT_TRUE(reports.None()) << reports.Text();
        EXPECT_FALSE(session.QuitRequested());
        EXPECT_EQ(GetElementInt(1000, 0), c.width);
        EXPECT_EQ(GetElementInt(1000, 1), c.height);
        EXPECT_EQ(GetElementInt(1000, 2), 1);
        const PresentedFrame f = Shown();
        for (const auto& [x, y] : {std::pair{4, 4}, std::pair{19, 11}}) {
            EXPECT_EQ(ScreenPixel(x, y) & 0xFFFFFF, c.panelShown ? kPanelColour : 0u) << x << "," << y;
            EXPECT_EQ(ShownPixel(f, x, y) & 0xFFFFFF, c.panelShown ? kPanelColour : 0u) << x << "," << y;
        }
        EXPECT_EQ(ScreenPixel(3, 4), 0u);  // nothing drawn beside the panel's place
        EXPECT_EQ(ScreenPixel(20, 12), 0u);
    }
}

// The screen layer itself collapsed to width 0: the window keeps its last
// picture while the game goes on, and shows the game again once the layer
// has its width back.
TEST(LayerSizesRun, ScreenLayerOfWidthZeroPresentsNothingUntilItIsOpenedAgain) {
    EngineSession session(SteppedScript(kConfig,
                                        {
                                            {1, "SetLayer path=\":W0/\" width=0"},
                                            {2, "SetLayer path=\"F/\" x=8"},
                                            {3, "SetLayer path=\":W0/\" width=128"},
                                        },
                                        kPanel));
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(2);
    const uint32_t before = Shown().presentCount;
    EXPECT_EQ(ShownPixel(Shown(), 4, 4) & 0xFFFFFF, kPanelColour);
    for (int action : {1, 2}) {
        SetElementInt(1001, 0, action);
        session.RunFrames(2);
        EXPECT_EQ(GetElementInt(1001, 0), 0) << "action " << action << " was done";
        EXPECT_EQ(Shown().presentCount, before) << "action " << action;
    }
    SetElementInt(1001, 0, 3);
    session.RunFrames(2);
    EXPECT_FALSE(session.QuitRequested());
    const PresentedFrame f = Shown();
    EXPECT_GT(f.presentCount, before);
    EXPECT_EQ(ShownPixel(f, 4, 4), 0u);
    EXPECT_EQ(ShownPixel(f, 8, 4) & 0xFFFFFF, kPanelColour);
    EXPECT_TRUE(reports.None()) << reports.Text();
}

// The image operations with a target (or a second layer) of 0 x 4: the ones
// that read the target's pixels leave every layer as it was, the canvas
// resize gives the empty image its margins, the swap exchanges the places.
TEST(LayerSizesRun, ImageOperationsOnALayerWithoutPixels) {
    const struct Case {
        const char* operation;
        int64_t emptyWidth, emptyHeight;   // what "e" is afterwards
        int64_t otherWidth, otherHeight;  // what "b" is afterwards
    } cases[] = {
        {R"(ProcessLayerImage path="e" brightness=0 v=100)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" blur=0 v=2)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" mosaic=0 v=2)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" swirl=0 v=900)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" hwave=0 v=3 w=10)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" threshold=0 v=128)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" fill=1 v=255 x1=0 x2=5)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" shuffle=0 v=2)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" copy=0 second="b")", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" nearest=0 width=4 height=4)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" bilinear=1 width=4 height=4 second="b")", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" rotate=1 v=90)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" trim=0 v=15)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" blend=0 second="b")", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="b" blend=0 second="e")", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="b" transition=0 second="e" third="e" fourth="b" v=128 w=64)", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" drawtext=0 text="A")", 0, 4, 3, 2},
        {R"(ProcessLayerImage path="e" canvas=0 x1=1 x2=2 y1=0 y2=1)", 3, 5, 3, 2},
        {R"(ProcessLayerImage path="e" swap=0 second="b")", 3, 2, 0, 4},
        {"SetLayer path=\"E/\" order=3 width=0 height=4\nProcessLayerImage path=\"E/\" negative=0 v=1", 0, 4, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        EngineSession session(GameScript(R"(
SetLayer path="e" order=1 file="none" width=0 height=4
SetLayer path="b" order=2 file="none" width=3 height=2
)" + std::string(c.operation) + "\n" + ReadSize("e", 0) + ReadSize("b", 2)));
        ASSERT_EQ(session.Start(), 0);
        ReportCapture reports;
        session.RunFrames(2);
        EXPECT_TRUE(reports.None()) << reports.Text();
        EXPECT_FALSE(session.QuitRequested());
        EXPECT_EQ(GetElementInt(1000, 0), c.emptyWidth);
        EXPECT_EQ(GetElementInt(1000, 1), c.emptyHeight);
        EXPECT_EQ(GetElementInt(1000, 2), c.otherWidth);
        EXPECT_EQ(GetElementInt(1000, 3), c.otherHeight);
    }
}

// The export of a layer of 0 x 4: a BMP is its header alone, with the size as
// it stands; the PNG library refuses the size and no file is left.
TEST(LayerSizesRun, ExportOfALayerWithoutPixels) {
    EngineSession session(GameScript(R"(
SetLayer path="e" order=1 file="none" width=0 height=4
PerformFileOperation a="save/flat" layer="e" bmp=1
$1000[0] = 1
PerformFileOperation a="save/flat" layer="e" png=1
)"));
    fs::create_directory(session.Game().dir / "save");
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(2);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    const std::string bmp = ReadText(session.Game().dir / "save" / "flat.bmp");
    ASSERT_EQ(bmp.size(), 54u);
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bmp.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(2), 54u);  // file size
    EXPECT_EQ(u32(18), 0u);  // width
    EXPECT_EQ(u32(22), 4u);  // height
    EXPECT_FALSE(fs::exists(session.Game().dir / "save" / "flat.png"));
}

// A message typed into a layer of 0 x 4 finds its page full at once: the text
// is dropped, nothing is drawn, and the game goes on.
TEST(LayerSizesRun, MessageIntoALayerWithoutPixels) {
    EngineSession session(GameScript(R"(
SetLayer path="e" order=1 file="none" width=0 height=4
SetMessageWindow layer="e" delay=0
SetTextStyle size=16 lineheight=16
AppendMessageText text="ABC"
$1000[0] = 1
)"));
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(3);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(GetElementInt(1000, 0), 1);
}

}  // namespace
}  // namespace zero_sized_layers
