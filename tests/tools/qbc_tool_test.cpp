// qv-qbc and qv-demo-assets run as programs: the source name the compiled
// game records, texts too long for the engine, and arguments that are no
// folder.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int exitCode = -1;
    std::string errors;
    long peakKilobytes = 0;  // the largest resident size the program reached
};

// Runs a tool in `folder` with its standard error in a file.
ToolRun RunTool(const std::string& tool, const std::vector<std::string>& arguments, const fs::path& folder) {
    const fs::path errors = folder / "tool-errors.txt";
    std::vector<std::string> argv = {ToolPath(tool).string()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0 || !std::freopen(errors.c_str(), "w", stderr)) _exit(120);
        std::vector<char*> pointers;
        for (std::string& a : argv) pointers.push_back(a.data());
        pointers.push_back(nullptr);
        execv(pointers[0], pointers.data());
        _exit(121);
    }
    ToolRun run;
    int status = 0;
    struct rusage usage = {};
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.peakKilobytes = usage.ru_maxrss;
    run.errors = ReadText(errors);
    return run;
}

const std::string kGame = "config width=640 height=480 shown=0 title=\"t\" sound=0\n:SYSTEM_START\nEndProgram\n";

}  // namespace

// The script list names the source file the game was compiled from (the
// engine's error boxes show that name) unless the script names its file.
TEST(QbcTool, TheCompiledGameNamesItsSourceFile) {
    struct Case {
        const char* what;
        const char* file;
        std::string text;
        const char* recorded;  // null: refused
    } cases[] = {
        {"the file's own name", "mygame.txt", kGame, "mygame.txt"},
        {"a name in Japanese", "\xe3\x82\xb2\xe3\x83\xbc\xe3\x83\xa0.txt", kGame, "\x83Q\x81[\x83\x80.txt"},  // ゲーム
        {"a file line wins", "mygame.txt", "file 0 \"named.txt\"\n" + kGame, "named.txt"},
        {"a name Shift-JIS lacks, with a file line", "\xf0\x9f\x8e\xae.txt", "file 0 \"named.txt\"\n" + kGame,
         "named.txt"},
        {"a name Shift-JIS lacks", "\xf0\x9f\x8e\xae.txt", kGame, nullptr},  // 🎮
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeTempDir("qbc-name");
        std::ofstream(folder / c.file, std::ios::binary) << c.text;
        const ToolRun run = RunTool("qv-qbc", {c.file, "qvbin"}, folder);
        if (!c.recorded) {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_NE(run.errors.find("cannot be written in Shift-JIS"), std::string::npos) << run.errors;
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        const std::string list = ReadText(folder / "qvbin" / "qvt_list.qbn");
        EXPECT_NE(list.find(c.recorded), std::string::npos);
        EXPECT_EQ(list.find("main.txt"), std::string::npos);
    }
}

// A text literal holds at most 65533 bytes in the engine; a longer one is
// refused with its line as soon as the line is read, so a huge one costs
// little more memory than the file itself.
TEST(QbcTool, ATextLongerThanTheEnginesLiteralIsRefusedEarly) {
    struct Case {
        const char* what;
        size_t length;
        bool accepted;
    } cases[] = {
        {"the longest literal", 65533, true},
        {"one byte more", 65534, false},
        {"32 MB", size_t{32} << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path folder = MakeTempDir("qbc-long");
        std::ofstream(folder / "long.txt", std::ios::binary)
            << kGame << "DeleteLayer path=\"" << std::string(c.length, 'a') << "\"\n";
        const ToolRun run = RunTool("qv-qbc", {"long.txt", "qvbin"}, folder);
        if (c.accepted) {
            EXPECT_EQ(run.exitCode, 0) << run.errors;
            continue;
        }
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.errors.find("long.txt: line 4:"), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("65533"), std::string::npos) << run.errors;
        if (c.length > (size_t{1} << 20)) {
            // The file once, the program and its libraries; copies of the line
            // for each step of the compiler would be ten times the file.
            EXPECT_LT(run.peakKilobytes, long(3 * c.length / 1024) + 96 * 1024);
        }
    }
}

// An argument that looks like an option is refused with the usage line; it
// does not become the folder the demo is written into.
TEST(DemoAssetsTool, AnOptionIsNoOutputFolder) {
    const fs::path folder = MakeTempDir("demo-assets-args");
    for (const char* argument : {"--help", "-h", "-"}) {
        SCOPED_TRACE(argument);
        const ToolRun run = RunTool("qv-demo-assets", {argument}, folder);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.errors.find("usage:"), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(folder / argument));
    }
    EXPECT_EQ(RunTool("qv-demo-assets", {}, folder).exitCode, 2);
}
