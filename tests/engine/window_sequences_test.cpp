// Random sequences of what a script and a player do to the main window, on
// each desktop the headless backend plays, checked after every step against
// what must always hold (a state-machine test): the engine's record is the
// desktop's, the limits are exactly the normal windowed mode's there and
// none elsewhere, the windowed client keeps the game's aspect, and the
// picture fills the client, with bands only where the mode fits it. The
// desktop answers each sequence's requests late by a number of pumps of its
// own. A failing sequence is cut down to its shortest failing form and
// printed as a row for kFixedCases, where every sequence that ever failed
// stays.
//
// Every run plays a fixed seed and a new one it prints;
// QORVEL_WINDOW_SEQUENCE_SEED replays one, QORVEL_WINDOW_SEQUENCES sets how
// many sequences each desktop plays (the everyday number is small enough for
// the sanitizer build).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/screen_geometry.h"
#include "core/config_files.h"
#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "engine/window_sizing.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/stepped_script.h"

// (A namespace of its own: the test programs are built in unity batches.)
namespace window_sequences {
namespace {

enum class Step : uint8_t {
    kToggleMaximised,  // the script's maximize=1 (a toggle)
    kMinimise,         // minimize=2
    kHide,             // minimize=1
    kShowRestored,     // minimize=0
    kFullScreenOn,
    kFullScreenOff,
    kResize,           // clientwidth=value
    kSizingFrame,      // frame=value
    kBox,              // a message box, answered
    kDesktopMaximise,
    kDesktopRestore,
    kDesktopMinimise,
    kTaskbarRestore,
    kCornerDrag,       // the player drags the frame to value x value2
    kCloseKey,         // the desktop's close key: the quit question, answered No
    kScreenSize,       // the desktop's screen becomes kScreens[value]
    kCount,
};
const char* const kStepNames[] = {"maximize=1", "minimize=2",       "minimize=1",      "minimize=0",
                                  "fullscreen=1", "fullscreen=0",   "clientwidth=",    "frame=",
                                  "box",          "desktop maximise", "desktop restore", "desktop minimise",
                                  "taskbar restore", "corner drag ", "close key",      "screen "};

struct Screen {
    int width, height;
};
// Small screens and a small game: the rules are those of any size, and the
// frames cost little.
const Screen kScreens[] = {{480, 270}, {256, 192}, {320, 256}, {200, 150}};

// The desktop's one monitor and work area become `screen`.
void UseScreen(const Screen& screen) {
    SetNullDesktop({screen.width, screen.height, 32, 60}, 0, 0, screen.width, screen.height);
}

struct SequenceStep {
    Step step;
    int value = 0, value2 = 0;
};
struct Sequence {
    NullWindowManager desktop;
    int lag = 0;  // pumps the desktop takes to answer
    std::vector<SequenceStep> steps;
};

std::string StepName(const SequenceStep& s) {
    std::string name = kStepNames[static_cast<int>(s.step)];
    switch (s.step) {
        case Step::kResize:
        case Step::kSizingFrame: name += std::to_string(s.value); break;
        case Step::kCornerDrag: name += std::to_string(s.value) + "x" + std::to_string(s.value2); break;
        case Step::kScreenSize:
            name += std::to_string(kScreens[s.value].width) + "x" + std::to_string(kScreens[s.value].height);
            break;
        default: break;
    }
    return name;
}

// The table row of a sequence, as kFixedCases holds it.
std::string Row(const Sequence& q) {
    std::string steps;
    for (const SequenceStep& s : q.steps) steps += (steps.empty() ? "" : ", ") + StepName(s);
    return std::string("| ") + NullWindowManagerName(q.desktop) + " | " + std::to_string(q.lag) + " | " + steps + " |";
}

// Sequences that once failed, cut down to their shortest form: each row
// holds on every desktop.
const std::vector<std::vector<SequenceStep>> kFixedCases = {
    // Maximised, hidden and shown again (issue of the window coming back
    // without its limits, or maximised in size only).
    {{Step::kToggleMaximised}, {Step::kHide}, {Step::kShowRestored}},
    {{Step::kDesktopMaximise}, {Step::kHide}, {Step::kShowRestored}},
    // Full screen from the maximised mode and back: the game's size, centred.
    {{Step::kToggleMaximised}, {Step::kFullScreenOn}, {Step::kFullScreenOff}},
    {{Step::kDesktopMaximise}, {Step::kFullScreenOn}, {Step::kFullScreenOff}},
    // Restores that bring back the sizes of before.
    {{Step::kDesktopMaximise}, {Step::kDesktopRestore}, {Step::kToggleMaximised}, {Step::kToggleMaximised}},
    // The screen's size changes in full screen.
    {{Step::kFullScreenOn}, {Step::kScreenSize, 3}, {Step::kFullScreenOff}},
    {{Step::kScreenSize, 1}, {Step::kCornerDrag, 1200, 900}},
    // Back from the taskbar into the maximised mode, then the script's restore.
    {{Step::kDesktopMaximise}, {Step::kDesktopMinimise}, {Step::kTaskbarRestore}, {Step::kToggleMaximised}},
    // A size asked right after a drag.
    {{Step::kCornerDrag, 900, 500}, {Step::kResize, 640}},
    // The script's maximise in full screen (the desktop maximised the window
    // under it), and the place of a window hidden in full screen.
    {{Step::kFullScreenOn}, {Step::kToggleMaximised}},
    {{Step::kFullScreenOn}, {Step::kHide}},
    {{Step::kHide}, {Step::kFullScreenOn}, {Step::kFullScreenOff}},
    {{Step::kToggleMaximised}, {Step::kHide}, {Step::kFullScreenOn}, {Step::kFullScreenOff}},
    // Back from the taskbar into the maximised mode by the script: its place,
    // and the default processing of the restore undoing the maximise.
    {{Step::kDesktopMinimise}, {Step::kToggleMaximised}},
    {{Step::kToggleMaximised}, {Step::kHide}, {Step::kToggleMaximised}},
    {{Step::kToggleMaximised}, {Step::kMinimise}, {Step::kToggleMaximised}},
    // The screen gets smaller than the maximised or the windowed window.
    {{Step::kToggleMaximised}, {Step::kScreenSize, 2}},
    {{Step::kResize, 473}, {Step::kScreenSize, 2}},
    // A size asked while minimised where nothing minimises (the bare server).
    {{Step::kMinimise}, {Step::kResize, 241}},
    // A place asked before the maximise waits for the normal state.
    {{Step::kDesktopRestore}, {Step::kToggleMaximised}},
    // Full screen entered and left while minimised or hidden.
    {{Step::kDesktopMaximise}, {Step::kFullScreenOn}, {Step::kMinimise}, {Step::kFullScreenOff}, {Step::kHide}},
    {{Step::kFullScreenOn}, {Step::kDesktopMinimise}, {Step::kFullScreenOff}, {Step::kFullScreenOn},
     {Step::kFullScreenOff}, {Step::kHide}},
    // A limit changed while hidden: SDL moves the window where it believes it.
    {{Step::kDesktopMaximise}, {Step::kFullScreenOn}, {Step::kFullScreenOff}, {Step::kHide}, {Step::kScreenSize, 2}},
    // Full screen left while minimised, entered again, hidden and left: the
    // place asked on the first way back is asked again on the second.
    {{Step::kFullScreenOn}, {Step::kDesktopMinimise}, {Step::kFullScreenOff}, {Step::kFullScreenOn}, {Step::kHide},
     {Step::kFullScreenOff}},
    {{Step::kDesktopMinimise}, {Step::kFullScreenOn}, {Step::kFullScreenOff}, {Step::kFullScreenOn}, {Step::kHide},
     {Step::kFullScreenOff}},
    // Back from the taskbar into the maximised mode, with a size asked while
    // the desktop held the window maximised and minimised (icewm keeps its
    // own size and tells nothing of it on the way back).
    {{Step::kDesktopMaximise}, {Step::kDesktopMinimise}, {Step::kFullScreenOn}, {Step::kFullScreenOff},
     {Step::kToggleMaximised}, {Step::kHide}, {Step::kMinimise}, {Step::kTaskbarRestore}},
};

const std::vector<ScriptAction> kActions = {
    {1, "SetWindow window=0 maximized=1"},
    {2, "SetWindow window=0 minimize=2"},
    {3, "SetWindow window=0 minimize=1"},
    {4, "SetWindow window=0 minimize=0"},
    {5, "SetWindow window=0 fullscreen=1"},
    {6, "SetWindow window=0 fullscreen=0"},
    {7, "SetWindow window=0 clientwidth=$1002"},
    {8, "SetWindow window=0 frame=$1002"},
    {9, "ShowMessageBox title=\"b\" text=\"a box\""},
    {10, "SetWindow window=0 x=50 y=60 clientwidth=$1002"},
};
constexpr int kGameWidth = 160;
const std::string kScript =
    SteppedScript("config width=160 height=120 shown=1 kind=1 title=\"t\" sound=0\nint $1002 = 0\n", kActions,
                  "SetWindow window=0 x=50 y=60\n");

std::atomic<uint32_t> gNow{0};
std::thread::id gTestThread;

std::string Pair(int a, int b, const char* between = "x") {
    return std::to_string(a) + between + std::to_string(b);
}

// One engine on one desktop, brought back to where it started between
// sequences (a fresh start costs more than a whole sequence).
class Runner {
public:
    Runner() : session_(kScript, "window-sequences") {}
    ~Runner() { Stop(); }

    // The first thing that does not hold, after which step; "" when all held.
    std::string Run(const Sequence& q, size_t* failedAt) {
        *failedAt = 0;
        if (!running_ || desktop_ != q.desktop || !Reset()) {
            Stop();
            Begin(q.desktop);
            if (!running_) return "the game did not start";
        }
        SetNullDesktopLag(q.lag);
        std::string failure = Settle() ? Check() : "the window never settled at the start";
        for (size_t i = 0; failure.empty() && i < q.steps.size(); ++i) {
            *failedAt = i + 1;
            failure = Do(q.steps[i]);
            if (failure.empty()) failure = Settle() ? Check() : "the window never settled";
        }
        SetNullDesktopLag(0);
        if (!failure.empty()) Stop();
        return failure;
    }

private:
    void Begin(NullWindowManager desktop) {
        // Frames run as fast as they can: the game's clock moves only as it
        // sleeps. The engine's other threads (the sound thread's cycle) sleep
        // for real rather than spin.
        gTestThread = std::this_thread::get_id();
        gNow = 100000;
        SetClockForTesting([] { return gNow.load(); },
                           [](uint32_t ms) {
                               if (std::this_thread::get_id() == gTestThread)
                                   gNow += ms;
                               else
                                   std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                           });
        desktop_ = desktop;
        SetNullWindowManager(desktop);
        UseScreen(kScreens[0]);
        // The quit question is answered No; every other box OK.
        SetDialogResponder([](const DialogRecord& r) {
            return r.buttons == DialogButtons::kYesNo ? kAnswerNo : kAnswerOk;
        });
        // The first frame shows the window.
        running_ = session_.Start() == 0 && session_.RunFrames(1) == 1;
        if (running_ && Settle()) start_ = Snapshot();
    }

    void Stop() {
        if (!running_) return;
        running_ = false;
        session_.Shutdown();
        SetDialogResponder(nullptr);
        SetNullWindowManager(NullWindowManager::kNone);
        SetNullDesktop({1920, 1080, 32, 60}, 0, 0, 1920, 1080);
        ResetClock();
    }

    // Back to the start: out of full screen, shown, windowed, on the first
    // screen, without a sizing frame, at the game's size where it began;
    // false when that is not where it ends.
    bool Reset() {
        SetNullDesktopLag(0);
        UseScreen(kScreens[0]);
        return Act(6).empty() && Act(4).empty() && Act(8, 0).empty() && Settle() && Act(10, kGameWidth).empty() &&
               Settle() && Snapshot() == start_;
    }

    // What a fresh start shows of the window.
    std::string Snapshot() {
        NullDesktopWindow held;
        GetNullDesktopWindow(Main(), &held);
        const ScreenGeometry& g = gScreenGeometry;
        return Pair(held.frameX, held.frameY, ",") + " " + Pair(held.clientWidth, held.clientHeight) + " " +
               std::to_string(held.maximized) + std::to_string(held.minimized) + std::to_string(held.mapped) + " " +
               std::to_string(int(g.mode.layout)) + std::to_string(int(g.mode.visibility)) + " " +
               Pair(g.displayWidth, g.displayHeight);
    }

    WindowHandle Main() const { return gWindows[0]->window.load(); }

    std::string Act(int action, int value = 0) {
        SetElementInt(1002, 0, value);
        SetElementInt(1001, 0, action);
        for (int i = 0; i < 20 && GetElementInt(1001, 0) != 0; ++i) session_.RunFrames(1);
        return GetElementInt(1001, 0) == 0 ? "" : "the script did not take action " + std::to_string(action);
    }

    std::string Do(const SequenceStep& s) {
        switch (s.step) {
            case Step::kToggleMaximised: return Act(1);
            case Step::kMinimise: return Act(2);
            case Step::kHide: return Act(3);
            case Step::kShowRestored: return Act(4);
            case Step::kFullScreenOn: return Act(5);
            case Step::kFullScreenOff: return Act(6);
            case Step::kResize: return Act(7, s.value);
            case Step::kSizingFrame: return Act(8, s.value);
            case Step::kBox: return Act(9);
            case Step::kDesktopMaximise: PlayNullDesktopAction(Main(), NullDesktopAction::kMaximize); break;
            case Step::kDesktopRestore: PlayNullDesktopAction(Main(), NullDesktopAction::kRestore); break;
            case Step::kDesktopMinimise: PlayNullDesktopAction(Main(), NullDesktopAction::kIconify); break;
            case Step::kTaskbarRestore: PlayNullDesktopAction(Main(), NullDesktopAction::kActivate); break;
            case Step::kCornerDrag: PlayNullDesktopResize(Main(), s.value, s.value2); break;
            case Step::kCloseKey: PlayNullDesktopAction(Main(), NullDesktopAction::kCloseKey); break;
            case Step::kScreenSize: UseScreen(kScreens[s.value]); break;
            case Step::kCount: break;
        }
        return "";
    }

    // News until the desktop has taken everything, the engine has seen its
    // requests carried out, and two more pumps bring nothing new (frames run
    // on this thread: the window's messages change the engine at once).
    bool Settle() {
        int quiet = 0;
        for (int i = 0; i < 400 && quiet < 3; ++i) {
            DispatchWaitingMessages();
            const bool idle = CountNullDesktopWaiting() == 0 && !PlatformWindowRequestsPending(Main());
            quiet = idle ? quiet + 1 : 0;
        }
        return quiet >= 3 && !session_.QuitRequested();
    }

    std::string Check() {
        const ScreenGeometry& g = gScreenGeometry;
        const WindowMode m = g.mode;
        const bool managed = desktop_ != NullWindowManager::kBareServer;
        NullDesktopWindow held;
        NullWindowState state;
        if (!GetNullDesktopWindow(Main(), &held) || !GetNullWindowState(Main(), &state)) return "no window";
        std::ostringstream why;
        // The engine's mode is the desktop's state of the window.
        const bool hidden = m.visibility == WindowVisibility::kHidden;
        if (held.mapped == hidden) why << "shown " << held.mapped << " in a mode " << (hidden ? "hidden" : "shown") << "; ";
        if (state.fullScreen != m.FullScreen()) why << "full screen " << state.fullScreen << " against the mode's; ";
        if (managed && held.mapped) {
            if (held.minimized != m.Minimised()) why << "minimised " << held.minimized << " against the mode's; ";
            if (!m.FullScreen() && !held.minimized && held.maximized != (m.layout == WindowLayout::kMaximised))
                why << "maximised " << held.maximized << " against the mode's; ";
        }
        if (!managed && (held.maximized || held.minimized)) why << "a state without a window manager; ";
        // The record is the desktop's window.
        int x = 0, y = 0, w = 0, h = 0, fx = 0, fy = 0;
        GetPlatformWindowPosition(Main(), &x, &y);
        GetPlatformWindowClientSize(Main(), &w, &h);
        GetPlatformWindowFramePosition(Main(), &fx, &fy);
        const bool onScreen = held.mapped && !held.minimized;
        if (onScreen && (x != held.clientX || y != held.clientY || w != held.clientWidth || h != held.clientHeight))
            why << "the record's client " << Pair(x, y, ",") << " " << Pair(w, h) << " against the desktop's "
                << Pair(held.clientX, held.clientY, ",") << " " << Pair(held.clientWidth, held.clientHeight) << "; ";
        if ((onScreen || !held.mapped) && (fx != held.frameX || fy != held.frameY))
            why << "ids 7/8 " << Pair(fx, fy, ",") << " against the desktop's frame " << Pair(held.frameX, held.frameY, ",")
                << "; ";
        // The screen is the desktop's (outside full screen, where the engine
        // reads it as it leaves).
        DesktopDisplayInfo desktop;
        GetDesktopDisplayInfo(&desktop);
        if (!m.FullScreen() && (g.screenWidth != desktop.width || g.screenHeight != desktop.height))
            why << "the screen " << Pair(g.screenWidth, g.screenHeight) << " against the desktop's "
                << Pair(desktop.width, desktop.height) << "; ";
        // The limits: the normal windowed mode's exactly, none elsewhere.
        const TrackingSizes t = ComputeTrackingSizes(g.gameWidth, g.gameHeight, g.screenWidth, g.screenHeight);
        const std::string limits = Pair(state.minWidth, state.minHeight) + " to " + Pair(state.maxWidth, state.maxHeight);
        const std::string wanted = m.layout == WindowLayout::kNormal
                                       ? Pair(t.minWidth, t.minHeight) + " to " + Pair(t.maxWidth, t.maxHeight)
                                       : "0x0 to 0x0";
        if (limits != wanted) why << "the limits " << limits << ", wanted " << wanted << "; ";
        if (onScreen) {
            // The windowed client keeps the game's aspect, within the screen.
            if (m.layout == WindowLayout::kNormal) {
                const ClientSize kept = AspectKeepingClient(g.gameWidth, g.gameHeight, w, h, g.screenWidth, g.screenHeight);
                if (kept.width != w || kept.height != h) why << "the windowed client " << Pair(w, h) << " is not of the game's aspect; ";
            }
            // The picture fills the client: whole in the normal windowed
            // mode, fitted with bands along one side in the others.
            const std::string display = Pair(g.displayWidth, g.displayHeight), output = Pair(g.outputWidth, g.outputHeight);
            if (display != Pair(w, h)) why << "the display " << display << " in a client of " << Pair(w, h) << "; ";
            if (m.layout == WindowLayout::kNormal && output != display)
                why << "the output " << output << " in a windowed display of " << display << "; ";
            const OutputFit fit = ComputeOutputFit(g.gameWidth, g.gameHeight, g.displayWidth, g.displayHeight,
                                                   gSettings.scaleMode, m.layout == WindowLayout::kMaximised,
                                                   g.screenWidth, g.screenHeight);
            if (m.layout != WindowLayout::kNormal && output != Pair(fit.width, fit.height))
                why << "the output " << output << " is not the display's " << display << " fit "
                    << Pair(fit.width, fit.height) << "; ";
        }
        return why.str();
    }

    EngineSession session_;
    bool running_ = false;
    NullWindowManager desktop_ = NullWindowManager::kNone;
    std::string start_;
};

Sequence RandomSequence(std::mt19937_64& random, NullWindowManager desktop) {
    auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    Sequence q{desktop, draw(0, 3) == 0 ? 0 : draw(1, 4), {}};
    const int length = draw(3, 12);
    for (int i = 0; i < length; ++i) {
        SequenceStep s{static_cast<Step>(draw(0, static_cast<int>(Step::kCount) - 1))};
        switch (s.step) {
            case Step::kResize: s.value = draw(100, 2000); break;
            case Step::kSizingFrame: s.value = draw(0, 1); break;
            case Step::kCornerDrag:
                s.value = draw(120, 1500);
                s.value2 = draw(90, 1100);
                break;
            case Step::kScreenSize: s.value = draw(0, 3); break;
            default: break;
        }
        q.steps.push_back(s);
    }
    return q;
}

// The shortest form of a failing sequence: steps left out one at a time
// while it still fails.
Sequence Shrink(Runner& runner, Sequence q) {
    size_t at = 0;
    for (size_t i = q.steps.size(); i-- > 0;) {
        Sequence shorter = q;
        shorter.steps.erase(shorter.steps.begin() + static_cast<std::ptrdiff_t>(i));
        if (!runner.Run(shorter, &at).empty()) q = shorter;
    }
    return q;
}

const NullWindowManager kDesktops[] = {
    NullWindowManager::kOpenbox,      NullWindowManager::kXfwm4,           NullWindowManager::kIcewm,
    NullWindowManager::kMetacity,     NullWindowManager::kKeepsBorders,    NullWindowManager::kShrinksRestored,
    NullWindowManager::kBareServer,
};

// Plays `q`; on a failure, fails the test with the failure and the shortest
// failing form as a row to keep.
bool Play(Runner& runner, const Sequence& q) {
    size_t at = 0;
    const std::string failure = runner.Run(q, &at);
    if (failure.empty()) return true;
    const Sequence shortest = Shrink(runner, q);
    size_t shortAt = 0;
    const std::string shortFailure = runner.Run(shortest, &shortAt);
    ADD_FAILURE() << "after step " << at << " of\n" << Row(q) << "\n" << failure << "\nshortest failing form (keep it):\n"
                  << Row(shortest) << " fails after step " << shortAt << ": " << shortFailure;
    return false;
}

int SequencesPerDesktop() {
    const char* asked = std::getenv("QORVEL_WINDOW_SEQUENCES");
    return asked ? std::max(1, std::atoi(asked)) : 150;
}

TEST(WindowSequences, EverySequenceThatEverFailedHoldsOnEveryDesktop) {
    Runner runner;
    for (const NullWindowManager desktop : kDesktops)
        for (const int lag : {0, 1, 3})
            for (const auto& steps : kFixedCases) Play(runner, {desktop, lag, steps});
}

TEST(WindowSequences, RandomSequencesHoldOnEveryDesktop) {
    Runner runner;
    const char* asked = std::getenv("QORVEL_WINDOW_SEQUENCE_SEED");
    std::vector<uint64_t> seeds;
    if (asked) {
        seeds.push_back(std::strtoull(asked, nullptr, 10));
    } else {
        seeds.push_back(20240501);  // the fixed seed
        seeds.push_back(std::random_device{}() ^ uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    }
    const int count = SequencesPerDesktop();
    for (const uint64_t seed : seeds) {
        std::printf("window sequences: seed %llu (QORVEL_WINDOW_SEQUENCE_SEED=%llu replays it), %d per desktop\n",
                    static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed), count);
        std::fflush(stdout);
        for (const NullWindowManager desktop : kDesktops) {
            std::mt19937_64 random(seed ^ static_cast<uint64_t>(desktop));
            int failures = 0;
            for (int i = 0; i < count && failures < 3; ++i)
                if (!Play(runner, RandomSequence(random, desktop))) ++failures;
        }
    }
}

}  // namespace
}  // namespace window_sequences
