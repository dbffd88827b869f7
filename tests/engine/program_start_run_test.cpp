// Programs started by scripts: without waiting, with waiting (the script goes
// on only after the program's end), both flags (no wait), and a quit request
// that ends a wait while the program runs on and is reaped later.
#include <gtest/gtest.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "core/engine_state.h"
#include "engine/program_start.h"
#include "platform/process.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/restore_on_exit.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgramStartConfig = "config width=128 height=64 shown=0 title=\"t\" sound=0\nint $1000[4] = -1\n:SYSTEM_START\n";

void WriteProgram(const GameFolder& game, const std::string& name, const std::string& body) {
    game.Write(name, "#!/bin/sh\n" + body);
    fs::permissions(game.dir / name, fs::perms::owner_all, fs::perm_options::add);
}

// A child's wait until the test writes the file "go". It gives up after a
// minute, so that an engine that wrongly waits for the child, or a test that
// fails before it lets the child go, ends instead of hanging.
const std::string kWaitForGo = "n=0\nwhile [ ! -e go ] && [ $n -lt 3000 ]; do sleep 0.02; n=$((n + 1)); done\n";

// Waits for a file that a child writes; the child is never timed, only its
// work is waited for (the limit only turns a broken child into a failure).
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 2000; ++i) {
        if (fs::exists(path) && fs::file_size(path) > 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProgramStartRun, StartWithAndWithoutWaiting) {
    EngineSession session(kProgramStartConfig + R"(
PerformFileOperation a="Tools/Wait.sh" startwait=1
GetFileInfo file="waited.txt" exists=1 out=$1000[0]
PerformFileOperation a="tools/args.sh" parameters="one \"two words\"" start=1
PerformFileOperation a="tools/both.sh" start=1 startwait=1
PerformFileOperation a="tools/missing.sh" startwait=1
$1000[1] = 1
Wait frames=100
)");
    GameFolder& game = session.Game();
    // The waited child ends a little later; the script must see its file.
    WriteProgram(game, "tools/wait.sh", "sleep 0.2\necho done > waited.txt\n");
    WriteProgram(game, "tools/args.sh", "printf '%s|' \"$@\" > args.tmp && mv args.tmp args.txt\n");
    // Blocks until the test lets it go: waiting for it would hang the script.
    WriteProgram(game, "tools/both.sh", "echo x >> both.log\n" + kWaitForGo + "echo end > both.txt\n");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_EQ(GetElementInt(1000, 1), 1);  // a missing program does not stop the script
    ASSERT_TRUE(WaitForFile(game.dir / "args.txt"));
    EXPECT_EQ(ReadText(game.dir / "args.txt"), "one|two words|");
    game.Write("go", std::string("1"));
    ASSERT_TRUE(WaitForFile(game.dir / "both.txt"));
    EXPECT_EQ(ReadText(game.dir / "both.log"), "x\n");  // started once
}

TEST(ProgramStartRun, QuitRequestEndsTheWaitAndTheChildIsReaped) {
    EngineSession session(kProgramStartConfig + R"(
PerformFileOperation a="sleeper.sh" startwait=1
$1000[0] = 1
Wait frames=100
)");
    GameFolder& game = session.Game();
    WriteProgram(game, "sleeper.sh", "echo $$ > pid.tmp && mv pid.tmp pid.txt\n" + kWaitForGo);
    ASSERT_EQ(session.Start(), 0);
    // The quit arrives as a message while the frame waits for the child: only
    // a wait that keeps pumping the window's messages sees it.
    std::thread closer([&] {
        if (WaitForFile(game.dir / "pid.txt")) PostQuitMessage(0);
    });
    session.RunFrames(1);
    closer.join();
    EXPECT_EQ(gLoopAlive.load(), 0);
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    const int pid = std::stoi(ReadText(game.dir / "pid.txt"));
    EXPECT_EQ(kill(pid, 0), 0);  // still running: a quit does not kill what the player started
    game.Write("go", std::string("1"));
    // Released children are reaped whenever the process functions run.
    bool gone = false;
    for (int i = 0; i < 2000 && !gone; ++i) {
        HostProcess nothing;
        ProcessHasEnded(&nothing);
        gone = kill(pid, 0) != 0 && errno == ESRCH;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone);
}

// Addresses reach the desktop's opener exactly as the script wrote them (the
// path rules would lower-case them and turn "/" into "\"); paths, drive
// letters included, still follow the path rules. The opener is a stand-in
// first on PATH that records its arguments; the script waits for it.
TEST(ProgramStartRun, AddressesReachTheOpenerAsWritten) {
    struct Case {
        const char* written;
        std::string opened;  // "<game>" stands for the game folder
    } cases[] = {
        {"https://Example.com/Path/Page.HTML?Q=A&b=/c", "https://Example.com/Path/Page.HTML?Q=A&b=/c"},
        {"HTTP://Example.com/", "HTTP://Example.com/"},
        {"mailto:Someone@Example.com", "mailto:Someone@Example.com"},
        {"x-app+v1.2:Open/This", "x-app+v1.2:Open/This"},
        {"Docs/Read Me.TXT", "<game>/Docs/Read Me.txt"},
        {"c:/Docs/A.TXT", "<game>/c:/docs/a.txt"},
    };
    std::string script = kProgramStartConfig;
    for (const Case& c : cases) script += std::string("PerformFileOperation a=\"") + c.written + "\" startwait=1\n";
    EngineSession session(script + "$1000[0] = 1\nWait frames=100\n");
    GameFolder& game = session.Game();
    game.Write("Docs/Read Me.txt", std::string("doc"));
    WriteProgram(game, "bin/xdg-open", "printf '%s|%s\\n' \"$#\" \"$1\" >> opened.txt\n");
    const bool hadPath = std::getenv("PATH") != nullptr;
    const std::string savedPath = hadPath ? std::getenv("PATH") : "";
    const OnScopeExit usualPath([&] {
        if (hadPath) setenv("PATH", savedPath.c_str(), 1);
        else unsetenv("PATH");
    });
    setenv("PATH", ((game.dir / "bin").string() + ":" + savedPath).c_str(), 1);
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    std::string expected;
    for (const Case& c : cases) {
        std::string opened = c.opened;
        if (opened.starts_with("<game>")) opened.replace(0, 6, game.dir.string());
        expected += "1|" + opened + "\n";
    }
    EXPECT_EQ(ReadText(game.dir / "opened.txt"), expected);
}

TEST(ProgramStart, ParametersSplitLikeACommandLine) {
    struct Case { const char* text; std::vector<std::string> arguments; };
    const Case cases[] = {
        {"", {}},
        {"  a  b ", {"a", "b"}},
        {"\"two words\" x", {"two words", "x"}},
        {"say\\\"hi\\\"", {"say\"hi\""}},
        {"a\"b c\"d", {"ab cd"}},
        {"; rm -rf ~ | cat", {";", "rm", "-rf", "~", "|", "cat"}},
    };
    for (const Case& c : cases) EXPECT_EQ(SplitProgramParameters(c.text), c.arguments) << c.text;
}

}  // namespace
