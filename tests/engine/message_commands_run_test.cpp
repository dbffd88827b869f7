// The text style and message commands run from compiled scripts: a message
// typed into a layer that waits for the reader, the style commands' operators
// and queries, and their errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/tree_roots.h"
#include "graphics/fonts.h"
#include "graphics/layer_image.h"
#include "graphics/message_text.h"
#include "harness/image_files.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"
#include "tests/support/restore_on_exit.h"

namespace {

// Value the replacement key reader returns for key 1. Tests set it to 1 for a single frame to act
// as a press, and reset it to 0 so nothing else ends a wait.
int64_t gLeftButton = 0;
// Reads only key 1 from the global and reads every other key as 0, so only the simulated press can
// move the message on.
int64_t ReadKeys(uint32_t key) { return key == 1 ? gLeftButton : 0; }

// A black 120 x 60 BMP for the message layer.
std::vector<uint8_t> BlankBmp() { return MakeBmp(120, 60, 24, std::vector<ByteVec>(60, ByteVec(360, 0))); }

// Scans 4 bytes per pixel and returns at the first pixel whose first three bytes are not all zero;
// the fourth byte is never looked at. The layer comes from a black BMP, so a hit means text was
// drawn. A layer with no image counts as empty.
bool LayerHasInk(TreeNode* node) {
    const LayerImage* image = LayerImageOf(node);
    if (!image) return false;
    for (size_t i = 0; i < size_t(image->width) * image->height * 4; i += 4)
        if (image->pixels[i] | image->pixels[i + 1] | image->pixels[i + 2]) return true;
    return false;
}

TEST(MessageCommandsRun, AMessageIsTypedAndWaitsForTheReader) {
    // The global outlives each test, so it is cleared before the engine starts; a leftover 1 would
    // end the wait at once.
    gLeftButton = 0;
    // "あいう"
    EngineSession session(kHiddenConfig + "int $1000[4] = -1\n:SYSTEM_START\n" + R"(
SetLayer path="msg" order=1 file="msg"
SetMessageWindow layer="msg" delay=0
SetTextStyle size=16 lineheight=16
AppendMessageText text=@"あいう"
EndMessageText
GetMessageWindowInfo penx=1 out=$1000[0]
GetMessageWindowInfo waiting=1 out=$1000[1]
Wait frames=100
)");
    session.Game().Write("msg.bmp", BlankBmp());
    ASSERT_EQ(session.Start(), 0);
    // Puts ReadKeys in place of the engine's key reader for this test only, and restores the old
    // reader when the test returns.
    const RestoreOnExit inputReader(gReadKeyFrameCounter, ReadKeys);
    session.RunFrames(3);
    ASSERT_NE(gMessageText->targetLayer, nullptr);
    EXPECT_EQ(LayerImageOf(gMessageText->targetLayer)->textTargetFlag, 1);
    // 3 × 16 = 48, since size=16 makes each full-width glyph 16 wide.
    EXPECT_EQ(gMessageText->penX, 48);  // three full-width characters of the fixed-pitch gothic
    EXPECT_EQ(gMessageText->waitingAtWait, 1);
    EXPECT_TRUE(LayerHasInk(gMessageText->targetLayer));
    // The script stays blocked at EndMessageText, so the query after it has not run and the
    // element keeps its initial -1.
    EXPECT_EQ(GetElementInt(1000, 0), -1);  // the task still waits
    // A press lasting one frame, then a release; the following frames let the script run its two
    // queries.
    gLeftButton = 1;
    session.RunFrames(1);
    gLeftButton = 0;
    session.RunFrames(2);
    EXPECT_EQ(GetElementInt(1000, 0), 0);  // the new page put the pen back
    EXPECT_EQ(GetElementInt(1000, 1), 0);
    EXPECT_FALSE(LayerHasInk(gMessageText->targetLayer));
    EXPECT_FALSE(session.QuitRequested());
}

TEST(MessageCommandsRun, WindowModeZeroEndsTheWaitAtOnce) {
    EngineSession session(kHiddenConfig + "int $1000 = 0\n:SYSTEM_START\n" + R"(
SetLayer path="msg" order=1 file="msg"
SetMessageWindow layer="msg" mode=0
AppendMessageText text=@"abc"
AppendMessageValue value=1.5
EndMessageText
$1000 = 1
Wait frames=100
)");
    session.Game().Write("msg.bmp", BlankBmp());
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    // AppendMessageValue writes the number with six decimals, so 1.5 becomes "1.500000".
    EXPECT_EQ(std::string(gMessageText->text), "abc1.500000");
    session.RunFrames(2);
    // With mode=0 the assignment after EndMessageText runs even though no key reader is installed
    // and nothing is pressed.
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    // The page is cleared as well: no elements are left and no ink stays on the layer.
    EXPECT_EQ(gMessageText->elementCount, 0u);
    EXPECT_FALSE(LayerHasInk(gMessageText->targetLayer));
}

TEST(MessageCommandsRun, StyleOperatorsTakeTheMessageStyleAndQueriesReadIt) {
    EngineSession session(kHiddenConfig + "int $1000[6] = -1\nstr $1001 = \"\"\n:SYSTEM_START\n" + R"(
SetTextStyle color=0x100 size=20
SetTextStyle slot=3 color+=0x10 size*=2
GetTextStyleInfo color=1 out=$1000[0]
GetTextStyleInfo fontcount=1 out=$1000[1]
GetTextStyleInfo fontcount=0 out=$1000[2]
GetTextStyleInfo glyphwidth=1 text="A" out=$1000[3]
GetTextStyleInfo glyphwidth=1 out=$1000[4]
GetTextStyleInfo face=1 font=1 out=$1001
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    EXPECT_FALSE(session.QuitRequested());
    // The slot starts from the message style set by the first command: 0x100 + 0x10 = 0x110, and
    // size 20 × 2 = 40.
    EXPECT_EQ(gFontSlots[3].colour, 0x110u);  // 0x100 of the message style + 0x10
    EXPECT_EQ(gFontSlots[3].characterSize, 40);
    EXPECT_EQ(gMessageText->colour, 0x100u);  // slot 3 leaves the message style alone
    EXPECT_EQ(GetElementInt(1000, 0), 0x100);
    EXPECT_EQ(GetElementInt(1000, 1), GetFontCount());
    // fontcount=0 still writes its output, as 0, rather than leaving the initial -1.
    EXPECT_EQ(GetElementInt(1000, 2), 0);
    EXPECT_EQ(GetElementInt(1000, 3), 10);  // half the size on the fixed-pitch gothic
    // Without text=, the width query writes 0.
    EXPECT_EQ(GetElementInt(1000, 4), 0);   // no text to measure
    // "ＭＳ ゴシック"
    EXPECT_STREQ(GetElementString(1001, 0), "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E");
}

// name becomes the test's suffix, line is the one script command under test, and code is the error
// number the reports must contain.
struct BadArgumentCase {
    const char* name;
    std::string line;
    int code;
};

// One engine per case (one case per test run).
class MessageCommandsBadArguments : public testing::TestWithParam<BadArgumentCase> {};

TEST_P(MessageCommandsBadArguments, EndTheGameWithTheirErrors) {
    const BadArgumentCase& c = GetParam();
    // The assignment after the bad line marks whether the script went on; the run must end before
    // $1000 reaches 7.
    EngineSession session(kHiddenConfig + "int $1000 = 0\n:SYSTEM_START\n" + c.line + "\n$1000 = 7\nWait frames=100\n");
    // Created before Start so reports from the first frames are captured.
    ReportCapture reports;
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    EXPECT_TRUE(reports.Has(c.code)) << c.line << "\n" << reports.Text();
    EXPECT_TRUE(session.QuitRequested()) << c.line;
    EXPECT_NE(GetElementInt(1000, 0), 7) << c.line;
}

INSTANTIATE_TEST_SUITE_P(Cases, MessageCommandsBadArguments,
                         testing::Values(
                             BadArgumentCase{"FontZero", "SetTextStyle font=0", kErrorArgumentBelowMinimum},
                             BadArgumentCase{"FontPastTheList", "SetTextStyle font=100000", kErrorFontAboveCount},
                             BadArgumentCase{"SlotEight", "SetTextStyle slot=8", 101000},
                             BadArgumentCase{"QueriedFontPastTheList", "GetTextStyleInfo face=1 font=100000 out=$1000",
                                             kErrorFontAboveCount},
                             BadArgumentCase{"MissingTarget", "SetMessageWindow layer=\"nosuch\"",
                                             kErrorLayerMissing},
                             BadArgumentCase{"MissingFolder", "SetMessageWindow layer=\"nofolder/x\"", 100230}),
                         [](const testing::TestParamInfo<BadArgumentCase>& info) { return std::string(info.param.name); });

}  // namespace
