// The clipboard, message box, dialog and tray icon commands from compiled
// scripts on the null window backend; the dialogs are answered by the
// platform's scripted responders.
#include <gtest/gtest.h>

#include <string>

#include "engine/desktop_commands.h"
#include "platform/clipboard.h"
#include "platform/dialogs.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"

namespace {

// "日本語" in Shift-JIS
const std::string kNihongo = "\x93\xfa\x96\x7b\x8c\xea";

// Fixture for the tests that record dialogs or install responders; each test starts with no
// recorded dialogs and empty responders.
class DesktopCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRecordedDialogs();
        SetDialogResponder({});
        SetTextDialogResponder({});
    }
    // Calling SetUp again clears after the test as well, so a responder whose lambda holds
    // references to the test's locals is not left installed once those locals are gone.
    void TearDown() override { SetUp(); }
};

// The long-text case expects 1024 bytes, so in leadAtLimit byte 1023 is a lead byte; its trail at
// 1024 is kept and the result is 1025 bytes long.
TEST(ClipboardFilter, ControlBytesLimitAndTwoByteCharacters) {
    const std::string longText(2000, 'x');
    std::string leadAtLimit(1023, 'y');
    leadAtLimit += "\x93\xfa" + std::string(10, 'z');
    struct Case {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"tabs and line ends dropped", "a\tb\r\nd", "abd"},
        {"long text cut at the limit", longText, std::string(1024, 'x')},
        {"a two-byte character at the limit kept whole", leadAtLimit, leadAtLimit.substr(0, 1025)},
        {"a lone lead byte at the text's end dropped", "ab\x93", "ab"},
        {"Japanese and half-width kana kept", kNihongo + "\xb1z", kNihongo + "\xb1z"},
        {"a trail byte below 0x20 stays with its lead", "\x81\x1f" "c", "\x81\x1f" "c"},
    };
    // Each failing case is named through c.name.
    for (const Case& c : cases) EXPECT_EQ(FilterClipboardText(c.in, kClipboardReadLimit), c.out) << c.name;
}

// The text is "a" followed by two-byte characters. A cut at 2 bytes would end inside the first
// two-byte character, so only "a" is kept. At 3 bytes the whole character fits. A limit past the
// end returns the text unchanged.
TEST(ClipboardFilter, CutAtCharacterNeverSplitsATwoByteCharacter) {
    EXPECT_EQ(CutAtCharacter("a" + kNihongo, 2), "a");
    EXPECT_EQ(CutAtCharacter("a" + kNihongo, 3), "a\x93\xfa");
    EXPECT_EQ(CutAtCharacter("abc", 10), "abc");
}

// The first copy lacks copy=0 and changes nothing. The second puts the raw text, tab included, on
// the host clipboard. Only the read with read=0 fills $1000, and it goes through the filter on the
// way.
TEST_F(DesktopCommands, ClipboardRoundTripAndCopyWithoutItsFlag) {
    EngineSession session(kHiddenConfig + "str $1000 = \"-\"\nstr $1001 = \"-\"\n:SYSTEM_START\n" +
                          "CopyTextToClipboard text=\"ignored\"\n"
                          "CopyTextToClipboard copy=0 text=\"日本語\ta\"\n"
                          "ReadClipboardText read=0 out=$1000\n"
                          "ReadClipboardText out=$1001\n"
                          "Wait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    // One frame runs every command up to the Wait.
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(std::string(GetElementString(1000, 0)), kNihongo + "a") << "the tab is dropped";
    EXPECT_STREQ(GetElementString(1001, 0), "-") << "without id 0 nothing is read";
    // The host clipboard still holds the tab, so filtering happens when reading, not when copying.
    EXPECT_EQ(GetHostClipboardText().value_or(""), kNihongo + "\ta");
}

TEST_F(DesktopCommands, MessageBoxButtonsIconsAndAnswers) {
    // The responder answers each box with its last button (Cancel, No or OK).
    SetDialogResponder([](const DialogRecord& r) {
        // Each button set is answered with its last button. The expected results below are
        // therefore 1 for OK, 2 for Cancel of OK/Cancel and for No, and 3 for Cancel of
        // Yes/No/Cancel.
        switch (r.buttons) {
            case DialogButtons::kOk: return kAnswerOk;
            case DialogButtons::kOkCancel: return kAnswerCancel;
            case DialogButtons::kYesNo: return kAnswerNo;
            case DialogButtons::kYesNoCancel: return kAnswerCancel;
        }
        return kAnswerOk;
    });
    // Six boxes are asked for, but the silent one records nothing. Five records come back, and the
    // float box is the fifth.
    EngineSession session(kHiddenConfig + "int $1000[6] = -1\nfloat $1001 = -1.0\n:SYSTEM_START\n" + R"(
ShowMessageBox title="T" text="ok" out=$1000[0] icon=1
ShowMessageBox text="okcancel" okcancel=1 out=$1000[1] button=2 icon=4
ShowMessageBox text="yesno" yesno=1 out=$1000[2] icon=2
ShowMessageBox text="ync" okcancel=1 yesnocancel=1 out=$1000[3] button=3 icon=3
ShowMessageBox text="silent" dialog=1 silent=1 out=$1000[4]
ShowMessageBox text="float" yesno=1 out=$1001 icon=9
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_EQ(GetElementInt(1000, 1), 2) << "Cancel of OK/Cancel";
    EXPECT_EQ(GetElementInt(1000, 2), 2) << "No of Yes/No";
    EXPECT_EQ(GetElementInt(1000, 3), 3) << "Yes/No/Cancel wins over OK/Cancel; Cancel is 3";
    EXPECT_EQ(GetElementInt(1000, 4), -1) << "id 20 shows nothing, even with id 16";
    EXPECT_EQ(GetElementDouble(1001, 0), 2.0) << "a float element takes the answer as a double";
    const std::vector<DialogRecord> boxes = RecordedDialogs();
    // boxes[4] is the float box: its icon=9 matches no icon and becomes kNone.
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[0].caption, "T");
    EXPECT_EQ(boxes[0].icon, DialogIcon::kInformation);
    EXPECT_EQ(boxes[1].icon, DialogIcon::kError);
    // button=2 gives defaultButton 1 and button=3 gives 2, so the record counts buttons from zero.
    EXPECT_EQ(boxes[1].defaultButton, 1);
    EXPECT_EQ(boxes[2].icon, DialogIcon::kQuestion);
    EXPECT_EQ(boxes[3].buttons, DialogButtons::kYesNoCancel);
    EXPECT_EQ(boxes[3].icon, DialogIcon::kWarning);
    EXPECT_EQ(boxes[3].defaultButton, 2);
    EXPECT_EQ(boxes[4].icon, DialogIcon::kNone);
}

// The script writes a message box answer into a str variable.
TEST_F(DesktopCommands, AnswerIntoATextVariableStopsTheGame) {
    EngineSession session(kHiddenConfig + "str $1000 = \"x\"\n:SYSTEM_START\n"
                                    "ShowMessageBox text=\"a\" out=$1000\nWait frames=100\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    EXPECT_TRUE(session.QuitRequested()) << "error 101140 is fatal";
    // The failed command writes nothing into the text variable.
    EXPECT_STREQ(GetElementString(1000, 0), "x");
}

TEST_F(DesktopCommands, InputDialogAnswersOneAndKeepsItsLimit) {
    std::vector<std::string> answers = {"abcdef", kNihongo + "xyz", ""};
    size_t next = 0;
    // Hands out the three answers in order, then nullopt. The fourth dialog therefore goes
    // unanswered and keeps its default text.
    SetTextDialogResponder([&](const DialogRecord&) -> std::optional<std::string> {
        if (next >= answers.size()) return std::nullopt;
        return answers[next++];
    });
    EngineSession session(kHiddenConfig + "int $1000[4] = -1\nstr $1001[4] = \"-\"\n:SYSTEM_START\n" + R"(
ShowMessageBox title="名前" text="入力" default="def" dialog=1 input=$1001[0] out=$1000[0] limit=4
ShowMessageBox dialog=1 input=$1001[1] out=$1000[1] limit=2
ShowMessageBox dialog=1 input=$1001[2] out=$1000[2] limit=-5
ShowMessageBox dialog=1 default="kept" input=$1001[3] out=$1000[3] limit=99999999999
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(GetElementInt(1000, i), 1) << "the input dialog always answers 1";
    EXPECT_STREQ(GetElementString(1001, 0), "abcd") << "cut to 4 characters";
    // limit=2 counts characters, not bytes: two two-byte characters make 4 bytes, so the third
    // character and "xyz" are cut.
    EXPECT_EQ(std::string(GetElementString(1001, 1)), kNihongo.substr(0, 4)) << "2 characters, 4 bytes";
    EXPECT_STREQ(GetElementString(1001, 2), "") << "an empty answer, a negative limit";
    EXPECT_STREQ(GetElementString(1001, 3), "kept") << "no answer keeps the default text";
    const std::vector<DialogRecord> dialogs = RecordedDialogs();
    ASSERT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[0].kind, DialogRecord::kInputDialog);
    EXPECT_EQ(dialogs[0].defaultText, "def");
    EXPECT_EQ(dialogs[0].limitChars, 4);
    // Both limit=-5 and limit=99999999999 fall back to kDialogTextMaxBytes in the record.
    EXPECT_EQ(dialogs[2].limitChars, kDialogTextMaxBytes) << "absurd limits mean what the dialog holds";
    EXPECT_EQ(dialogs[3].limitChars, kDialogTextMaxBytes);
}

TEST_F(DesktopCommands, NumberedFunctionsAndTheCommentEditor) {
    // Answers for the three comment editors, in order: a two-line text, a Cancel (nullopt), and
    // 300 bytes, which is more than kCommentMaxBytes.
    std::vector<std::optional<std::string>> answers = {std::string("first\r\nline"), std::nullopt,
                                                       std::string(300, 'w')};
    size_t next = 0;
    std::vector<std::string> offered;
    // Records the default text each editor offers, then hands out the next answer.
    SetTextDialogResponder([&](const DialogRecord& r) {
        offered.push_back(r.defaultText);
        return answers[next++];
    });
    EngineSession session(kHiddenConfig + "int $1000[4] = -1\nfloat $1001 = 0.0\nstr $1002[4] = \"-\"\n"
                                    "str $1003 = \"start\"\n:SYSTEM_START\n" + R"(
CallNumberedFunction function=10205 out=$1002[0]
CallNumberedFunction function=1 out=$1000[0]
CallNumberedFunction function=1 out=$1001
CallNumberedFunction function=10201 out=$1000[1] input=$1003
CallNumberedFunction function=10205 out=$1002[1]
CallNumberedFunction function=10201 out=$1000[2] input=$1003
CallNumberedFunction function=10205 out=$1002[2]
CallNumberedFunction function=10201 out=$1000[3] input=$1003
CallNumberedFunction function=10205 out=$1002[3]
CallNumberedFunction function=77 out=$1000[0]
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_STREQ(GetElementString(1002, 0), "") << "10205 before any 10201";
    // function=1 wrote 502 into $1000[0], and function 77 left it unchanged.
    EXPECT_EQ(GetElementInt(1000, 0), 502) << "unknown numbers change nothing";
    EXPECT_EQ(GetElementDouble(1001, 0), 502.0);
    EXPECT_EQ(GetElementInt(1000, 1), 1);
    EXPECT_STREQ(GetElementString(1002, 1), "first\r\nline");
    EXPECT_EQ(GetElementInt(1000, 2), 0) << "Cancel";
    // With a nullopt answer the out value becomes 0, and 10205 still returns the text of the first
    // edit.
    EXPECT_STREQ(GetElementString(1002, 2), "first\r\nline") << "Cancel keeps the text edited last";
    EXPECT_EQ(GetElementInt(1000, 3), 1);
    // The 300-byte answer is cut to kCommentMaxBytes.
    EXPECT_EQ(std::string(GetElementString(1002, 3)), std::string(kCommentMaxBytes, 'w')) << "the 256-byte limit";
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], "start");
    // The editor is recorded as a comment dialog, not as an input dialog.
    EXPECT_EQ(RecordedDialogs()[0].kind, DialogRecord::kCommentDialog);
}

// Each SetTrayIcon is followed by Wait frames=1. Every RunFrames(1) below therefore moves the
// script on by one command, and the icon can be checked between commands.
TEST_F(DesktopCommands, TrayIconStateSizeBoxAndTooltip) {
    // 70 bytes of tooltip: 63 bytes hold 31 two-byte characters.
    std::string tip;
    for (int i = 0; i < 35; ++i) tip += "日";
    EngineSession session(kHiddenConfig + ":SYSTEM_START\n" + R"(
SetLayer path="icon" order=1 file="none" width=16 height=16
SetLayer path="big" order=2 file="none" width=32 height=32
SetTrayIcon show=1
Wait frames=1
SetTrayIcon tip=")" + tip + R"("
Wait frames=1
SetTrayIcon show=1 layer="big"
Wait frames=1
SetTrayIcon show=1 layer="icon"
Wait frames=1
SetTrayIcon show=1 layer="missing" tip="unchanged"
Wait frames=1
SetTrayIcon show=0
Wait frames=100
)");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    TrayIconView icon = CurrentTrayIcon();
    EXPECT_TRUE(icon.shown);
    EXPECT_FALSE(icon.hasPicture) << "no layer: the program icon";
    session.RunFrames(1);
    EXPECT_EQ(CurrentTrayIcon().tooltip.size(), 62u) << "63 bytes hold 31 characters";
    session.RunFrames(1);
    // The 32 x 32 layer is refused: the icon gets no picture, and a single size box is shown
    // instead.
    EXPECT_FALSE(CurrentTrayIcon().hasPicture);
    ASSERT_EQ(RecordedDialogs().size(), 1u);
    // The size box text names the accepted size, 16x16.
    EXPECT_NE(RecordedDialogs()[0].text.find("16x16"), std::string::npos) << "the size box names 16 x 16";
    session.RunFrames(1);
    EXPECT_TRUE(CurrentTrayIcon().hasPicture);
    session.RunFrames(1);
    // The missing layer stops the command before tip="unchanged" is applied. The 62-byte tooltip
    // and the 16x16 picture both stay.
    EXPECT_EQ(CurrentTrayIcon().tooltip.size(), 62u) << "a missing layer ends the command first";
    EXPECT_TRUE(CurrentTrayIcon().hasPicture);
    session.RunFrames(1);
    // show=0 hides the icon without asking the game to quit.
    EXPECT_FALSE(CurrentTrayIcon().shown);
    EXPECT_FALSE(session.QuitRequested());
}

}  // namespace
