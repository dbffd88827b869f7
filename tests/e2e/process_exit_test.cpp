// The real executable as a launcher or a shell sees it: how it ends on the
// terminating signals, after a fatal error, when the game already runs and
// when there is no display. Each run has its own runtime folder (so its own
// single-instance locks) and SDL's dummy drivers, chosen by name; the tests
// wait for files the game writes, never for a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"
#include "tools/lib/pack_writer.h"
#include "tools/lib/script_text_compiler.h"

namespace fs = std::filesystem;

namespace {

// Writes its marker save, then waits frame after frame until it is ended.
constexpr char kWaitingGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
int $1000 = 0
:SYSTEM_START
SaveData file="ready" item=1 variable=$1000
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Like the waiting game, but writes its marker only once its window has been
// shown (the first frame shows it), so the display is lost in steady running.
constexpr char kShownGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
int $1000 = 0
:SYSTEM_START
Wait frames=2
SaveData file="ready" item=1 variable=$1000
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Loads an item of a save file that does not exist: a fatal error.
constexpr char kFailingGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
int $1000 = 0
:SYSTEM_START
LoadSaveData file="missing" item=1 variable=$1000
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// A game folder as shipped: the executable, the compiled scripts, the packed
// configuration; and a runtime folder of its own.
struct Game {
    fs::path dir;
    fs::path runtime;

    explicit Game(const char* source) {
        dir = MakeTempDir("exit-game");
        runtime = MakeTempDir("exit-runtime");  // made with mode 0700, as the lock folder must be
        std::string error;
        EXPECT_TRUE(CompileScriptTextToFolder(source, dir / "qvbin", &error)) << error;
        const std::string config = ReadText(dir / "qvbin" / "qvcfg.qbn");
        std::vector<uint8_t> pack;
        EXPECT_TRUE(WritePackImage({{"qvbin\\qvcfg.qbn", std::vector<uint8_t>(config.begin(), config.end())}}, 234,
                                   &pack, &error))
            << error;
        std::ofstream(dir / "data.qpf", std::ios::binary).write(reinterpret_cast<const char*>(pack.data()),
                                                                 static_cast<std::streamsize>(pack.size()));
        fs::copy_file(BinaryDir() / "qorvel", dir / "qorvel");
    }
    fs::path Save(const std::string& name) const { return dir / "save" / name; }
};

struct GameRun {
    pid_t pid = -1;
    fs::path errors;
};

// Starts the game's executable with standard error going to a file. With
// `display` false the run has no display at all and chooses no driver; with
// `xDisplay` it runs on that X display through SDL's X11 driver.
// `argument`, when given, is the program's one command-line argument.
GameRun Start(const Game& game, const std::string& errorFile, bool display = true, const char* xDisplay = nullptr,
              const char* argument = nullptr) {
    GameRun run;
    run.errors = game.dir / errorFile;
    run.pid = fork();
    if (run.pid == 0) {
        if (chdir(game.dir.c_str()) != 0) _exit(120);
        FILE* err = std::freopen(run.errors.c_str(), "w", stderr);
        if (!err) _exit(121);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        if (xDisplay) {
            setenv("DISPLAY", xDisplay, 1);
            setenv("SDL_VIDEODRIVER", "x11", 1);
            // Frames are drawn without OpenGL, as on the other virtual-display runs.
            setenv("SDL_RENDER_DRIVER", "software", 1);
            setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        } else if (display) {
            setenv("SDL_VIDEODRIVER", "dummy", 1);
        }
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("XDG_RUNTIME_DIR", game.runtime.c_str(), 1);
        // The sanitizer build's leak check runs at exit; it has its own test runs.
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        execl("./qorvel", "./qorvel", argument, static_cast<char*>(nullptr));
        _exit(122);
    }
    return run;
}

// Waits for `path` to appear; false (the run's standard error is then part of
// the failure) when the process ended first or after a minute, far beyond any
// start-up.
bool WaitForFile(const GameRun& run, const fs::path& path) {
    for (int i = 0; i < 60000; ++i) {
        if (fs::exists(path)) return true;
        if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The wait status; a run that has not ended after a minute is killed and
// counts as killed by SIGKILL.
int WaitForEnd(const GameRun& run) {
    int status = 0;
    for (int i = 0; i < 60000; ++i) {
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    kill(run.pid, SIGKILL);
    waitpid(run.pid, &status, 0);
    return status;
}

// An X server of the test's own (Xvfb) on a display number it picks itself;
// `display` stays empty when Xvfb is missing or did not come up.
struct OwnXServer {
    pid_t pid = -1;
    std::string display;

    OwnXServer() {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (!std::freopen("/dev/null", "w", stderr)) _exit(121);
            const std::string fd = std::to_string(ready[1]);
            const std::string starter = (SourceDir() / "tests/support/x_server.sh").string();
            execlp("bash", "bash", starter.c_str(), fd.c_str(), "320x240x24", static_cast<char*>(nullptr));
            _exit(122);
        }
        close(ready[1]);
        // The number comes once the server accepts connections; a server that
        // ends first closes the pipe.
        std::string number;
        char c = 0;
        while (pid > 0 && read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~OwnXServer() { Kill(); }
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

TEST(ProcessExit, TerminatingSignalsEndTheGameThroughItsShutdown) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Game game(kWaitingGame);
        const GameRun run = Start(game, "stderr.txt");
        ASSERT_TRUE(WaitForFile(run, game.Save("ready.sd"))) << ReadText(run.errors);
        kill(run.pid, signal);
        const int status = WaitForEnd(run);
        const std::string errors = ReadText(run.errors);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << errors;
        EXPECT_NE(errors.find("ending the game"), std::string::npos) << errors;
        // The lock went with the clean end: the next start runs.
        fs::remove(game.Save("ready.sd"));
        const GameRun again = Start(game, "stderr-again.txt");
        ASSERT_TRUE(WaitForFile(again, game.Save("ready.sd"))) << ReadText(again.errors);
        kill(again.pid, SIGTERM);
        EXPECT_EQ(Describe(WaitForEnd(again)), "exit code 0");
    }
}

TEST(ProcessExit, AFatalErrorEndsWithAFailureCode) {
    Game game(kFailingGame);
    const GameRun run = Start(game, "stderr.txt");
    const int status = WaitForEnd(run);
    const std::string errors = ReadText(run.errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << Describe(status) << "\n" << errors;
    EXPECT_NE(errors.find("(fatal)"), std::string::npos) << errors;
}

// No game in the folder (nothing at all, or loose compiled files without the
// compiler that belongs to them) is a failure like any fatal error; only the
// licence notices asked for with "/info" end the run well.
TEST(ProcessExit, NoGameFailsButTheLicenceNoticesAskedForDoNot) {
    struct Case {
        const char* what;
        bool removeAll;      // only the executable stays
        bool removePack;     // the compiled files stay loose
        const char* argument;
        const char* expected;
    } cases[] = {
        {"an empty folder", true, true, nullptr, "exit code 1"},
        {"no pack", false, true, nullptr, "exit code 1"},
        {"/info in a game folder", false, false, "/info", "exit code 0"},
        {"/INFO in an empty folder", true, true, "/INFO", "exit code 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game game(kWaitingGame);
        if (c.removePack) fs::remove(game.dir / "data.qpf");
        if (c.removeAll) fs::remove_all(game.dir / "qvbin");
        const GameRun run = Start(game, "stderr.txt", true, nullptr, c.argument);
        const int status = WaitForEnd(run);
        const std::string errors = ReadText(run.errors);
        EXPECT_EQ(Describe(status), c.expected) << errors;
        EXPECT_NE(errors.find("100000"), std::string::npos) << errors;
        EXPECT_FALSE(fs::exists(game.Save("ready.sd"))) << "the game never ran";
    }
}

TEST(ProcessExit, ASecondCopySaysTheGameIsRunning) {
    Game game(kWaitingGame);
    const GameRun first = Start(game, "stderr-first.txt");
    ASSERT_TRUE(WaitForFile(first, game.Save("ready.sd"))) << ReadText(first.errors);
    const GameRun second = Start(game, "stderr-second.txt");
    EXPECT_EQ(Describe(WaitForEnd(second)), "exit code 0");
    const std::string said = ReadText(second.errors);
    EXPECT_NE(said.find("already running"), std::string::npos) << said;
    EXPECT_EQ(waitpid(first.pid, nullptr, WNOHANG), 0) << "the first copy runs on";
    kill(first.pid, SIGTERM);
    EXPECT_EQ(Describe(WaitForEnd(first)), "exit code 0") << ReadText(first.errors);
}

TEST(ProcessExit, WithoutADisplayTheGameEndsAtOnceAndSaysWhy) {
    Game game(kWaitingGame);
    const GameRun run = Start(game, "stderr.txt", /*display=*/false);
    const int status = WaitForEnd(run);
    const std::string errors = ReadText(run.errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << Describe(status) << "\n" << errors;
    EXPECT_NE(errors.find("no display"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(game.Save("ready.sd"))) << "no script ran";
}

// The X server goes away under a running game: the game ends by itself through
// its shutdown with a failure code and says why, instead of crashing out of
// Xlib with its threads still running; its save data stays as it was.
TEST(ProcessExit, LosingTheDisplayEndsTheGameWithAFailureCode) {
    Game game(kShownGame);
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    const GameRun run = Start(game, "stderr.txt", true, server.display.c_str());
    ASSERT_TRUE(WaitForFile(run, game.Save("ready.sd"))) << ReadText(run.errors);
    const std::string saved = ReadText(game.Save("ready.sd"));
    server.Kill();
    const int status = WaitForEnd(run);
    const std::string errors = ReadText(run.errors);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << Describe(status) << "\n" << errors;
    EXPECT_NE(errors.find("connection to the display was lost"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("did not end in time"), std::string::npos) << "the orderly end did not run\n" << errors;
    EXPECT_EQ(ReadText(game.Save("ready.sd")), saved) << "the save data changed";
}

}  // namespace
