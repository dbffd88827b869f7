// Message boxes and the error dialog without a display: recorded, answered by
// the responder or by their defaults, and always written to standard error.
#include <gtest/gtest.h>

#include "platform/dialogs.h"
#include "platform/window_system.h"

namespace {

// Expected labels of the error dialog's buttons, in the same byte encoding as the other captions
// given to the dialogs in this file.
const char* const kEdit = "\x95\xd2\x8f\x57(&E)";   // 編集(&E)
const char* const kClose = "\x8f\x49\x97\xb9(&X)";  // 終了(&X)

class Dialogs : public ::testing::Test {
protected:
    // Clearing the record and the responder on both sides keeps each test counting only its own
    // boxes and answers.
    void SetUp() override {
        ClearRecordedDialogs();
        SetDialogResponder({});
    }
    void TearDown() override {
        SetDialogResponder({});
        ClearRecordedDialogs();
        // Some tests start the null backend, so it is shut down after each one.
        ShutdownWindowSystem();
    }
};

// No window system and no responder: each answer comes from the default button, and an index
// outside the buttons (2 on an Ok box, 5 or -1) gives the first button, so Ok or Yes.
TEST_F(Dialogs, DefaultAnswersFollowTheDefaultButton) {
    struct Case {
        DialogButtons buttons;
        int defaultButton;
        int answer;
    } cases[] = {
        {DialogButtons::kOk, 0, kAnswerOk},           {DialogButtons::kOk, 2, kAnswerOk},
        {DialogButtons::kOkCancel, 1, kAnswerCancel}, {DialogButtons::kYesNo, 0, kAnswerYes},
        {DialogButtons::kYesNo, 1, kAnswerNo},        {DialogButtons::kYesNoCancel, 2, kAnswerCancel},
        {DialogButtons::kYesNoCancel, -1, kAnswerYes}, {DialogButtons::kYesNo, 5, kAnswerYes},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShowPlatformMessageBox("c", "t", c.buttons, DialogIcon::kNone, c.defaultButton), c.answer)
            << static_cast<int>(c.buttons) << " " << c.defaultButton;
    // A box is recorded even when no one answers it.
    EXPECT_EQ(RecordedDialogs().size(), std::size(cases));
}

TEST_F(Dialogs, ResponderAnswersAndEveryBoxIsRecorded) {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
    std::vector<int> answers = {kAnswerNo, kAnswerCancel};
    // Hands out the queued answers in order: the first box gets No, the second gets Cancel.
    SetDialogResponder([&](const DialogRecord&) {
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    });
    EXPECT_EQ(ShowPlatformMessageBox("\x8f\xee\x95\xf1", "A\nB", DialogButtons::kYesNo, DialogIcon::kQuestion, 0),
              kAnswerNo);
    // Cancel is not a button of a Yes/No box: the default answer stands.
    EXPECT_EQ(ShowPlatformMessageBox(nullptr, nullptr, DialogButtons::kYesNo, DialogIcon::kNone, 1), kAnswerNo);

    std::vector<DialogRecord> seen = RecordedDialogs();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, DialogRecord::kMessageBox);
    EXPECT_EQ(seen[0].caption, "\x8f\xee\x95\xf1");  // 情報
    EXPECT_EQ(seen[0].text, "A\nB");
    EXPECT_EQ(seen[0].icon, DialogIcon::kQuestion);
    EXPECT_EQ(seen[0].buttonLabels,
              (std::vector<std::string>{"\x82\xcd\x82\xa2", "\x82\xa2\x82\xa2\x82\xa6"}));  // はい, いいえ
    // A null caption is recorded as an empty string.
    EXPECT_EQ(seen[1].caption, "");
    EXPECT_EQ(seen[1].defaultButton, 1);
}

TEST_F(Dialogs, ErrorDialogIsRecordedWithItsCaptionAndButtons) {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
    // Without a responder the error dialog returns 0, whether or not it shows the edit button.
    EXPECT_EQ(ShowPlatformErrorDialog("QORVEL Debug Info.", "text", true), 0) << "closed without a responder";
    EXPECT_EQ(ShowPlatformErrorDialog("QORVEL Debug Info.", "text", false), 0);
    // Answers 1 to every error dialog; that choice only stands when the third argument put an edit
    // button on it, as the second pair of calls shows.
    SetDialogResponder([](const DialogRecord& r) { return r.kind == DialogRecord::kErrorDialog ? 1 : 0; });
    EXPECT_EQ(ShowPlatformErrorDialog("License Information", "text", true), 1) << "edit chosen";
    EXPECT_EQ(ShowPlatformErrorDialog("QORVEL Debug Info.", "text", false), 0) << "no edit button to choose";

    std::vector<DialogRecord> seen = RecordedDialogs();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].kind, DialogRecord::kErrorDialog);
    EXPECT_EQ(seen[0].caption, "QORVEL Debug Info.");
    // With the edit flag there are two buttons, edit then close; without it only close.
    EXPECT_EQ(seen[0].buttonLabels, (std::vector<std::string>{kEdit, kClose}));
    EXPECT_EQ(seen[1].buttonLabels, (std::vector<std::string>{kClose}));
    EXPECT_EQ(seen[2].caption, "License Information");
}

TEST_F(Dialogs, TextsGoToStandardErrorInUtf8) {
    // Everything written to standard error until GetCapturedStderr is collected.
    testing::internal::CaptureStderr();
    ShowPlatformMessageBox("\x83\x47\x83\x89\x81\x5b", "\x83\x5c\x83\x74\x83\x67", DialogButtons::kOk,
                           DialogIcon::kError, 0);  // エラー, ソフト
    ShowPlatformErrorDialog("QORVEL Debug Info.", "line1\r\nline2\nline3", false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC"), std::string::npos) << err;  // エラー
    EXPECT_NE(err.find("\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88"), std::string::npos) << err;  // ソフト
    EXPECT_NE(err.find("QORVEL Debug Info."), std::string::npos);
    // The CR LF pair comes out as a single LF, so every line ends once.
    EXPECT_NE(err.find("line1\nline2\nline3"), std::string::npos) << "one line end each";
}

}  // namespace
