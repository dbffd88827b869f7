// Typing the message text on the fake clock: speed, the reader's keys, line
// breaking, full pages and bad input.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/named_trees.h"
#include "graphics/fonts.h"
#include "graphics/message_text.h"
#include "platform/clock.h"
#include "script/task_context.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "layer_test_support.h"

namespace {

// "あ", "い", "。", "「", "！", "？"
const std::string kA = "\x82\xA0", kI = "\x82\xA2", kPeriod = "\x81\x42", kOpen = "\x81\x75";
const std::string kExclaim = "\x81\x49", kQuestion = "\x81\x48";

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

std::map<uint32_t, int64_t> gKeys;

int64_t TestKeys(uint32_t key) {
    auto found = gKeys.find(key);
    return found == gKeys.end() ? 0 : found->second;
}

// The text layer "text" (200 x 200, transparent) under a 400 x 400 root.
class MessageTest : public LayerTreeTest {
protected:
    static void SetUpTestSuite() {
        LayerTreeTest::SetUpTestSuite();
        BuildFontList();
    }
    void SetUp() override {
        LayerTreeTest::SetUp();
        LayerImageOf(gLayerTreeRoot)->width = 400;
        LayerImageOf(gLayerTreeRoot)->height = 400;
        ASSERT_EQ(CreateMessageTextBuffer(), 0);
        layer_ = Leaf("text", 200, 200, 0);
        gReadKeyFrameCounter = TestKeys;
        gKeys.clear();
        gMessageText->targetLayer = layer_;
        LayerImageOf(layer_)->textTargetFlag = 1;
        // The gothic is fixed pitch: two-byte characters advance by the size,
        // one-byte ones by half of it.
        SetCurrentFontSlot(0);
        SelectFontByIndex(0);
        StartFakeClock(1000);
    }
    void TearDown() override {
        ResetClock();
        LayerTreeTest::TearDown();
    }
    void Resize(int32_t w, int32_t h) {
        LayerImage& image = Img(layer_);
        image.pixels = AllocPixelBuffer(image.pixels, w, h, "text");
        image.width = w;
        image.height = h;
        std::memset(image.pixels, 0, size_t(w) * h * 4);
    }
    // Runs the setup again for one more case of a table.
    void Again() {
        TearDown();
        SetUp();
    }
    void Append(const std::string& text) { ASSERT_TRUE(AppendMessageTextBytes(text.data(), text.size(), false)); }
    // What the end command appends with the defaults, and the task's wait.
    void EndMessage() {
        AppendMessageControl(kElementWait);
        AppendMessageControl(kElementNewLine);
        AppendMessageControl(kElementNewPage);
        AppendMessageControl(kElementEnd);
        task_.messageWait = 1;
    }
    void Pass() { UpdateMessageWait(&task_); }
    bool AnyInk() {
        const LayerImage& image = Img(layer_);
        for (size_t i = 3; i < size_t(image.width) * image.height * 4; i += 4)
            if (image.pixels[i]) return true;
        return false;
    }

    TreeNode* layer_ = nullptr;
    TaskContext task_;
};

TEST_F(MessageTest, CharactersTypeAtTheSetSpeedAndTheFirstAtOnce) {
    gMessageText->characterDelay = 40;
    Append(kA + kI + "A" + kA);
    EndMessage();
    const MessageTextBuffer& m = *gMessageText;
    struct Step {
        uint32_t advance;   // ms since the previous pass
        uint32_t typed;     // bytes typed after the pass
    };
    // Full-width every 40 ms, half-width after 20, counted from the previous character's time.
    const Step steps[] = {{0, 2}, {39, 2}, {1, 4}, {19, 4}, {1, 5}, {39, 5}, {1, 7}};
    for (const Step& step : steps) {
        AdvanceFakeClock(step.advance);
        Pass();
        EXPECT_EQ(m.readOffset, step.typed) << "after " << step.advance;
    }
    EXPECT_EQ(m.waitingAtWait, 1);
    EXPECT_EQ(m.penX, 20 + 20 + 10 + 20);
    EXPECT_TRUE(AnyInk());
    EXPECT_EQ(Img(layer_).hasAlpha, 1);
    EXPECT_EQ(Img(gLayerTreeRoot).dirtyFlag, 1);  // the text layer's place is redrawn
}

TEST_F(MessageTest, ASlowFrameTypesSeveralCharactersAndKeepsTheAverage) {
    gMessageText->characterDelay = 40;
    Append(Repeat(kA, 6));
    EndMessage();
    Pass();
    AdvanceFakeClock(130);  // three delays and 10 ms of the fourth
    Pass();
    EXPECT_EQ(gMessageText->readOffset, 8u);
    AdvanceFakeClock(30);  // the fourth is due 40 ms after the third, not after this pass
    Pass();
    EXPECT_EQ(gMessageText->readOffset, 10u);
}

TEST_F(MessageTest, DelaysOutsideSixteenBitsAreKeptInRange) {
    struct Case {
        int32_t delay;
        uint32_t waitMs;  // until the second character types
    };
    for (const Case& c : {Case{-40, 0}, Case{100000, 32767}}) {
        Again();
        gMessageText->characterDelay = c.delay;
        Append(kA + kA);
        EndMessage();
        Pass();
        if (c.waitMs) {
            AdvanceFakeClock(c.waitMs - 1);
            Pass();
            EXPECT_EQ(gMessageText->readOffset, 2u) << c.delay;
            AdvanceFakeClock(1);
        }
        Pass();
        EXPECT_EQ(gMessageText->readOffset, 4u) << c.delay;
    }
}

TEST_F(MessageTest, TheReaderAdvancesWithAFreshPressOnly) {
    Append(kA);
    EndMessage();
    Pass();
    EXPECT_EQ(gMessageText->waitingAtWait, 1);
    gKeys[1] = 2;  // the left button held since the last frame: not a new press
    Pass();
    EXPECT_EQ(task_.messageWait, 1);
    gKeys[1] = 1;  // pressed in this frame
    Pass();
    EXPECT_EQ(gMessageText->waitingAtWait, 0);
    gKeys.clear();
    Pass();  // the new line, the new page and the end are typed
    EXPECT_EQ(task_.messageWait, 0);
    EXPECT_EQ(gMessageText->elementCount, 0u);
    EXPECT_EQ(gMessageText->penX, 0);
    EXPECT_EQ(gMessageText->penY, 0);
    EXPECT_FALSE(AnyInk());  // the new page cleared the layer
    // Enter works as well, and a key set to none never does.
    Append(kA);
    EndMessage();
    Pass();
    gKeys[13] = 1;
    Pass();
    Pass();
    EXPECT_EQ(task_.messageWait, 0);
}

TEST_F(MessageTest, HoldingSkipShowsEverythingAndPassesTheWaits) {
    gMessageText->characterDelay = 1000;
    Append(Repeat(kA, 3));
    AppendMessageControl(kElementWait);
    Append(Repeat(kI, 3));
    EndMessage();
    Pass();
    EXPECT_EQ(gMessageText->readOffset, 2u);
    gKeys[17] = 5;  // Ctrl held
    for (int i = 0; i < 4 && task_.messageWait; ++i) Pass();
    EXPECT_EQ(task_.messageWait, 0);
}

TEST_F(MessageTest, AWaitElementBeforeAnyKeyKeepsTheTaskWaiting) {
    Append(kA);
    EndMessage();
    for (int i = 0; i < 5; ++i) {
        AdvanceFakeClock(1000);
        Pass();
    }
    EXPECT_EQ(task_.messageWait, 1);
    EXPECT_EQ(gMessageText->waitingAtWait, 1);
}

TEST_F(MessageTest, WindowModeZeroDiscardsTheMessage) {
    gMessageText->windowMode = 0;
    Append(kA + kI);
    gMessageText->resetRequest = 1;  // what the end command asks in this mode
    AppendMessageControl(kElementEnd);
    task_.messageWait = 1;
    Pass();
    EXPECT_EQ(task_.messageWait, 0);
    EXPECT_EQ(gMessageText->elementCount, 0u);
    EXPECT_FALSE(AnyInk());
}

TEST_F(MessageTest, NoTargetTypesNothingAndKeepsWaiting) {
    gMessageText->targetLayer = nullptr;
    Append(kA);
    EndMessage();
    Pass();
    EXPECT_EQ(gMessageText->readOffset, 0u);
    EXPECT_EQ(task_.messageWait, 1);
    // Destroying the target layer clears the reference.
    gMessageText->targetLayer = layer_;
    DestroyLayer(layer_);
    layer_ = nullptr;
    EXPECT_EQ(gMessageText->targetLayer, nullptr);
}

// Layer 200 wide, size 20: a character at pen x sits in the last cell of the
// line from x = 158 on, in the last four cells from x = 118 on.
TEST_F(MessageTest, JapaneseLineBreaking) {
    struct Case {
        const char* name;
        std::string text;
        int32_t penX, penY;
    };
    const Case cases[] = {
        {"an ordinary character in the last cell moves on", Repeat(kA, 8) + kI, 20, 20},
        {"a full stop stays in the last cell", Repeat(kA, 8) + kPeriod, 180, 0},
        {"an opening bracket near the end starts the next line", Repeat(kA, 6) + kOpen, 20, 20},
        {"an opening bracket with room stays", Repeat(kA, 5) + kOpen, 120, 0},
        {"the pair stays together", Repeat(kA, 7) + kExclaim + kQuestion, 180, 0},
        {"a question mark alone moves on", Repeat(kA, 8) + kQuestion, 20, 20},
        {"one-byte characters never take the last cell", Repeat(kA, 8) + ".", 10, 20},
    };
    for (const Case& c : cases) {
        Again();
        Append(c.text);
        EndMessage();
        Pass();
        EXPECT_EQ(gMessageText->penX, c.penX) << c.name;
        EXPECT_EQ(gMessageText->penY, c.penY) << c.name;
        EXPECT_EQ(gMessageText->readOffset, gMessageText->textLength) << c.name;
    }
}

TEST_F(MessageTest, AFullPageDropsTheRestButHandlesControlElements) {
    Resize(200, 50);  // two lines of 20 fit: the next line at y = 40 would reach the bottom
    Append(Repeat(kA, 30));
    AppendMessageControl(kElementNewPage);
    Append(kA);  // its text went with the dropped rest
    EndMessage();
    Pass();
    EXPECT_EQ(gMessageText->readOffset, gMessageText->textLength);
    EXPECT_EQ(gMessageText->penX, 0);  // the page element reset the pen
    EXPECT_EQ(gMessageText->penY, 0);
    EXPECT_EQ(gMessageText->waitingAtWait, 1);
    EXPECT_FALSE(AnyInk());  // the page was cleared and the dropped character drew nothing
}

TEST_F(MessageTest, TextLimitAndBadBytes) {
    ReportRecorder reports;
    EXPECT_TRUE(AppendMessageTextBytes(std::string(8188, 'a').data(), 8188, false));
    EXPECT_TRUE(AppendMessageTextBytes("b", 1, false));  // 8189 bytes
    EXPECT_FALSE(AppendMessageTextBytes("c", 1, false)); // 8190 would be reached
    EXPECT_EQ(gMessageText->textLength, 8189u);
    EXPECT_EQ(gMessageText->elementCount, 8189u);
    // Control elements fill the arrays to 8192; the next is refused.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(AppendMessageControl(kElementNewLine));
    EXPECT_FALSE(AppendMessageControl(kElementNewLine));
    EXPECT_EQ(gMessageText->elementCount, kMessageElementLimit);
    EXPECT_EQ(reports.Codes(), std::vector<int>({kErrorMessageTextFull, kErrorMessageTextFull}));
    Again();
    // A lone lead byte at the end becomes a space; values keep only printable bytes.
    EXPECT_TRUE(AppendMessageTextBytes("a\x82", 2, false));
    EXPECT_TRUE(AppendMessageTextBytes("\x01\x82\xA0", 3, true));
    EXPECT_EQ(std::string(gMessageText->text), std::string("a  ") + kA);
    const std::string codes(reinterpret_cast<const char*>(gMessageText->codes));
    EXPECT_EQ(codes, "1112");
}

TEST_F(MessageTest, AnUnknownElementCodeStopsTypingWithItsError) {
    ReportRecorder reports;
    Append(kA);
    AppendMessageControl('Z');
    Append(kI);
    EndMessage();
    Pass();
    EXPECT_EQ(gMessageText->readOffset, 2u);
    EXPECT_EQ(reports.Codes(), std::vector<int>({kErrorMessageElementCode}));
}

TEST_F(MessageTest, LowerCaseControlsActAsUpperCase) {
    Append(kA);
    AppendMessageControl(kElementNewLineAlt);
    Append(kA);
    EndMessage();
    Pass();
    EXPECT_EQ(gMessageText->penY, 20);
    EXPECT_EQ(gMessageText->penX, 20);
    AppendMessageControl(kElementNewPageAlt);
    gKeys[1] = 1;
    Pass();
}

}  // namespace

namespace {

// The image operation command draws text onto a layer node directly.
TEST_F(MessageTest, GlyphsDrawnOntoALayerNodeMarkItsPlace) {
    GlyphStyle style;
    style.glyphFlag = 1;
    EXPECT_EQ(Img(gLayerTreeRoot).dirtyFlag, 0);
    EXPECT_EQ(DrawTextGlyph(kA.c_str(), style, 13, 10, 10, layer_), 20);
    EXPECT_EQ(Img(layer_).hasAlpha, 1);
    EXPECT_EQ(Img(gLayerTreeRoot).dirtyFlag, 1);
    EXPECT_TRUE(AnyInk());
    // A folder without pixels still measures the glyph.
    TreeNode* folder = CreateTreeNode(gLayerTreeRoot, "empty", kNodeFolder, 2);
    AttachNewLayerImage(folder);
    EXPECT_EQ(DrawTextGlyph(kA.c_str(), style, 0, 0, 0, folder), 20);
    EXPECT_EQ(DrawTextGlyph(kA.c_str(), style, 0, 0, 0, static_cast<TreeNode*>(nullptr)), 20);
}

}  // namespace
