/*
 * Tests the jump from a script error into a text editor on a desktop built inside a temporary
 * folder. The fixture points the XDG variables at that folder, maps *.txt to text/plain, lays out
 * a game holding scr/main.txt, and answers the error dialog by pressing edit once. InstallEditor
 * then makes a shell script the default text/plain program. The script writes the arguments it
 * received one per line, so each test compares that list with what the engine passed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/config_files.h"
#include "core/editor_jump.h"
#include "core/engine_state.h"
#include "core/program_paths.h"
#include "platform/dialogs.h"
#include "tests/support/test_paths.h"

namespace {

void Write(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

// Returns the path in the engine's backslash form, the form in which programFolder is set.
std::string EnginePath(const std::filesystem::path& p) {
    std::string s = p.string();
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    // The editor runs as its own process, so the file is polled for up to 500 rounds of 10 ms
    // until it holds a line. After that an empty list is returned and the comparison fails.
    for (int i = 0; i < 500 && lines.empty(); ++i) {
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        if (lines.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return lines;
}

// Counts how many times the error dialog has been shown.
int gShowings = 0;
// Presses the edit button the first time the dialog shows, then closes it.
int PressEditOnce(const DialogRecord& record) {
    // Every showing is expected to offer exactly two buttons.
    EXPECT_EQ(record.buttonLabels.size(), 2u);
    return ++gShowings == 1 ? 1 : 0;
}
bool LocationLine12(const char** sourceName, int32_t* line) {
    *sourceName = "scr\\main.txt";
    *line = 12;
    return true;
}

// A desktop of its own whose text editor is a small program that writes the
// arguments it was given into a file beside itself.
class EditorJump : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDir("editor jump");  // a blank in the path must survive
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME", "XDG_CONFIG_DIRS"}) {
            const char* old = std::getenv(name);
            // Each variable is saved together with whether it was set, so TearDown can either
            // restore it or unset it.
            saved_.push_back({name, old ? old : "", old != nullptr});
            setenv(name, (root_ / "xdg" / name).c_str(), 1);
        }
        // A shared-mime-info glob line with weight 50, type text/plain and pattern *.txt.
        Write(root_ / "xdg/XDG_DATA_DIRS/mime/globs2", "50:text/plain:*.txt\n");
        Write(root_ / "game/scr/main.txt", "line\n");
        // Script source names such as scr\main.txt resolve under this folder, as the expected
        // paths show.
        std::strcpy(gProgramPaths.programFolder, (EnginePath(root_ / "game") + "\\").c_str());
        ResetErrorReports();
        SetDialogResponder(PressEditOnce);
        gCurrentScriptLocation = LocationLine12;
        gShowings = 0;
    }
    void TearDown() override {
        for (auto& [name, value, present] : saved_) {
            if (present) setenv(name.c_str(), value.c_str(), 1);
            else unsetenv(name.c_str());
        }
        // Puts back the global state the tests change, so a later test starts with no location,
        // debug mode off and no quit pending.
        gProgramPaths.programFolder[0] = 0;
        gCurrentScriptLocation = nullptr;
        gConfig.debugMode = 0;
        gQuitRequested = 0;
        SetDialogResponder({});
        ClearRecordedDialogs();
        ResetErrorReports();
    }
    // Installs `program` as the default application for text files.
    std::filesystem::path InstallEditor(const std::string& program, const std::string& execArguments) {
        const std::filesystem::path bin = root_ / "bin" / program;
        // The list appears whole (written aside, then renamed), so the test
        // never reads it half written.
        Write(bin,
              "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args.part\"\n"
              "mv \"$0.args.part\" \"$0.args\"\n");
        chmod(bin.c_str(), 0755);
        // The Exec line quotes the script path because the temporary folder's name contains a
        // blank.
        Write(root_ / "xdg/XDG_DATA_HOME/applications/editor.desktop",
              "[Desktop Entry]\nType=Application\nExec=\"" + bin.string() + "\" " + execArguments + "\n");
        // This list makes the desktop entry the default program for text/plain.
        Write(root_ / "xdg/XDG_CONFIG_HOME/mimeapps.list", "[Default Applications]\ntext/plain=editor.desktop\n");
        // The script writes its list beside itself, under its own name with .args added.
        return bin.string() + ".args";
    }
    std::filesystem::path root_;
    struct Saved {
        std::string name, value;
        bool present;
    };
    std::vector<Saved> saved_;
};

}  // namespace

TEST_F(EditorJump, KnownEditorGetsTheLineInItsOwnForm) {
    const std::filesystem::path args = InstallEditor("TeraPad.exe", "%f");
    gConfig.debugMode = 1;
    // With debug mode on, the dialog is shown; the first showing presses edit, and a count of 2
    // means it was shown again after the editor started.
    ReportScriptErrorNoArgs(100010, kFatal);
    EXPECT_EQ(gShowings, 2);  // the dialog stays after the jump
    // For this program name the Exec field code goes unused: the editor receives a /jl= line
    // option and then the full path.
    EXPECT_EQ(ReadLines(args),
              (std::vector<std::string>{"/jl=12", (root_ / "game/scr/main.txt").string()}));
}

TEST_F(EditorJump, OtherEditorsOpenTheFileTheirDesktopWay) {
    const std::filesystem::path args = InstallEditor("plain-editor", "--new-window %U");
    ErrorLocation location;
    location.present = true;
    std::strcpy(location.sourceName, "SCR\\Main.txt");  // any case finds the file
    location.line = 3;
    EXPECT_EQ(OpenSourceInEditor(location), 0);
    // The editor gets the desktop entry's own argument and the file path, but not the line number.
    EXPECT_EQ(ReadLines(args),
              (std::vector<std::string>{"--new-window", (root_ / "game/scr/main.txt").string()}));
}

TEST_F(EditorJump, NoAssociatedProgramStartsNothing) {
    ErrorLocation location;
    location.present = true;
    std::strcpy(location.sourceName, "scr\\main.txt");
    // No mimeapps.list exists here, so nothing starts and -1 is returned; a location not marked
    // present also gives -1.
    EXPECT_EQ(OpenSourceInEditor(location), -1);
    location.present = false;
    EXPECT_EQ(OpenSourceInEditor(location), -1);
}
