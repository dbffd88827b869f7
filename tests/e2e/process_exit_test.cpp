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
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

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

// Whether the X server on `display` shows a mapped window whose name matches
// the regular expression `name`, as xdotool finds it, or (for the window
// library's own boxes, whose name xdotool cannot read) as xwininfo lists it.
bool ServerShowsWindowNamed(const std::string& display, const std::string& name) {
    const std::string command =
        "DISPLAY=" + display + " xdotool search --onlyvisible --name '" + name + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return false;
    char line[256];
    bool found = std::fgets(line, sizeof line, out) != nullptr;
    pclose(out);
    if (found) return true;
    const std::string tree = "DISPLAY=" + display + " xwininfo -root -tree 2>/dev/null";
    out = popen(tree.c_str(), "r");
    if (!out) return false;
    const std::regex pattern(name);
    while (std::fgets(line, sizeof line, out)) {
        // "     0x600003 "Name": ()  800x424+112+114  +112+114"
        const std::string text = line;
        const size_t open = text.find('"');
        const size_t close = open == std::string::npos ? open : text.find("\":", open + 1);
        if (close != std::string::npos && std::regex_search(text.substr(open + 1, close - open - 1), pattern))
            found = true;
    }
    pclose(out);
    return found;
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

}  // namespace
