// The real executable as a launcher or a shell sees it: how it ends on the
// terminating signals, after a fatal error, when the game already runs and
// when there is no display. Each run has its own runtime folder (so its own
// single-instance locks) and SDL's dummy drivers, chosen by name; the tests
// wait for files the game writes, never for a time.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <sys/inotify.h>

#include "tests/support/cuttable_display.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"
#include "tools/lib/movie_writer.h"
#include "tools/lib/pack_writer.h"
#include "tools/lib/script_text_compiler.h"
#include "tools/lib/wave_images.h"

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

// Writes its marker save, then opens a message box and waits in it.
constexpr char kBoxGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
int $1000 = 0
:SYSTEM_START
SaveData file="ready" item=1 variable=$1000
ShowMessageBox title="QvBoxOpen" text="waiting for an answer"
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Opens its message box once its window has been shown (the first frame shows
// it), and waits in it.
constexpr char kShownBoxGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
:SYSTEM_START
Wait frames=2
ShowMessageBox title="QvBoxOpen" text="waiting for an answer"
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Opens two message boxes, one after the other, then waits.
constexpr char kTwoBoxesGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
:SYSTEM_START
ShowMessageBox title="QvBoxOpen" text="waiting for an answer"
ShowMessageBox title="QvSecondBox" text="and another"
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Measures a character (drawing it with the style's font), then writes its
// marker save and waits.
constexpr char kGlyphGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
int $1000 = 0
:SYSTEM_START
GetTextStyleInfo glyphwidth=1 text="A" out=$1000
SaveData file="ready" item=1 variable=$1000
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Plays "tone", whose entry in the pack is damaged: the sound thread reads it.
constexpr char kDamagedSoundGame[] = R"(config width=128 height=64 shown=1 title="t" sounds=1,2 sound=1
:SYSTEM_START
SetSound path="tone" file="tone" play=1
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Writes its marker save, then starts "holder.sh" and waits for its end.
constexpr char kStartAndWaitGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
int $1000 = 0
:SYSTEM_START
SaveData file="ready" item=1 variable=$1000
PerformFileOperation a="holder.sh" startwait=1
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// The same with its frames on the game thread: the wait is the game thread's.
constexpr char kStartAndWaitOnGameThreadGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0 thread=1
int $1000 = 0
:SYSTEM_START
SaveData file="ready" item=1 variable=$1000
PerformFileOperation a="holder.sh" startwait=1
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// The player's program that the games above start: it writes its process id,
// then runs until the test lets it go (two minutes at most, so nothing of a
// failed test lingers).
constexpr char kHolderProgram[] = R"(#!/bin/sh
echo $$ > held.tmp && mv held.tmp held.pid
i=0
while [ ! -e go ] && [ $i -lt 6000 ]; do sleep 0.02; i=$((i + 1)); done
)";

// Plays a 20 s movie with its sound and writes its marker once the movie
// plays, then waits.
constexpr char kMovieGame[] = R"(config width=160 height=120 shown=1 title="t" sound=1
int $1000 = 0
int $1001 = 0
:SYSTEM_START
PlayMovie file="movies/long.mp4" play=1
loop -1
  Wait frames=1
  GetMovieInfo playing=1 out=$1001
  if $1001 == 1
    BreakCountedLoop
  end
end
SaveData file="ready" item=1 variable=$1000
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// Opens a popup menu at once and waits in it for the player.
constexpr char kMenuGame[] = R"(config width=128 height=64 shown=1 title="t" sound=0
:SYSTEM_START
SetMenuItem path="pop/" caption="Pop" order=1
SetMenuItem path="pop/one" caption="One" order=1 id=21
ShowPopupMenu path="pop/" show=1
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)";

// A game folder as shipped: the executable, the compiled scripts, the packed
// configuration; and a runtime folder of its own.
struct Game {
    fs::path dir;
    fs::path runtime;

    // `extra` goes into the pack beside the configuration; `damage` may change
    // the pack image (given where each entry lies) before it is written.
    explicit Game(const char* source, std::vector<PackSourceFile> extra = {},
                  void (*damage)(std::vector<uint8_t>*, const std::vector<PackEntryLayout>&) = nullptr) {
        dir = MakeTempDir("exit-game");
        runtime = MakeTempDir("exit-runtime");  // made with mode 0700, as the lock folder must be
        std::string error;
        EXPECT_TRUE(CompileScriptTextToFolder(source, dir / "qvbin", &error)) << error;
        const std::string config = ReadText(dir / "qvbin" / "qvcfg.qbn");
        std::vector<uint8_t> pack;
        std::vector<PackSourceFile> files = {{"qvbin\\qvcfg.qbn", std::vector<uint8_t>(config.begin(), config.end())}};
        files.insert(files.end(), extra.begin(), extra.end());
        std::vector<PackEntryLayout> layout;
        EXPECT_TRUE(WritePackImage(files, 234, &pack, &error, &layout)) << error;
        if (damage) damage(&pack, layout);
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
// `argument`, when given, is the program's one command-line argument. With
// `withoutGtk` GTK cannot open the display (it looks for Wayland only), so
// boxes fall back to the window library's own.
// With `errorsTo` (a descriptor) standard error goes there instead. With
// `pathFront` that folder comes first in PATH. With `fontconfigFile`
// fontconfig reads its configuration from that file.
GameRun Start(const Game& game, const std::string& errorFile, bool display = true, const char* xDisplay = nullptr,
              const char* argument = nullptr, bool withoutGtk = false, int errorsTo = -1,
              const char* pathFront = nullptr, const char* fontconfigFile = nullptr) {
    GameRun run;
    run.errors = game.dir / errorFile;
    run.pid = fork();
    if (run.pid == 0) {
        if (chdir(game.dir.c_str()) != 0) _exit(120);
        // As a shell starts it: whatever this test program ignores or blocks is
        // not inherited.
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (errorsTo >= 0) {
            if (dup2(errorsTo, STDERR_FILENO) < 0) _exit(121);
            close(errorsTo);
        } else if (!std::freopen(run.errors.c_str(), "w", stderr)) {
            _exit(121);
        }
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
        if (withoutGtk) setenv("GDK_BACKEND", "wayland", 1);
        else unsetenv("GDK_BACKEND");
        setenv("XDG_RUNTIME_DIR", game.runtime.c_str(), 1);
        if (pathFront) {
            const char* path = getenv("PATH");
            setenv("PATH", (std::string(pathFront) + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        }
        if (fontconfigFile) setenv("FONTCONFIG_FILE", fontconfigFile, 1);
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

// How long a game may take to end after a terminating signal in these tests.
// The game ends within a second; the limit leaves room for a loaded machine
// and the sanitizers, and still tells a wait that ignores the signal (it lasts
// as long as the started program, for ever here).
constexpr auto kEndLimit = std::chrono::seconds(10);

// Sends `signal` and waits for the end, at most kEndLimit; the seconds from the
// signal to the end go to `seconds`. A run still going then is killed and
// counts as killed by SIGKILL.
int SignalAndWaitForEnd(const GameRun& run, int signal, double* seconds) {
    const auto sent = std::chrono::steady_clock::now();
    kill(run.pid, signal);
    int status = 0;
    for (;;) {
        if (waitpid(run.pid, &status, WNOHANG) == run.pid) break;
        if (std::chrono::steady_clock::now() - sent > kEndLimit) {
            kill(run.pid, SIGKILL);
            waitpid(run.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    return status;
}

// An X server of the test's own (Xvfb) on a display number it picks itself,
// with a screen of `screen` ("WIDTHxHEIGHTxDEPTH"); `display` stays empty when
// Xvfb is missing or did not come up.
struct OwnXServer {
    pid_t pid = -1;
    std::string display;

    explicit OwnXServer(const char* screen = "320x240x24") {
        int ready[2];
        if (pipe(ready) != 0) return;
        pid = fork();
        if (pid == 0) {
            close(ready[0]);
            if (!std::freopen("/dev/null", "w", stderr)) _exit(121);
            const std::string fd = std::to_string(ready[1]);
            const std::string starter = (SourceDir() / "tests/support/x_server.sh").string();
            execlp("bash", "bash", starter.c_str(), fd.c_str(), screen, static_cast<char*>(nullptr));
            _exit(122);
        }
        close(ready[1]);
        // The number comes once the server accepts connections; a server that
        // ends first closes the pipe, one that hangs is given a minute.
        std::string number;
        char c = 0;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        pollfd answer{ready[0], POLLIN, 0};
        while (pid > 0 && std::chrono::steady_clock::now() < giveUp && poll(&answer, 1, 100) >= 0) {
            if (!(answer.revents & (POLLIN | POLLHUP))) continue;
            if (read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        if (c != '\n') number.clear();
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

// The lines a command prints (at most the first 4000).
std::vector<std::string> OutputLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return lines;
    char line[512];
    while (lines.size() < 4000 && std::fgets(line, sizeof line, out)) lines.emplace_back(line);
    pclose(out);
    return lines;
}

// The ids of the windows on `display` whose name matches the regular
// expression `name`, mapped or not, as xwininfo lists them (the window
// library's boxes included, whose name xdotool cannot read).
std::vector<std::string> WindowsNamed(const std::string& display, const std::string& name) {
    const std::regex pattern(name);
    std::vector<std::string> ids;
    for (const std::string& line : OutputLines("DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null")) {
        // "     0x600003 "Name": ()  800x424+112+114  +112+114"
        const size_t open = line.find('"');
        const size_t close = open == std::string::npos ? open : line.find("\":", open + 1);
        if (close == std::string::npos || !std::regex_search(line.substr(open + 1, close - open - 1), pattern))
            continue;
        const size_t id = line.find_first_not_of(' ');
        ids.push_back(line.substr(id, line.find(' ', id) - id));
    }
    return ids;
}

// Whether the X server on `display` shows a mapped window whose name matches
// the regular expression `name`, as xdotool finds it, or (for the window
// library's own boxes) as xwininfo lists it.
bool ServerShowsWindowNamed(const std::string& display, const std::string& name) {
    const std::string visible =
        "DISPLAY=" + display + " xdotool search --onlyvisible --name '" + name + "' 2>/dev/null";
    return !OutputLines(visible).empty() || !WindowsNamed(display, name).empty();
}

// A mapped window of the server as xwininfo tells it: its id, its size and its
// place on the screen.
struct ShownWindow {
    std::string id;
    int x = 0, y = 0, width = 0, height = 0;
};

// The mapped window on `display` whose name matches the regular expression
// `name`, as the server has it.
std::optional<ShownWindow> FindShownWindow(const std::string& display, const std::string& name) {
    for (const std::string& id : WindowsNamed(display, name)) {
        ShownWindow window;
        window.id = id;
        bool viewable = false;
        for (const std::string& fact : OutputLines("DISPLAY=" + display + " xwininfo -id " + id + " 2>/dev/null")) {
            int value = 0;
            if (std::sscanf(fact.c_str(), " Absolute upper-left X: %d", &value) == 1) window.x = value;
            if (std::sscanf(fact.c_str(), " Absolute upper-left Y: %d", &value) == 1) window.y = value;
            if (std::sscanf(fact.c_str(), " Width: %d", &value) == 1) window.width = value;
            if (std::sscanf(fact.c_str(), " Height: %d", &value) == 1) window.height = value;
            if (fact.find("IsViewable") != std::string::npos) viewable = true;
        }
        if (viewable) return window;
    }
    return std::nullopt;
}

// Waits until the run shows that window; false (the run's standard error is
// then part of the failure) when the run ended first, when its standard error
// says `givenUp`, or after a minute, far beyond any start-up.
bool WaitForWindow(const GameRun& run, const std::string& display, const std::string& name,
                   const char* givenUp = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        if (ServerShowsWindowNamed(display, name)) return true;
        if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) return false;
        if (givenUp && ReadText(run.errors).find(givenUp) != std::string::npos) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Waits until the run shows that window, as FindShownWindow finds it; nothing
// when the run ended first or after a minute.
std::optional<ShownWindow> WaitForShownWindow(const GameRun& run, const std::string& display,
                                              const std::string& name) {
    std::optional<ShownWindow> window;
    for (int i = 0; i < 3000 && !window && waitpid(run.pid, nullptr, WNOHANG) == 0; ++i) {
        window = FindShownWindow(display, name);
        if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return window;
}

// Whether `window` lies whole on the 320x240 screen of the tests' X servers.
::testing::AssertionResult WithinTheSmallScreen(const ShownWindow& window) {
    if (window.x >= 0 && window.y >= 0 && window.x + window.width <= 320 && window.y + window.height <= 240)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "a " << window.width << "x" << window.height << " box at " << window.x
                                         << "," << window.y << " on a 320x240 screen";
}

// Gives `window` the keyboard and presses `key` there, as the player does.
bool PressKeyIn(const std::string& display, const ShownWindow& window, const char* key) {
    const std::string press = "DISPLAY=" + display + " timeout 10 xdotool windowfocus --sync " + window.id + " key " +
                              key + " >/dev/null 2>&1";
    return std::system(press.c_str()) == 0;
}

bool HaveXdotool() { return std::system("command -v xdotool >/dev/null 2>&1") == 0; }

std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// A run that the display ended (lost, or refusing a request) ended in order:
// as a failed run, saying `said`, through its shutdown rather than the limit
// that ends a stuck one, and without an uncaught exception.
void ExpectEndedInOrderAsFailed(int status, const std::string& errors, const char* said) {
    EXPECT_EQ(Describe(status), "exit code 1") << errors;
    EXPECT_NE(errors.find(said), std::string::npos) << errors;
    EXPECT_EQ(errors.find("did not end in time"), std::string::npos) << "the orderly end did not run\n" << errors;
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
}

// Sends `signal` to a run and checks that the game ended through its shutdown:
// exit code 0, within kEndLimit, saying so. Returns the run's standard error
// and the seconds the end took.
std::string ExpectSignalEndsTheGame(const GameRun& run, int signal, double* seconds) {
    const int status = SignalAndWaitForEnd(run, signal, seconds);
    const std::string errors = ReadText(run.errors);
    EXPECT_EQ(Describe(status), "exit code 0") << errors;
    EXPECT_LT(*seconds, std::chrono::duration<double>(kEndLimit).count());
    EXPECT_NE(errors.find("ending the game"), std::string::npos) << errors;
    return errors;
}

TEST(ProcessExit, TerminatingSignalsEndTheGameThroughItsShutdown) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        Game game(kWaitingGame);
        const GameRun run = Start(game, "stderr.txt");
        ASSERT_TRUE(WaitForFile(run, game.Save("ready.sd"))) << ReadText(run.errors);
        double seconds = 0;
        ExpectSignalEndsTheGame(run, signal, &seconds);
        // The lock went with the clean end: the next start runs.
        fs::remove(game.Save("ready.sd"));
        const GameRun again = Start(game, "stderr-again.txt");
        ASSERT_TRUE(WaitForFile(again, game.Save("ready.sd"))) << ReadText(again.errors);
        kill(again.pid, SIGTERM);
        EXPECT_EQ(Describe(WaitForEnd(again)), "exit code 0");
    }
}

// A movie playing with its sound, its thread reading ahead and the mixer
// waking it, ends with the game through its shutdown like any other state.
TEST(ProcessExit, ATerminatingSignalWhileAMoviePlaysEndsTheGameThroughItsShutdown) {
    Game game(kMovieGame);
    MovieWriterOptions o;
    o.videoCodec = "libx264";
    o.bFrames = 3;
    o.audioCodec = "aac";
    o.width = 160;
    o.height = 120;
    o.framesPerSecond = 25;
    o.frameCount = 25 * 20;  // far longer than the test lets it play
    o.sampleRate = 48000;
    o.motion = true;
    std::string error;
    fs::create_directories(game.dir / "movies");
    ASSERT_TRUE(WriteMovieFile((game.dir / "movies" / "long.mp4").string(), o, &error)) << error;
    const GameRun run = Start(game, "stderr.txt");
    ASSERT_TRUE(WaitForFile(run, game.Save("ready.sd"))) << ReadText(run.errors);
    double seconds = 0;
    ExpectSignalEndsTheGame(run, SIGTERM, &seconds);
    RecordProperty("seconds_to_end", std::to_string(seconds));
}

// A script that waits for a program it started (on the main thread or on the
// game thread) stops waiting at a terminating signal, and the game ends
// through its shutdown at once, not when the program ends. The program is the
// player's: it runs on. (The main thread's wait used to hold the signal until
// the program ended.)
TEST(ProcessExit, ATerminatingSignalEndsTheWaitForAStartedProgram) {
    const struct {
        const char* what;
        const char* source;
        int signal;
    } cases[] = {
        {"main thread", kStartAndWaitGame, SIGTERM},
        {"main thread", kStartAndWaitGame, SIGHUP},
        {"game thread", kStartAndWaitOnGameThreadGame, SIGINT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + strsignal(c.signal));
        Game game(c.source);
        std::ofstream(game.dir / "holder.sh") << kHolderProgram;
        fs::permissions(game.dir / "holder.sh", fs::perms::owner_all, fs::perm_options::add);
        const GameRun run = Start(game, "stderr.txt");
        // The program has started: the script waits for it from now on.
        ASSERT_TRUE(WaitForFile(run, game.dir / "held.pid")) << ReadText(run.errors);
        const pid_t held = std::stoi(ReadText(game.dir / "held.pid"));
        double seconds = 0;
        const std::string errors = ExpectSignalEndsTheGame(run, c.signal, &seconds);
        EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
        EXPECT_EQ(kill(held, 0), 0) << "the started program was ended with the game";
        // Let it go; it is no child of the test, so nothing here waits for it.
        kill(held, SIGKILL);
    }
}

// A game whose standard error is a pipe its reader has closed goes on when a
// report line cannot be written: the line of the signal ends the game through
// its shutdown, not by SIGPIPE.
TEST(ProcessExit, AReportLineNobodyReadsDoesNotEndTheGame) {
    Game game(kWaitingGame);
    int errors[2];
    ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);  // the game gets the writing end alone
    const GameRun run = Start(game, "stderr.txt", true, nullptr, nullptr, false, errors[1]);
    close(errors[1]);
    close(errors[0]);  // the reader has gone before the game says anything
    ASSERT_TRUE(WaitForFile(run, game.Save("ready.sd")));
    double seconds = 0;
    EXPECT_EQ(Describe(SignalAndWaitForEnd(run, SIGTERM, &seconds)), "exit code 0");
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

// "/qvcfg" starts the settings tool beside the executable only: a program of
// that name that PATH leads to is not the game's own and is not started.
TEST(ProcessExit, TheSettingsToolStartsOnlyFromBesideTheExecutable) {
    const char kTool[] = "\xe3\x82\xa8\xe3\x83\xb3\xe3\x82\xb8\xe3\x83\xb3\xe8\xa8\xad\xe5\xae\x9a.exe";  // エンジン設定.exe
    Game game(kWaitingGame);
    const fs::path elsewhere = MakeTempDir("settings-tool");
    auto install = [&](const fs::path& folder, const char* marker) {
        std::ofstream(folder / kTool) << "#!/bin/sh\necho \"$1\" > '" << (game.dir / marker).string() << "'\n";
        fs::permissions(folder / kTool, fs::perms::owner_all, fs::perm_options::add);
    };
    install(elsewhere, "started-through-path");

    const GameRun onlyOnPath = Start(game, "stderr.txt", true, nullptr, "/qvcfg", false, -1, elsewhere.c_str());
    WaitForEnd(onlyOnPath);
    const std::string errors = ReadText(onlyOnPath.errors);
    EXPECT_NE(errors.find("no settings tool"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(game.Save("ready.sd"))) << "the game never ran";

    install(game.dir, "started-beside");
    const GameRun beside = Start(game, "stderr-beside.txt", true, nullptr, "/qvcfg", false, -1, elsewhere.c_str());
    WaitForEnd(beside);
    // The tool runs on by itself once started; a minute is far beyond its start.
    for (int i = 0; i < 60000 && ReadText(game.dir / "started-beside").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(ReadText(game.dir / "started-beside"), "/qvcfg\n") << ReadText(beside.errors);
    EXPECT_FALSE(fs::exists(game.dir / "started-through-path"));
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

// The X server goes away while a GTK box is open: the box closes and the game
// ends through its shutdown as a failed run. (GTK's handler of a lost
// connection, in place for every connection once a box had opened, ended the
// process on the spot.) Opening the box asked nothing of the display's OpenGL
// driver, which a display going away meanwhile crashed: boxes draw nothing
// with it, so none of its libraries was loaded.
TEST(ProcessExit, LosingTheDisplayUnderABoxEndsTheGameThroughItsShutdown) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to find the box";
    Game game(kBoxGame);
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    const GameRun run = Start(game, "stderr.txt", true, server.display.c_str());
    ASSERT_TRUE(WaitForWindow(run, server.display, "^QvBoxOpen$")) << ReadText(run.errors);
    const std::string maps = ReadText("/proc/" + std::to_string(run.pid) + "/maps");
    for (const char* library : {"libGLX", "libEGL", "_dri.so", "libGL.so"})
        EXPECT_EQ(maps.find(library), std::string::npos) << library << " was loaded for a box";
    server.Kill();
    const int status = WaitForEnd(run);
    ExpectEndedInOrderAsFailed(status, ReadText(run.errors), "connection to the display was lost");
}

// A box that is open when a terminating signal comes is closed with its close
// answer, and the game ends through its shutdown as it does without a box; its
// lock goes with it, so the next start runs. (A box used to hold the signal
// until a player answered it, and every start meanwhile said "already
// running".) The error dialog of a fatal error is closed the same way, and so
// is the window library's box shown when GTK cannot be.
TEST(ProcessExit, ATerminatingSignalClosesAnOpenBoxAndEndsTheGame) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to find the box";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to show the box on";
    const struct {
        const char* source;
        const char* title;  // of the box, as a regular expression
        int signal;
        bool failed;        // the run ends as failed (a fatal error)
        bool withoutGtk;    // the box is the window library's own
    } cases[] = {
        {kBoxGame, "^QvBoxOpen$", SIGTERM, false, false},
        {kBoxGame, "^QvBoxOpen$", SIGINT, false, false},
        {kBoxGame, "^QvBoxOpen$", SIGHUP, false, false},
        {kFailingGame, "^QORVEL Debug Info\\.$", SIGTERM, true, false},
        {kBoxGame, "^QvBoxOpen$", SIGTERM, false, true},
        {kFailingGame, "^QORVEL Debug Info\\.$", SIGHUP, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + strsignal(c.signal) + (c.withoutGtk ? " without GTK" : ""));
        Game game(c.source);
        const GameRun run = Start(game, "stderr.txt", true, server.display.c_str(), nullptr, c.withoutGtk);
        ASSERT_TRUE(WaitForWindow(run, server.display, c.title)) << ReadText(run.errors);
        double seconds = 0;
        const int status = SignalAndWaitForEnd(run, c.signal, &seconds);
        const std::string errors = ReadText(run.errors);
        EXPECT_LT(seconds, std::chrono::duration<double>(kEndLimit).count());
        if (c.failed)
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << Describe(status) << "\n" << errors;
        else
            EXPECT_EQ(Describe(status), "exit code 0") << errors;
        EXPECT_NE(errors.find("ending the game"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("did not end in time"), std::string::npos) << errors;
        EXPECT_EQ(errors.find("boxes fall back") != std::string::npos, c.withoutGtk) << errors;
        // The next start runs (and opens its box again).
        const GameRun again =
            Start(game, "stderr-again.txt", true, server.display.c_str(), nullptr, c.withoutGtk);
        ASSERT_TRUE(WaitForWindow(again, server.display, c.title)) << ReadText(again.errors);
        EXPECT_EQ(ReadText(again.errors).find("already running"), std::string::npos);
        kill(again.pid, SIGTERM);
        const int againStatus = WaitForEnd(again);
        EXPECT_TRUE(WIFEXITED(againStatus)) << Describe(againStatus) << "\n" << ReadText(again.errors);
    }
}

// The installed fonts are read while the window is made, and reading them can
// take seconds (fontconfig without valid caches). A terminating signal then
// ends the game through its shutdown at once, not once the reading is done.
// Here fontconfig reads its configuration from a pipe that the test holds
// open without writing: the reading waits until the test lets it go. (The
// start-up used to wait for the whole reading, deaf to the signal.)
TEST(ProcessExit, ATerminatingSignalEndsTheWaitForTheInstalledFonts) {
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    Game game(kWaitingGame);
    const fs::path configuration = game.dir / "fonts.conf";
    ASSERT_EQ(mkfifo(configuration.c_str(), 0600), 0);
    const GameRun run = Start(game, "stderr.txt", true, server.display.c_str(), nullptr, false, -1, nullptr,
                              configuration.c_str());
    // Opened for writing once fontconfig opens it for reading: from then on it
    // waits to read what the test never writes.
    int held = -1;
    for (int i = 0; i < 60000 && held < 0; ++i) {
        held = open(configuration.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (held < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) break;
    }
    ASSERT_GE(held, 0) << "the fonts were never read\n" << ReadText(run.errors);
    double seconds = 0;
    const int status = SignalAndWaitForEnd(run, SIGTERM, &seconds);
    close(held);
    const std::string errors = ReadText(run.errors);
    EXPECT_EQ(Describe(status), "exit code 0") << errors;
    EXPECT_LT(seconds, std::chrono::duration<double>(kEndLimit).count());
    EXPECT_NE(errors.find("ending the game"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("terminate called"), std::string::npos) << errors;
    EXPECT_FALSE(fs::exists(game.Save("ready.sd"))) << "no script ran";
}

// A popup menu waits for the player in a loop of its own; a terminating signal
// closes it as Escape does, and the game ends through its shutdown.
TEST(ProcessExit, ATerminatingSignalClosesAnOpenMenuAndEndsTheGame) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to find the menu";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to show the menu on";
    Game game(kMenuGame);
    const GameRun run = Start(game, "stderr.txt", true, server.display.c_str());
    ASSERT_TRUE(WaitForWindow(run, server.display, "^menu$")) << ReadText(run.errors);
    double seconds = 0;
    ExpectSignalEndsTheGame(run, SIGTERM, &seconds);
}

// Another program destroys the game's window: the X errors that follow are
// the game's, and nobody trapped them. The game says so and ends through its
// shutdown as a failed run, instead of Xlib's exit() aborting the process
// under its running threads.
TEST(ProcessExit, AnXErrorEndsTheGameThroughItsShutdown) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to destroy the window";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    Game game(kShownGame);
    const GameRun run = Start(game, "stderr.txt", true, server.display.c_str());
    ASSERT_TRUE(WaitForFile(run, game.Save("ready.sd"))) << ReadText(run.errors);
    const std::string saved = ReadText(game.Save("ready.sd"));
    const std::string close = "DISPLAY=" + server.display +
                              " xdotool search --onlyvisible --name '^t$' windowclose >/dev/null 2>&1";
    ASSERT_EQ(std::system(close.c_str()), 0);
    const int status = WaitForEnd(run);
    const std::string errors = ReadText(run.errors);
    ExpectEndedInOrderAsFailed(status, errors, "the display refused a request (X error BadWindow");
    EXPECT_EQ(errors.find("X Error of failed request"), std::string::npos) << "Xlib's handler ran\n" << errors;
    EXPECT_EQ(ReadText(game.Save("ready.sd")), saved) << "the save data changed";
}

// Waits for the end after something that ends the game, at most kEndLimit
// from now; the wait status, or -1 (neither an exit nor a signal) when the run
// still goes on then.
int WaitForEndWithin(const GameRun& run) {
    const auto end = std::chrono::steady_clock::now() + kEndLimit;
    int status = 0;
    while (waitpid(run.pid, &status, WNOHANG) != run.pid) {
        if (std::chrono::steady_clock::now() > end) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status;
}

// The same with a box open: another program destroys the game's window while
// the player has not answered yet, before the game's first frame has shown the
// window or once it is shown. Once the box is answered the game ends through
// its shutdown as a failed run. (It used to wait for ever for the server to
// show the window, deaf to terminating signals, or to run on without a window:
// GTK's handler of X errors, in place once a box had opened, passed over the
// errors of the game's connection.)
TEST(ProcessExit, AGameWindowDestroyedUnderABoxEndsTheGameOnceTheBoxIsAnswered) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to destroy the window";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    const struct {
        const char* what;
        const char* source;
    } cases[] = {
        {"before the first frame", kBoxGame},
        {"shown", kShownBoxGame},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Game game(c.source);
        const GameRun run = Start(game, "stderr.txt", true, server.display.c_str());
        ASSERT_TRUE(WaitForWindow(run, server.display, "^QvBoxOpen$")) << ReadText(run.errors);
        const std::string x = "DISPLAY=" + server.display + " timeout 10 xdotool ";
        ASSERT_EQ(std::system((x + "search --name '^t$' windowclose >/dev/null 2>&1").c_str()), 0);
        ASSERT_EQ(std::system((x + "search --name '^QvBoxOpen$' windowfocus --sync key Return >/dev/null 2>&1").c_str()),
                  0);
        int status = WaitForEndWithin(run);
        if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
            // Still running after the box: a terminating signal must end it at least.
            double seconds = 0;
            status = SignalAndWaitForEnd(run, SIGTERM, &seconds);
        }
        ExpectEndedInOrderAsFailed(status, ReadText(run.errors), "the display refused a request (X error BadWindow");
    }
}

// Flips 64 bytes in the middle of the sound's stored data (the second entry).
void DamageToneEntry(std::vector<uint8_t>* pack, const std::vector<PackEntryLayout>& layout) {
    const PackEntryLayout& tone = layout.at(1);
    const uint32_t from = tone.dataOffset + tone.storedSize / 2 - 32;
    for (uint32_t i = 0; i < 64; ++i) (*pack)[from + i] ^= 0xFF;
}

// The sound thread reads a damaged pack entry: the player sees the error
// dialog that names the pack and the entry (it used to be answered by its
// default unseen, while the window thread was no longer serving other
// threads, and only the sound thread's own box without a name was shown).
TEST(ProcessExit, ADamagedPackEntryReadForASoundShowsItsDialog) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to find the dialog";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to show the dialog on";
    std::vector<int16_t> samples(2 * 44100, 1000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 100) * 300 - 15000);
    Game game(kDamagedSoundGame, {{"tone.wav", MakeWav(2, 16, 44100, Pcm16(samples))}}, DamageToneEntry);
    const GameRun run = Start(game, "stderr.txt", true, server.display.c_str());
    ASSERT_TRUE(WaitForWindow(run, server.display, "^QORVEL Debug Info\\.$", "without asking"))
        << ReadText(run.errors);
    const std::string errors = ReadText(run.errors);
    EXPECT_NE(errors.find("error 104100 (fatal)"), std::string::npos) << errors;
    EXPECT_NE(errors.find("data.qpf"), std::string::npos) << errors;
    EXPECT_NE(errors.find("tone.wav"), std::string::npos) << errors;
    // The dialog is open, so the sound thread's own box has not come yet.
    EXPECT_EQ(errors.find("DEBUG Message"), std::string::npos) << errors;
    kill(run.pid, SIGTERM);
    const int status = WaitForEnd(run);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << Describe(status) << "\n" << ReadText(run.errors);
    EXPECT_EQ(ReadText(run.errors).find("without asking"), std::string::npos) << ReadText(run.errors);
}

// A fontconfig configuration that names only `fontFolder` (and a cache folder
// of its own beside it), written into `folder`; its path.
fs::path WriteFontConfiguration(const fs::path& folder, const fs::path& fontFolder) {
    const fs::path path = folder / "fonts.conf";
    std::ofstream(path) << "<?xml version=\"1.0\"?>\n<fontconfig><dir>" << fontFolder.string() << "</dir><cachedir>"
                        << (folder / "font-cache").string() << "</cachedir></fontconfig>\n";
    return path;
}

// How often `text` occurs in `in`.
size_t Occurrences(const std::string& in, const std::string& text) {
    size_t count = 0;
    for (size_t at = in.find(text); at != std::string::npos; at = in.find(text, at + text.size())) ++count;
    return count;
}

// Where fontconfig finds no font at all, no box may depend on one: the box of
// a fatal error and the licence box ("no game here") come in the window
// library's box, drawn with the X server's own fonts, whole on the screen,
// and Return and Escape each answer it; the run then ends as the error asks.
// (GTK, finding no font, drew nothing in a box 32767 pixels high, below the
// screen, and the game waited for an answer nobody could give.)
TEST(ProcessExit, WithoutAnyFontEveryBoxFitsTheScreenAndTakesItsKeys) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to answer the box";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to show the box on";
    const struct {
        const char* what;
        const char* source;  // null: an empty folder, no game at all
        const char* title;
        const char* key;
    } cases[] = {
        {"the licence box", nullptr, "^License Information$", "Return"},
        {"the licence box", nullptr, "^License Information$", "Escape"},
        {"a fatal error's box", kGlyphGame, "^QORVEL Debug Info\\.$", "Return"},
        {"a fatal error's box", kGlyphGame, "^QORVEL Debug Info\\.$", "Escape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + c.key);
        Game game(c.source ? c.source : kWaitingGame);
        if (!c.source) {
            fs::remove(game.dir / "data.qpf");
            fs::remove_all(game.dir / "qvbin");
        }
        fs::create_directories(game.dir / "no-fonts");
        const fs::path fonts = WriteFontConfiguration(game.dir, game.dir / "no-fonts");
        const GameRun run = Start(game, "stderr.txt", true, server.display.c_str(), nullptr, false, -1, nullptr,
                                  fonts.c_str());
        ASSERT_TRUE(WaitForWindow(run, server.display, c.title)) << ReadText(run.errors);
        const std::optional<ShownWindow> box = FindShownWindow(server.display, c.title);
        ASSERT_TRUE(box) << ReadText(run.errors);
        EXPECT_TRUE(WithinTheSmallScreen(*box));
        EXPECT_EQ(waitpid(run.pid, nullptr, WNOHANG), 0) << "the run waits for the answer";
        EXPECT_TRUE(PressKeyIn(server.display, *box, c.key));
        const int status = WaitForEnd(run);
        const std::string errors = ReadText(run.errors);
        EXPECT_EQ(Describe(status), "exit code 1") << errors;
        EXPECT_EQ(Occurrences(errors, "fontconfig finds no installed font"), 1u) << errors;
        EXPECT_EQ(errors.find("without asking"), std::string::npos) << "the box was shown\n" << errors;
        if (c.source) {
            EXPECT_NE(errors.find("102040"), std::string::npos) << errors;
        }
    }
}

// The error dialog (its text scrolls) opens within a small screen.
TEST(ProcessExit, TheErrorDialogFitsASmallScreen) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to find the box";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to show the box on";
    Game game(kFailingGame);
    const GameRun run = Start(game, "stderr.txt", true, server.display.c_str());
    ASSERT_TRUE(WaitForWindow(run, server.display, "^QORVEL Debug Info\\.$")) << ReadText(run.errors);
    const std::optional<ShownWindow> box = WaitForShownWindow(run, server.display, "^QORVEL Debug Info\\.$");
    ASSERT_TRUE(box) << ReadText(run.errors);
    EXPECT_TRUE(WithinTheSmallScreen(*box));
    double seconds = 0;
    SignalAndWaitForEnd(run, SIGTERM, &seconds);
}

// With fonts but none with Japanese characters, the game runs on (its
// Japanese text is drawn with nothing) and says once which font it looked
// for and did not find; it used to say nothing at all.
TEST(ProcessExit, WithoutAJapaneseFontTheGameSaysOnceWhatItLookedFor) {
    Game game(kGlyphGame);
    // One installed font file of an outline format that has no Japanese.
    std::string file;
    // fontconfig separates the languages with '|'.
    for (const std::string& line : OutputLines("fc-list -f '%{fontformat}>%{file}>|%{lang}|\\n' 2>/dev/null")) {
        const size_t first = line.find('>'), second = line.find('>', first + 1);
        if (second == std::string::npos) continue;
        const std::string format = line.substr(0, first);
        if ((format == "TrueType" || format == "CFF") && line.find("|ja|", second) == std::string::npos) {
            file = line.substr(first + 1, second - first - 1);
            break;
        }
    }
    if (file.empty()) GTEST_SKIP() << "no font without Japanese is installed";
    fs::create_directories(game.dir / "fonts");
    fs::create_symlink(file, game.dir / "fonts" / fs::path(file).filename());
    const fs::path fonts = WriteFontConfiguration(game.dir, game.dir / "fonts");
    const GameRun run = Start(game, "stderr.txt", true, nullptr, nullptr, false, -1, nullptr, fonts.c_str());
    ASSERT_TRUE(WaitForFile(run, game.Save("ready.sd"))) << ReadText(run.errors);
    double seconds = 0;
    const std::string errors = ExpectSignalEndsTheGame(run, SIGTERM, &seconds);
    EXPECT_EQ(Occurrences(errors, "no installed font has Japanese characters"), 1u) << errors;
    // "ＭＳ ゴシック", the first of the standard faces
    EXPECT_NE(errors.find("\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"),
              std::string::npos)
        << errors;
}

// Asks the window titled exactly `title` on `display` to close, as its frame's
// close button does (WM_DELETE_WINDOW); the window need not be shown.
bool AskWindowToClose(const std::string& display, const std::string& title) {
    const std::vector<std::string> ids =
        OutputLines("DISPLAY=" + display + " timeout 10 xdotool search --name '^" + title + "$' 2>/dev/null");
    if (ids.empty()) return false;
    Display* x = XOpenDisplay(display.c_str());
    if (!x) return false;
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = std::stoul(ids.front());
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    const bool sent = XSendEvent(x, close.xclient.window, False, NoEventMask, &close) != 0;
    XSync(x, False);
    XCloseDisplay(x);
    return sent;
}

// The opens of the file `name` that the inotify descriptor `watch` (on its
// folder) reported since the last look. Opens that come one after the other
// before a look count as one: inotify merges equal events.
int OpensOf(int watch, const char* name) {
    int count = 0;
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = read(watch, events, sizeof events)) > 0;) {
        for (char* at = events; at < events + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            count += (event->mask & IN_OPEN) && event->len > 0 && std::strcmp(event->name, name) == 0;
            at += sizeof(inotify_event) + event->len;
        }
    }
    return count;
}

// "終了します" in UTF-8: the quit question's text as the game writes it out.
constexpr char kQuitQuestionStart[] = "\xE7\xB5\x82\xE4\xBA\x86\xE3\x81\x97\xE3\x81\xBE\xE3\x81\x99";

// The close button pressed while the start-up still reads the installed
// fonts (fontconfig without valid caches can take a minute on a busy
// machine) asks the quit question. The question waits for that reading, not
// for a second one of the same fonts: GTK, reading them again beside it,
// kept the question and any terminating signal waiting as long again. Here
// fontconfig reads its configuration from a pipe the test holds: the reading
// waits until the test lets it go, and a second reading would open the pipe
// once more. A terminating signal ends the game at once meanwhile; once the
// reading is let go, the question comes and takes its answer.
TEST(ProcessExit, TheQuitQuestionDuringTheFontReadingWaitsForItAndForNoOther) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to find the windows";
    OwnXServer server;
    if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run the game on";
    for (const bool signalled : {true, false}) {
        SCOPED_TRACE(signalled ? "a terminating signal" : "the reading let go");
        Game game(kWaitingGame);
        // The test writes through a second name of the pipe, so that inotify
        // tells the readings' opens (by the configuration's name) from its own.
        const fs::path configuration = game.dir / "fonts.conf";
        const fs::path writerSide = game.dir / "fonts-writer";
        ASSERT_EQ(mkfifo(configuration.c_str(), 0600), 0);
        ASSERT_EQ(link(configuration.c_str(), writerSide.c_str()), 0);
        const int opens = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        ASSERT_GE(opens, 0);
        ASSERT_GE(inotify_add_watch(opens, game.dir.c_str(), IN_OPEN), 0);
        const GameRun run = Start(game, "stderr.txt", true, server.display.c_str(), nullptr, false, -1, nullptr,
                                  configuration.c_str());
        int held = -1;
        for (int i = 0; i < 60000 && held < 0; ++i) {
            held = open(writerSide.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (held < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (waitpid(run.pid, nullptr, WNOHANG) == run.pid) break;
        }
        ASSERT_GE(held, 0) << "the fonts were never read\n" << ReadText(run.errors);
        // The reading's open ends once the test's is made; it is seen before
        // anything could start a second reading.
        int readings = 0;
        for (int i = 0; i < 60000 && readings == 0; ++i) {
            readings = OpensOf(opens, "fonts.conf");
            if (readings == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(readings, 1);
        // The window exists (not shown before the first frame): its close button.
        ASSERT_TRUE(AskWindowToClose(server.display, "t")) << ReadText(run.errors);
        // The question says that it waits for the reading.
        bool waiting = false;
        for (int i = 0; i < 60000 && !waiting && waitpid(run.pid, nullptr, WNOHANG) == 0; ++i) {
            const std::string errors = ReadText(run.errors);
            waiting = errors.find(kQuitQuestionStart) != std::string::npos &&
                      errors.find("waits until the installed fonts are read") != std::string::npos;
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(waiting) << "no quit question waiting for the fonts\n" << ReadText(run.errors);
        if (signalled) {
            double seconds = 0;
            ExpectSignalEndsTheGame(run, SIGTERM, &seconds);
        } else {
            const std::string text = "<fontconfig><include>/etc/fonts/fonts.conf</include></fontconfig>";
            EXPECT_EQ(write(held, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            close(held);
            held = -1;
            // The question shows once the reading is done (the game's window is not shown yet).
            const std::optional<ShownWindow> question = WaitForShownWindow(run, server.display, "^t$");
            ASSERT_TRUE(question) << "the question never came\n" << ReadText(run.errors);
            EXPECT_TRUE(PressKeyIn(server.display, *question, "Return"));
            EXPECT_EQ(Describe(WaitForEnd(run)), "exit code 0") << ReadText(run.errors);
        }
        if (held >= 0) close(held);
        EXPECT_EQ(OpensOf(opens, "fonts.conf"), 0) << "the fonts were read a second time\n" << ReadText(run.errors);
        close(opens);
    }
}

// The X server goes away while a box is being opened or shown, at a moment
// the test chooses: the game ends through its shutdown as a failed run, at
// once, and calls GTK no more (GTK, going on building a box on a display
// already known lost, ended the game by SIGTRAP in "Failed to get keymap").
// Nor does it try the window library's box, which nobody could see either:
// with GTK unable to open a display that had just gone, that box kept the
// game from ending for seconds.
TEST(ProcessExit, LosingTheDisplayAtAnyMomentOfABoxEndsTheGameAtOnce) {
    if (!HaveXdotool()) GTEST_SKIP() << "no xdotool to find the box";
    const struct {
        const char* what;
        const char* source;
        // The game's first connection is SDL's look whether the display is
        // there, its second its windows', its third GTK's.
        int cutAtConnection;
        const char* cutWhenSent;  // bytes the game sends
        const char* cutOnceShown;  // a box's title
    } cases[] = {
        {"as GTK opens the display for the first box", kBoxGame, 3, nullptr, nullptr},
        {"as the error's box is made", kFailingGame, 0, "QORVEL Debug Info.", nullptr},
        {"as the first of two boxes waits", kTwoBoxesGame, 0, nullptr, "^QvBoxOpen$"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnXServer server;
        if (server.display.empty()) GTEST_SKIP() << "no Xvfb to run the game on";
        CuttableDisplay display(server.display);
        ASSERT_FALSE(display.display().empty()) << "no display number free";
        if (c.cutAtConnection) display.CutAtConnection(c.cutAtConnection);
        if (c.cutWhenSent) display.CutWhenSent(c.cutWhenSent);
        Game game(c.source);
        const GameRun run = Start(game, "stderr.txt", true, display.display().c_str());
        if (c.cutOnceShown) {
            ASSERT_TRUE(WaitForWindow(run, server.display, c.cutOnceShown)) << ReadText(run.errors);
            display.CutNow();
        }
        EXPECT_TRUE(display.WaitForCut(std::chrono::minutes(1))) << ReadText(run.errors);
        const int status = WaitForEnd(run);
        const std::string errors = ReadText(run.errors);
        ExpectEndedInOrderAsFailed(status, errors, "connection to the display was lost");
        for (const char* fallback : {"boxes fall back", "cannot be shown", "without asking"})
            EXPECT_EQ(errors.find(fallback), std::string::npos) << fallback << "\n" << errors;
        // GTK, the game's or that of the window library's helper box, went on
        // with the display gone.
        for (const char* gtk : {"Gdk-", "Gtk-"}) EXPECT_EQ(errors.find(gtk), std::string::npos) << errors;
    }
}

}  // namespace
