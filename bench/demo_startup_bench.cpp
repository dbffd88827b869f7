// The demo game as a player starts it: the time from the process's start to its
// first frame shown (the main window is mapped once the first frame is
// composed), and the peak resident memory of a whole run. The demo is laid out
// from its pack by games/build-demo.sh and run on a private Xvfb display; the
// bench watches the display's root window for the map itself, so nothing in the
// engine is there for the measurement.
//
// A bare process start differs several times over between a quiet machine and
// a busy one, so the start is measured against a reference in the same run: a
// plain SDL program (bench/reference) that shows one frame in a window of the
// demo's size on the same display, started in turn with the demo.
#include <benchmark/benchmark.h>

#if defined(QORVEL_HAVE_X11)
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/round_ratios.h"

namespace {

namespace fs = std::filesystem;

// The most a process has held resident since it started its program. Not the
// ru_maxrss that wait4 gives: a child's count starts from what its parent held
// when it forked, and the bench holds far more than the demo.
double HighWaterKb(pid_t pid) {
    FILE* status = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!status) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmHWM: %lf kB", &kb) == 1) break;
    std::fclose(status);
    return kb;
}

// The build folder holds the bench in bench/; the demo's tools and engine sit
// at its top.
fs::path BuildDir() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path(); }

void StopServer(pid_t server) {
    if (server <= 0) return;
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
}

// A server that says it is ready by writing one line (its display number, its
// address) to the descriptor that "{fd}" in its arguments stands for.
struct ReadyServer {
    pid_t pid = -1;  // -1: it did not start, or ended without the line
    std::string line;
};
ReadyServer StartReadyServer(std::vector<std::string> args) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    for (std::string& arg : args)
        if (const size_t at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(fds[1]));
    ReadyServer server;
    server.pid = fork();
    if (server.pid == 0) {
        close(fds[0]);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char chunk[256];
    ssize_t got;
    while (server.line.find('\n') == std::string::npos && (got = read(fds[0], chunk, sizeof chunk)) > 0)
        server.line.append(chunk, static_cast<size_t>(got));
    close(fds[0]);
    if (const size_t end = server.line.find('\n'); end != std::string::npos && server.pid > 0) {
        server.line.resize(end);
        return server;
    }
    StopServer(server.pid);
    return {};
}

struct DemoRig {
    DemoRig() {
        scratch = fs::temp_directory_path() / ("qorvel-demo-bench-" + std::to_string(getpid()));
        fs::create_directories(scratch / "runtime");
        fs::permissions(scratch / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const std::string layout = std::string(QORVEL_SOURCE_DIR) + "/games/build-demo.sh '" + BuildDir().string() +
                                   "' '" + (scratch / "game").string() + "' packed >/dev/null 2>&1";
        if (std::system(layout.c_str()) != 0) {
            error = "games/build-demo.sh failed (build qorvel, qv-demo-assets, qv-qbc and qv-pack)";
            return;
        }
        // A server that loses the race for its display number to another
        // one started at the same moment exits; a few tries find a free one.
        for (int attempt = 0; attempt < 5 && display.empty(); ++attempt) StartServer();
        if (display.empty()) error = "Xvfb did not start";
        StartSessionBus();
    }
    // A player's desktop has a session bus, and SDL connects to it as it
    // starts, so the rig gives the demo a bus of its own: the start measured
    // is a desktop's. Without dbus-daemon the demo runs without one, and the
    // results say so.
    void StartSessionBus() {
        const ReadyServer started = StartReadyServer({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"});
        bus = started.pid;
        busAddress = started.line;
    }
    void StartServer() {
        const ReadyServer started =
            StartReadyServer({"bash", std::string(QORVEL_SOURCE_DIR) + "/tests/support/x_server.sh", "{fd}", "1280x800x24"});
        if (started.pid < 0) return;
        // The display must be this server's: one that lost the number to
        // another server has ended by now.
        const std::string name = ":" + started.line;
        if (Display* x = XOpenDisplay(name.c_str())) {
            XCloseDisplay(x);
            if (waitpid(started.pid, nullptr, WNOHANG) == 0) {
                xvfb = started.pid;
                display = name;
                return;
            }
        }
        StopServer(started.pid);
    }
    ~DemoRig() {
        StopServer(bus);
        StopServer(xvfb);
        std::error_code ignored;
        fs::remove_all(scratch, ignored);
    }

    // Starts the demo; returns its process id.
    pid_t Launch() const { return Launch({"./qorvel"}); }
    // Starts `program` (its arguments after it) in the game's folder, in the
    // demo's surroundings; returns its process id.
    pid_t Launch(std::vector<std::string> program) const {
        const pid_t child = fork();
        if (child == 0) {
            if (chdir((scratch / "game").c_str()) != 0) _exit(127);
            setenv("DISPLAY", display.c_str(), 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
            setenv("HOME", scratch.c_str(), 1);
            if (busAddress.empty())
                unsetenv("DBUS_SESSION_BUS_ADDRESS");
            else
                setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.c_str(), 1);
            std::vector<char*> argv;
            for (std::string& arg : program) argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        return child;
    }

    fs::path scratch;
    std::string display, error, busAddress;
    pid_t xvfb = -1, bus = -1;
};
DemoRig& TheRig() {
    static DemoRig rig;
    return rig;
}

// Waits up to `seconds` for a MapNotify of a top-level window: true when one
// came (and the window in `mapped`).
bool WaitForMap(Display* x, double seconds, Window* mapped = nullptr) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        while (XPending(x) > 0) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == MapNotify) {
                if (mapped) *mapped = event.xmap.window;
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, static_cast<int>(left.count()));
    }
}

// A connection to the rig's display that sees windows mapped on it, or null
// with the benchmark skipped and the reason given.
Display* WatchRigDisplay(const DemoRig& rig, benchmark::State& state) {
    if (!rig.error.empty() || rig.display.empty()) {
        state.SkipWithError(rig.error.empty() ? "no display" : rig.error.c_str());
        return nullptr;
    }
    Display* x = XOpenDisplay(rig.display.c_str());
    if (!x) {
        state.SkipWithError("cannot open the Xvfb display");
        return nullptr;
    }
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, True);
    return x;
}

// One start: from the fork to the first map of a top-level window.
struct TimedStart {
    bool mapped = false;
    double ms = 0;
    double peakKb = 0;  // the process's peak resident memory at the map
    double cpuMs = 0;   // its own CPU time up to the map: what a busy machine does not stretch
    int width = 0, height = 0;  // the window's
};
TimedStart TimeStart(Display* x, const DemoRig& rig, const std::vector<std::string>& program) {
    TimedStart start;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = rig.Launch(program);
    Window window = 0;
    start.mapped = WaitForMap(x, 20.0, &window);
    start.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    start.peakKb = HighWaterKb(child);
    XWindowAttributes attributes{};
    if (start.mapped && XGetWindowAttributes(x, window, &attributes)) {
        start.width = attributes.width;
        start.height = attributes.height;
    }
    kill(child, SIGKILL);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    XSync(x, True);  // the unmap and destroy of this run
    start.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-3;
    return start;
}

// Start-up to the first frame, each start of the demo paired with one of the
// reference (in alternating order, so a load that comes or goes falls on both
// alike): the time is the demo's; the counters give both medians, the ratio of
// the medians (the target: at most 1.5) and the lowest and highest ratio of a
// pair, and the demo's peak memory and CPU time up to its first frame.
void BM_DemoStartToFirstFrame(benchmark::State& state) {
    DemoRig& rig = TheRig();
    Display* x = WatchRigDisplay(rig, state);
    if (!x) return;
    const std::string reference = (BuildDir() / "bench" / "qv-bench-sdl-first-frame").string();
    // A first start of each, not counted: it finds the demo's window size and
    // brings both programs' files into the page cache.
    const TimedStart first = TimeStart(x, rig, {"./qorvel"});
    if (!first.mapped || first.width <= 0) {
        state.SkipWithError("the demo showed no window within 20 s");
        XCloseDisplay(x);
        return;
    }
    const std::vector<std::string> referenceProgram = {reference, std::to_string(first.width),
                                                       std::to_string(first.height)};
    if (!TimeStart(x, rig, referenceProgram).mapped) {
        state.SkipWithError("the reference (qv-bench-sdl-first-frame) showed no window within 20 s");
        XCloseDisplay(x);
        return;
    }
    std::vector<double> demoMs, referenceMs, ratios;
    double peakKb = 0, cpuMs = 0, referenceCpuMs = 0;
    bool demoFirst = false;
    for (auto _ : state) {
        std::array<TimedStart, 2> pair;  // the demo's, the reference's
        demoFirst = !demoFirst;
        for (int i = 0; i < 2; ++i) {
            const bool demo = (i == 0) == demoFirst;
            pair[demo ? 0 : 1] = TimeStart(x, rig, demo ? std::vector<std::string>{"./qorvel"} : referenceProgram);
        }
        if (!pair[0].mapped || !pair[1].mapped) {
            state.SkipWithError(pair[0].mapped ? "the reference showed no window within 20 s"
                                               : "the demo showed no window within 20 s");
            break;
        }
        state.SetIterationTime(pair[0].ms / 1e3);
        demoMs.push_back(pair[0].ms);
        referenceMs.push_back(pair[1].ms);
        ratios.push_back(pair[0].ms / pair[1].ms);
        peakKb = std::max(peakKb, pair[0].peakKb);
        cpuMs += pair[0].cpuMs;
        referenceCpuMs += pair[1].cpuMs;
    }
    if (rig.busAddress.empty()) state.SetLabel("no session bus (dbus-daemon missing)");
    if (!ratios.empty()) {
        const double demo = Median(demoMs), ref = Median(referenceMs);
        state.counters["demo_ms_median"] = demo;
        state.counters["demo_ms_min"] = *std::min_element(demoMs.begin(), demoMs.end());
        state.counters["demo_ms_max"] = *std::max_element(demoMs.begin(), demoMs.end());
        state.counters["reference_ms_median"] = ref;
        state.counters["reference_ms_min"] = *std::min_element(referenceMs.begin(), referenceMs.end());
        state.counters["reference_ms_max"] = *std::max_element(referenceMs.begin(), referenceMs.end());
        state.counters["ratio_of_medians"] = demo / ref;
        state.counters["pair_ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
        state.counters["pair_ratio_median"] = Median(ratios);
        state.counters["pair_ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["cpu_ms_to_first_frame"] = cpuMs / static_cast<double>(ratios.size());
        state.counters["reference_cpu_ms"] = referenceCpuMs / static_cast<double>(ratios.size());
    }
    state.counters["peak_MB_at_first_frame"] = peakKb / 1024.0;
    XCloseDisplay(x);
}
BENCHMARK(BM_DemoStartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

// The peak resident memory of the whole demo, run to its end. The demo holds
// still at its marked moments until Enter is pressed: Enter is pressed and let
// go again and again in its window until it ends.
void BM_DemoPeakMemory(benchmark::State& state) {
    DemoRig& rig = TheRig();
    Display* x = WatchRigDisplay(rig, state);
    if (!x) return;
    // A focus given to a window that has just gone is refused; that is no
    // reason to stop.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const KeyCode enter = XKeysymToKeycode(x, XK_Return);
    double peakKb = 0;
    for (auto _ : state) {
        const pid_t child = rig.Launch();
        Window window = 0;
        const bool mapped = WaitForMap(x, 20.0, &window);
        int status = 0;
        rusage usage{};
        // A demo still running after two minutes is stuck: stopped and reported.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        bool down = false;
        while (wait4(child, &status, WNOHANG, &usage) == 0) {
            // Read while the demo runs: its count goes when it ends.
            peakKb = std::max(peakKb, HighWaterKb(child));
            if (std::chrono::steady_clock::now() > deadline) {
                kill(child, SIGKILL);
                wait4(child, &status, 0, &usage);
                break;
            }
            // The newest window shown gets the keys (an earlier one may be gone).
            while (XPending(x) > 0) {
                XEvent event;
                XNextEvent(x, &event);
                if (event.type == MapNotify) window = event.xmap.window;
            }
            if (mapped) {
                if (!down) XSetInputFocus(x, window, RevertToParent, CurrentTime);
                XTestFakeKeyEvent(x, enter, down ? False : True, CurrentTime);
                XFlush(x);
                down = !down;
            }
            usleep(100000);
        }
        if (down) XTestFakeKeyEvent(x, enter, False, CurrentTime);
        XSync(x, True);
        if (!WIFEXITED(status)) state.SkipWithError("the demo did not end by itself");
    }
    state.counters["peak_MB"] = peakKb / 1024.0;
    XCloseDisplay(x);
}
BENCHMARK(BM_DemoPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

#endif
