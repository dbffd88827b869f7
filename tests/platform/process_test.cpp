/*
 * Tests how host programs are started and watched: arguments reach the child as given with no
 * shell in between, exit codes and fatal signals come back as numbers, and an end can be polled or
 * waited for. Programs and folders are named through Engine(dir) with backslashes and other letter
 * case, and resolve to the real files. Failed starts leave an empty handle, released children are
 * still reaped, and the desktop opener gets one absolute argument.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/host_files.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// The shebang plus owner-execute permission let SpawnProcess run the script directly.
void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    fs::permissions(path, fs::perms::owner_all);
}

// -1000 marks a failed start, apart from any exit code these tests expect.
int RunToEnd(std::string_view program, const std::vector<std::string>& args, std::string_view folder = {}) {
    HostProcess process;
    if (!SpawnProcess(program, args, folder, &process)) return -1000;
    return WaitForProcess(&process);
}

TEST(Process, ArgumentsArriveExactlyAsGivenWithoutAShell) {
    fs::path dir = MakeTempDir("spawn");
    fs::path out = dir / "args.txt";
    // The program is a script with a space in its name, named in another case.
    WriteScript(dir / "Print Args.sh", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$OUT\"\n");
    // The child inherits this variable, so the script knows where to write.
    setenv("OUT", out.c_str(), 1);
    // Each argument would be split, unquoted, expanded, run, globbed or dropped by a shell.
    std::vector<std::string> args = {
        "two words", "it's \"quoted\"", "$(touch injected)", "; touch injected", "*", "",
        "\x83\x5c\x83\x74\x83\x67",  // ソフト in Shift-JIS: arrives as UTF-8
    };
    // "print args.SH" after a backslash must resolve to "Print Args.sh" in dir.
    ASSERT_EQ(RunToEnd(Engine(dir) + "\\print args.SH", args, Engine(dir)), 0);
    EXPECT_EQ(ReadText(out),
              "[two words]\n[it's \"quoted\"]\n[$(touch injected)]\n[; touch injected]\n[*]\n[]\n[ソフト]\n");
    // A missing "injected" file shows no command substitution or separator ran.
    EXPECT_FALSE(fs::exists(dir / "injected"));
    unsetenv("OUT");
}

TEST(Process, ReportsExitCodesAndSignals) {
    struct Case {
        const char* script;
        int exitCode;
    } cases[] = {{"exit 0", 0}, {"exit 7", 7}, {"exit 255", 255}, {"kill -9 $$", 128 + 9}};
    for (const auto& c : cases) EXPECT_EQ(RunToEnd("/bin/sh", {"-c", c.script}), c.exitCode) << c.script;
}

TEST(Process, PollingSeesTheEndWithoutBlocking) {
    HostProcess process;
    ASSERT_TRUE(SpawnProcess("/bin/sh", {"-c", "sleep 0.1; exit 3"}, "", &process));
    int code = -1;
    auto start = std::chrono::steady_clock::now();
    // Polls every 10 ms, with a 10-second bound so a stuck child cannot hang the test.
    while (!ProcessHasEnded(&process, &code) && std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(process.ended);
    EXPECT_EQ(code, 3);
    EXPECT_TRUE(ProcessHasEnded(&process, &code)) << "asking again keeps the answer";
    EXPECT_EQ(code, 3);
    EXPECT_EQ(WaitForProcess(&process), 3);

    HostProcess slow;
    ASSERT_TRUE(SpawnProcess("/bin/sh", {"-c", "sleep 0.3"}, "", &slow));
    // The 0.3-second sleep keeps the child alive right after it starts.
    EXPECT_FALSE(ProcessHasEnded(&slow));
    EXPECT_EQ(WaitForProcess(&slow), 0);
}

TEST(Process, RunsInTheWorkingFolderAndInheritsNoEngineDescriptor) {
    fs::path dir = MakeTempDir("spawn-folder");
    fs::create_directory(dir / "Work");
    int leaked = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
    ASSERT_GE(leaked, 0);
    // The child checks its own descriptor table for the number opened here, and exits 9 if it
    // finds it.
    std::string check = "pwd > where.txt; if [ -e /proc/$$/fd/" + std::to_string(leaked) + " ]; then exit 9; fi";
    // "\\WORK" must resolve to the "Work" folder; where.txt shows the real path.
    EXPECT_EQ(RunToEnd("/bin/sh", {"-c", check}, Engine(dir) + "\\WORK"), 0) << "descriptor reached the child";
    close(leaked);
    EXPECT_EQ(ReadText(dir / "Work/where.txt"), (dir / "Work").string() + "\n");
}

TEST(Process, MissingOrUnrunnableProgramsFailToStart) {
    fs::path dir = MakeTempDir("spawn-missing");
    HostProcess process;
    EXPECT_FALSE(SpawnProcess(Engine(dir) + "\\no such program", {}, "", &process));
    EXPECT_EQ(process.id, -1);
    std::ofstream(dir / "plain.txt") << "not a program";
    EXPECT_FALSE(SpawnProcess(Engine(dir) + "\\plain.txt", {}, "", &process));
    // A bare name found nowhere on PATH also fails to start.
    EXPECT_FALSE(SpawnProcess("qorvel-no-such-program-anywhere", {}, "", &process));
    int code = 0;
    // The handle holds id -1 after the failed starts, which counts as ended with code -1.
    EXPECT_TRUE(ProcessHasEnded(&process, &code)) << "an empty handle counts as ended";
    EXPECT_EQ(code, -1);
}

TEST(Process, ReleasedProcessesAreReapedWithoutWaiting) {
    HostProcess process;
    ASSERT_TRUE(SpawnProcess("/bin/sh", {"-c", "exit 0"}, "", &process));
    int id = process.id;
    // The handle is emptied without waiting, so only a later call can reap the child.
    ReleaseProcess(&process);
    EXPECT_EQ(process.id, -1);
    // The next call of the process functions reaps it once it has ended.
    auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        HostProcess none;
        // Calling with an empty handle gives the process functions the chance to reap released
        // children.
        ProcessHasEnded(&none);
        if (!fs::exists("/proc/" + std::to_string(id))) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(fs::exists("/proc/" + std::to_string(id))) << "left as a zombie";
}

TEST(Process, DesktopOpenerGetsOneAbsoluteArgument) {
    fs::path dir = MakeTempDir("opener");
    fs::path out = dir / "opened.txt";
    fs::create_directory(dir / "bin");
    WriteScript(dir / "bin/xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> \"" + out.string() + "\"\n");
    std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (dir / "bin").c_str(), 1);
    fs::path saved = fs::current_path();
    fs::current_path(dir);
    // A leading dash and other case: the expected output shows one absolute path with the real
    // case, which the opener cannot take for an option.
    std::ofstream(dir / "-Read Me.txt") << "doc";

    HostProcess opener;
    EXPECT_TRUE(OpenWithDesktop("-read me.TXT", &opener));
    EXPECT_EQ(WaitForProcess(&opener), 0);
    // A URL passes unchanged, spaces, ? and & included.
    EXPECT_TRUE(OpenWithDesktop("https://example.com/a b?x=1&y=2", &opener));
    EXPECT_EQ(WaitForProcess(&opener), 0);
    // Expected as dir/"c:/x.txt": the backslash becomes a slash and the path counts from the
    // current folder.
    EXPECT_TRUE(OpenWithDesktop("c:\\x.txt", &opener));
    EXPECT_EQ(WaitForProcess(&opener), 0);

    fs::current_path(saved);
    setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(ReadText(out), "1|" + (dir / "-Read Me.txt").string() + "\n" +
                                 "1|https://example.com/a b?x=1&y=2\n" +
                                 "1|" + (dir / "c:/x.txt").string() + "\n");
}

}  // namespace
