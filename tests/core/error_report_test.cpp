/*
 * Tests the error reporter. It loads error texts from qvbin\qve.qbn alongside built-in texts and
 * formats reports, adding a script-location prefix when one exists. Only the first report's dialog
 * is shown, yet every fatal report requests a quit, and a thread can hand its dialog to the window
 * thread. The fixture runs each test in a fresh temporary working folder, with a stub location
 * hook (gSource, gLine) and the platform's recorded dialogs in place of real windows. It restores
 * the folder and globals afterwards. Helper tests cover file-name extraction, editor command lines
 * and message-box formatting.
 */
#include "core/error_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config_files.h"
#include "core/editor_jump.h"
#include "core/engine_state.h"
#include "core/error_texts.h"
#include "platform/dialogs.h"
#include "tests/support/bounded_waits.h"
#include "tests/support/test_paths.h"

namespace {

// One recorded error dialog; withEditButton is true exactly when the dialog carried two button
// labels.
struct ShownDialog {
    std::string caption;
    std::string text;
    bool withEditButton;
};

// The error dialogs opened so far (the platform records them without a display).
std::vector<ShownDialog> ShownErrorDialogs() {
    std::vector<ShownDialog> shown;
    for (const DialogRecord& r : RecordedDialogs()) {
        // Only error dialogs are kept, so message boxes recorded by the same platform layer do not
        // change the counts the tests check.
        if (r.kind == DialogRecord::kErrorDialog) shown.push_back({r.caption, r.text, r.buttonLabels.size() == 2});
    }
    return shown;
}

// State read by CurrentLocation: while gSource is null there is no current script task, and the
// reporter writes no location prefix.
const char* gSource = nullptr;
int32_t gLine = 0;
// Installed as gCurrentScriptLocation in SetUp; it returns false while gSource is null, otherwise
// it hands back gSource and gLine through the out-pointers.
bool CurrentLocation(const char** sourceName, int32_t* line) {
    if (!gSource) return false;
    *sourceName = gSource;
    *line = gLine;
    return true;
}

// Writes a qve.qbn: 8 unread bytes, the count, 4 unread bytes, then the records.
std::vector<uint8_t> ErrorTextFile(uint32_t count, const std::vector<std::pair<uint32_t, std::string>>& records) {
    // The 16 header bytes are 0xEE, so any use of the unread bytes would show; bytes 8 to 11 take
    // the count little-endian, e.g. count 3 gives 03 00 00 00.
    std::vector<uint8_t> bytes(16, 0xEE);
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(count >> (8 * i));
    for (const auto& [code, text] : records) {
        // Each record is a 4-byte little-endian code, the text and a NUL; code 100230 (0x18786) is
        // written as 86 87 01 00.
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(code >> (8 * i)));
        bytes.insert(bytes.end(), text.begin(), text.end());
        bytes.push_back(0);
    }
    return bytes;
}

class ErrorReports : public ::testing::Test {
protected:
    // Clearing the reports and dialog records first matters because only the first report of a run
    // shows a dialog; the working folder is switched last so the relative qvbin folder resolves
    // inside the temporary folder.
    void SetUp() override {
        ResetErrorReports();
        ClearRecordedDialogs();
        // An empty responder drops any answer function a previous test installed.
        SetDialogResponder({});
        gSource = nullptr;
        gQuitRequested = 0;
        gCurrentScriptLocation = CurrentLocation;
        gConfig.debugMode = 0;
        oldFolder_ = std::filesystem::current_path();
        folder_ = MakeTempDir("errors");
        std::filesystem::create_directories(folder_ / "qvbin");
        std::filesystem::current_path(folder_);
    }
    void TearDown() override {
        // The old folder is restored first so the temporary folder is no longer the working
        // directory.
        std::filesystem::current_path(oldFolder_);
        ResetErrorReports();
        gQuitRequested = 0;
        gCurrentScriptLocation = nullptr;
        gConfig.debugMode = 0;
        ClearRecordedDialogs();
    }
    void WriteTexts(const std::vector<uint8_t>& bytes) {
        // Each call truncates and rewrites the file; the temporary stream closes at the end of the
        // statement, so the bytes are on disk before LoadErrorTexts runs.
        std::ofstream(folder_ / "qvbin" / "qve.qbn", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path folder_, oldFolder_;
};

// メモリ不足です。
const std::string kMemoryText = "\x83\x81\x83\x82\x83\x8A\x95s\x91\xAB\x82\xC5\x82\xB7\x81" "B";

}  // namespace

TEST_F(ErrorReports, TextsFromTheFileAndBuiltInTexts) {
    WriteTexts(ErrorTextFile(3, {{100230, "[%s] folder missing"},
                                 {100010, "file text for memory"},
                                 {101250, "%s: no layer %s"}}));
    ASSERT_EQ(LoadErrorTexts(), 0);
    EXPECT_STREQ(FindErrorText(100230), "[%s] folder missing");
    EXPECT_STREQ(FindErrorText(101250), "%s: no layer %s");
    EXPECT_EQ(FindErrorText(100010), kMemoryText);  // the built-in text wins
    EXPECT_STREQ(FindErrorText(123456), GenericErrorText());
    EXPECT_NE(std::string(FindErrorText(100000)).find("libjpeg-turbo"), std::string::npos);

    ReportScriptError(101250, kFatal, "LAYER", "W0/bg");
    const auto shown = ShownErrorDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, kDebugInfoCaption);
    EXPECT_EQ(shown[0].text, "LAYER: no layer W0/bg");
    EXPECT_STREQ(gErrorMessageBuffer, "%s: no layer %s");
    EXPECT_FALSE(gErrorLocation.present);
    EXPECT_EQ(gErrorLocation.line, 1);
}

TEST_F(ErrorReports, DamagedFilesKeepTheWholeRecords) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> found, missing;
    };
    // Only records read whole are kept. Each variant is loaded after ResetErrorReports, loading
    // still returns 0, and no quit is requested.
    std::vector<uint8_t> unterminated = ErrorTextFile(2, {{100230, "kept"}, {100240, "cut"}});
    // Without its terminating NUL the second text is incomplete, so code 100240 is dropped while
    // 100230 stays.
    unterminated.pop_back();  // the last text runs to the end of the file
    std::vector<uint8_t> halfCode = ErrorTextFile(2, {{100230, "kept"}});
    // Two stray bytes are fewer than a 4-byte code, so no record is made from them.
    halfCode.insert(halfCode.end(), {0x10, 0x88});
    std::vector<std::pair<uint32_t, std::string>> many;
    // With 300 records and count 300, codes 200000 to 200255 are found and 200256 upward are not:
    // at most 256 records are kept.
    for (uint32_t i = 0; i < 300; ++i) many.push_back({200000 + i, "t" + std::to_string(i)});
    const Case cases[] = {
        {"empty file", {}, {}, {100230}},
        {"short header", {1, 2, 3, 4, 5, 6, 7, 8, 9, 0}, {}, {100230}},
        {"count past the file", ErrorTextFile(0xFFFFFFFF, {{100230, "kept"}}), {100230}, {}},
        {"unterminated text", unterminated, {100230}, {100240}},
        {"half a code", halfCode, {100230}, {}},
        {"more than 256 records", ErrorTextFile(300, many), {200000, 200255}, {200256, 200299}},
        {"count below the records", ErrorTextFile(1, {{100230, "kept"}, {100240, "unread"}}), {100230}, {100240}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetErrorReports();
        WriteTexts(c.bytes);
        EXPECT_EQ(LoadErrorTexts(), 0);
        // A found code gives any text other than the generic one; a missing code gives exactly the
        // generic text.
        for (uint32_t code : c.found) EXPECT_STRNE(FindErrorText(static_cast<int>(code)), GenericErrorText()) << code;
        for (uint32_t code : c.missing) EXPECT_STREQ(FindErrorText(static_cast<int>(code)), GenericErrorText()) << code;
    }
    EXPECT_EQ(gQuitRequested.load(), 0);
}

TEST_F(ErrorReports, MissingFileIsReported) {
    // A missing file returns -1, requests a quit and shows one dialog naming the path with a
    // backslash separator.
    EXPECT_EQ(LoadErrorTexts(), -1);
    EXPECT_EQ(gQuitRequested.load(), 1);
    const auto shown = ShownErrorDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].text.find("qvbin\\qve.qbn"), std::string::npos);
    // Before the file is loaded only built-in and generic texts exist.
    EXPECT_EQ(FindErrorText(100010), kMemoryText);
    EXPECT_STREQ(FindErrorText(100230), GenericErrorText());
}

TEST_F(ErrorReports, LocationPrefixComesFromTheCurrentScript) {
    WriteTexts(ErrorTextFile(1, {{100230, "[%s] missing"}}));
    ASSERT_EQ(LoadErrorTexts(), 0);
    // The "%d" in the source name must be copied literally into both buffers, not taken as a
    // placeholder.
    gSource = "scr\\100%d.txt";  // a "%" in a source name is shown as it stands
    gLine = 12;
    ReportScriptError(100230, kFatal, "x");
    // [対象ファイル]\n...\n\n[場所]\n12 行目\n\n[内容]\n\n
    const std::string prefix = "[\x91\xCE\x8F\xDB\x83t\x83@\x83" "C\x83\x8B]\nscr\\100%d.txt\n\n[\x8F\xEA\x8F\x8A]\n12 "
                               "\x8Ds\x96\xDA\n\n[\x93\xE0\x97" "e]\n\n";
    // The dialog buffer holds the prefix plus the formatted text; the message buffer holds the
    // same prefix plus the template.
    EXPECT_EQ(std::string(gErrorDialogBuffer), prefix + "[x] missing");
    EXPECT_EQ(std::string(gErrorMessageBuffer), prefix + "[%s] missing");
    EXPECT_TRUE(gErrorLocation.present);
    EXPECT_STREQ(gErrorLocation.sourceName, "scr\\100%d.txt");
    EXPECT_EQ(gErrorLocation.line, 12);
    ASSERT_EQ(ShownErrorDialogs().size(), 1u);
    EXPECT_EQ(ShownErrorDialogs()[0].text, gErrorDialogBuffer);

    // The reporter without location, and the script reporter with no current task.
    ReportError(100230, kNonFatal, "y");
    EXPECT_STREQ(gErrorDialogBuffer, "[y] missing");
    EXPECT_FALSE(gErrorLocation.present);
    gSource = nullptr;
    ReportScriptError(100230, kNonFatal, "z");
    EXPECT_STREQ(gErrorDialogBuffer, "[z] missing");
    EXPECT_EQ(gErrorLocation.line, 1);
}

TEST_F(ErrorReports, OnlyTheFirstReportIsShownButEveryFatalOneQuits) {
    // The first report is non-fatal, so its dialog is the one shown. The fatal report after it
    // still sets the quit flag, and the later non-fatal report leaves the flag set.
    ReportErrorNoArgs(105210, kNonFatal);
    EXPECT_EQ(gQuitRequested.load(), 0);
    ReportErrorNoArgs(100010, kFatal);
    EXPECT_EQ(gQuitRequested.load(), 1);
    ReportErrorNoArgs(105220, kNonFatal);  // does not cancel the quit
    EXPECT_EQ(gQuitRequested.load(), 1);
    const auto shown = ShownErrorDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, GenericErrorText());  // the first report's text, not the fatal one's
    EXPECT_STREQ(gErrorDialogBuffer, GenericErrorText());  // the buffers follow every report

    // The build routines alone also set the quit state.
    gQuitRequested = 0;
    EXPECT_STREQ(BuildErrorText(100010, kNonFatal), kMemoryText.c_str());
    EXPECT_EQ(gQuitRequested.load(), 0);
    BuildScriptErrorText(100010, kFatal);
    EXPECT_EQ(gQuitRequested.load(), 1);
}

// A thread that must not wait for the window thread leaves its dialog to be
// opened there: nothing is shown on the reporting thread, the report still
// asks for the quit, and the window thread opens the first report's dialog once.
TEST_F(ErrorReports, AThreadThatHandsItsDialogOverLeavesItToTheWindowThread) {
    // BoundedThread's Join returning false fails the test with the message given, which would mean
    // the reporter blocked.
    BoundedThread reporter([] {
        HandErrorDialogsOverOnThisThread();
        ReportErrorNoArgs(100010, kFatal);
        ReportErrorNoArgs(105210, kNonFatal);
    });
    ASSERT_TRUE(reporter.Join()) << "the reporting thread waits for the window thread";
    EXPECT_EQ(gQuitRequested.load(), 1);
    EXPECT_TRUE(ShownErrorDialogs().empty());
    // The second call shows nothing, so a handed-over dialog is shown once and then consumed.
    ShowHandedOverErrorDialog();
    ShowHandedOverErrorDialog();
    const auto shown = ShownErrorDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, kMemoryText);
    // A thread that does not hand over opens its dialog at once.
    ResetErrorReports();
    ReportErrorNoArgs(100010, kFatal);
    EXPECT_EQ(ShownErrorDialogs().size(), 2u);
    ShowHandedOverErrorDialog();
    EXPECT_EQ(ShownErrorDialogs().size(), 2u);
}

TEST_F(ErrorReports, PlaceholderMismatchShowsTheGenericText) {
    WriteTexts(ErrorTextFile(4, {{101000, "value %d of %s"},
                                 {101010, "too many %s %s %s"},
                                 {101020, "%n written"},
                                 {101030, "%5.1f%% done"}}));
    ASSERT_EQ(LoadErrorTexts(), 0);
    struct Case {
        int code;
        std::vector<ReportArg> args;
        const char* shown;  // null: the generic text
    };
    // Arguments must match the placeholders in number and type, and a writing %n is refused; any
    // mismatch shows the generic text. %5.1f pads 12.25 to " 12.2", and %% prints one percent
    // sign.
    const Case cases[] = {
        {101000, {7, "x"}, "value 7 of x"},
        {101000, {"x", 7}, nullptr},       // wrong types
        {101000, {7}, nullptr},            // too few
        {101010, {"a"}, nullptr},
        {101020, {1}, nullptr},            // a placeholder that writes
        {101030, {12.25}, " 12.2% done"},
        {104060, {}, nullptr},             // a built-in text needs its argument too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The argument list is an initializer list fixed at compile time, so each argument count
        // of 0, 1 or 2 needs its own call.
        switch (c.args.size()) {
            case 0: ReportErrorArgs(c.code, kNonFatal, {}); break;
            case 1: ReportErrorArgs(c.code, kNonFatal, {c.args[0]}); break;
            default: ReportErrorArgs(c.code, kNonFatal, {c.args[0], c.args[1]}); break;
        }
        EXPECT_STREQ(gErrorDialogBuffer, c.shown ? c.shown : GenericErrorText());
    }
}

TEST_F(ErrorReports, LongTextsAreCutAtACharacterBoundary) {
    // 1022 ASCII bytes and a two-byte character: the character does not fit.
    std::string text(1022, 'a');
    text += "\x82\xA0";
    WriteTexts(ErrorTextFile(1, {{100230, text}}));
    ASSERT_EQ(LoadErrorTexts(), 0);
    ReportErrorNoArgs(100230, kFatal);
    EXPECT_EQ(std::string(gErrorDialogBuffer), std::string(1022, 'a'));
}

TEST_F(ErrorReports, EditButtonOnlyInDebugModeWithALocation) {
    // Debug mode with no location, and a location without debug mode, both give a dialog without
    // the edit button.
    for (bool debug : {true, false}) {
        ResetErrorReports();
        ClearRecordedDialogs();
        gConfig.debugMode = debug ? 1 : 0;
        gSource = debug ? nullptr : "main.txt";
        ReportScriptErrorNoArgs(100010, kFatal);
        const auto shown = ShownErrorDialogs();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_FALSE(shown[0].withEditButton);
    }
}

TEST_F(ErrorReports, LicenceCaption) {
    // A caption set before the report is used for its dialog. The licence text is also checked to
    // be under 1024 bytes, so it is never cut.
    gErrorDialogCaption = kLicenseInformationCaption;
    ReportErrorNoArgs(100000, kFatal);
    const auto shown = ShownErrorDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, "License Information");
    EXPECT_LT(std::strlen(FindErrorText(100000)), 1024u);
}

TEST(ErrorReportHelpers, ExtractFileName) {
    struct Case {
        const char* path;
        int result;
        const char* name;
    };
    // The name after the last "/" or "\" is copied and 1 is returned; with no separator, or
    // nothing after it, the result is 0 and the buffer is emptied. 0x83 is a lead byte, so
    // "\x83\\" is one character, not a separator.
    const Case cases[] = {
        {"C:\\Program Files\\TeraPad\\TeraPad.exe", 1, "TeraPad.exe"},
        {"/usr/bin/gedit", 1, "gedit"},
        {"a/b\\c", 1, "c"},
        {"gedit", 0, ""},
        {"folder\\", 0, ""},
        {"\x83\\x", 0, ""},        // a trail byte equal to "\" is no separator
        {"d\\\x83\\x", 1, "\x83\\x"},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        char name[64] = "stale";
        EXPECT_EQ(ExtractFileName(name, sizeof name, c.path), c.result) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char small[4];
    // The name is cut to fit the buffer with its terminator: 4 bytes hold "abc".
    EXPECT_EQ(ExtractFileName(small, sizeof small, "x/abcdef"), 1);
    EXPECT_STREQ(small, "abc");
}

TEST(ErrorReportHelpers, EditorArguments) {
    const std::string path = "/games/my game/scr/main.txt";
    struct Case {
        const char* editor;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"TeraPad.exe", {"/jl=12", path}},
        {"terapad.EXE", {"/jl=12", path}},
        {"EmEditor.exe", {path, "/l", "12"}},
        {"JmEdit2.exe", {path + "/12"}},
        {"MIW.exe", {path + "+12"}},
        {"whinny.exe", {path + "/12"}},
        {"QXW32.exe", {"-J12", path}},
        {"sakura.exe", {path, "-Y=12"}},
        {"K2Editor.exe", {path, "/j12"}},
        {"gedit", {path}},
        {"", {path}},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildEditorArguments(c.editor, path.c_str(), 12), c.arguments) << c.editor;
}

TEST(ErrorReportHelpers, MessageBoxFormatsItsText) {
    ClearRecordedDialogs();
    // ＣＧサイズが大きすぎます。X=%d, Y=%d
    const char* tooBig = "\x82" "b\x82" "f\x83T\x83" "C\x83Y\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "BX=%d, Y=%d";
    // The text is formatted printf-style: the trailing 10 bytes "X=%d, Y=%d" become "X=9000,
    // Y=20", a null caption is accepted, and the box has an OK button.
    ShowMessageBox("", tooBig, 9000, 20);
    ShowMessageBox(nullptr, "File Create Error.");
    const std::vector<DialogRecord> boxes = RecordedDialogs();
    ClearRecordedDialogs();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].kind, DialogRecord::kMessageBox);
    EXPECT_EQ(boxes[0].caption, "");
    EXPECT_EQ(boxes[0].text, std::string(tooBig, std::strlen(tooBig) - 10) + "X=9000, Y=20");
    EXPECT_EQ(boxes[0].buttons, DialogButtons::kOk);
    EXPECT_EQ(boxes[1].text, "File Create Error.");
}
