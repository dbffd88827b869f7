// The window commands with real windows on a virtual display: on the bare X
// server and under the window managers players use (openbox, xfwm4, icewm,
// metacity), each drawing frames of its own. Where the windows are put and read, full
// screen and back, the maximised mode asked by the script and by the desktop,
// minimising and restoring, a drag of the frame's corner, and the keyboard
// after a box. The game steps only when the test asks it to; between steps
// the test waits until the X server shows what the engine believes, and each
// value the script reads until the engine's record agrees with the server
// (a failure says which of the two never came). Each run
// prints the table of what it expected and what it saw; a group of checks
// that fails ends only that group, and the next group starts from where the
// window then stands.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/config_files.h"
#include "core/screen_geometry.h"
#include "engine/display_modes.h"
#include "core/window_records.h"
#include "engine/engine_windows.h"
#include "platform/termination_signals.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/stepped_script.h"
#include "tests/support/test_paths.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x11_windows.h"

namespace {

constexpr const char* kMain = "wm-main";
constexpr const char* kSub = "wm-sub";
constexpr const char* kBox = "wm-box";
constexpr int kGameWidth = 640, kGameHeight = 480;
const std::string kGameSize = "640x480";

// What the test asks of the script (see stepped_script.h).
enum Action {
    kPutMain = 1,
    kMakeSub,
    kPutSub,
    kFullScreenOn,
    kFullScreenOff,
    kMaximiseOn,
    kMaximiseOff,
    kMinimise,
    kRestore,
    kMinimiseAndHide,
    kSizingFrameOn,
    kShowBox,
    kPutMainAtGameSize,
    kPutMainElsewhere,
    kRestoreThenMinimise,
    kCloseAsks,
    kResizeTo,
    kFrameTo,
    kReadMain = 20,  // window 0 into $1000: x, y, client width and height, full screen, maximised, minimised
    kReadSub,        // window 1 into $1000: x, y, client width and height
};
const std::vector<ScriptAction> kActions = {
    {kPutMain, "SetWindow window=0 x=50 y=60"},
    {kMakeSub, "SetWindow window=1 title=\"wm-sub\" width=100 height=50"},
    {kPutSub, "SetWindow window=1 x=200 y=100"},
    {kFullScreenOn, "SetWindow window=0 fullscreen=1"},
    {kFullScreenOff, "SetWindow window=0 fullscreen=0"},
    {kMaximiseOn, "SetWindow window=0 maximized=1"},
    {kMaximiseOff, "SetWindow window=0 maximized=0"},
    {kMinimise, "SetWindow window=0 minimize=2"},
    {kRestore, "SetWindow window=0 minimize=0"},
    {kMinimiseAndHide, "SetWindow window=0 minimize=1"},
    {kSizingFrameOn, "SetWindow window=0 frame=1"},
    {kShowBox, "ShowMessageBox title=\"wm-box\" text=\"The keyboard goes back to the game.\" out=$1000[7]"},
    {kPutMainAtGameSize, "SetWindow window=0 x=50 y=60 clientwidth=640"},
    {kPutMainElsewhere, "SetWindow window=0 x=120 y=90"},
    {kRestoreThenMinimise, "SetWindow window=0 minimize=0\nSetWindow window=0 minimize=2"},
    {kCloseAsks, "SetWindow window=0 close=1"},
    {kResizeTo, "SetWindow window=0 clientwidth=$1002"},
    {kFrameTo, "SetWindow window=0 frame=$1002"},
    {kReadMain, kReadMainCommands},
    {kReadSub, kReadSubCommands},
};

// The game: `kind` 1 a framed main window, 0 the bare popup kind.
std::string Script(int kind) {
    return SteppedScript("config width=" + std::to_string(kGameWidth) + " height=" + std::to_string(kGameHeight) +
                             " shown=1 kind=" + std::to_string(kind) + " title=\"wm-main\" sound=0\nint $1002 = 0\n",
                         kActions, "SetWindow window=0 close=2\n");
}

using Read = WindowRead;

std::string Pair(int a, int b, const char* between = ",") {
    return std::to_string(a) + between + std::to_string(b);
}

// What scripts read as a window's place is its frame's corner: the server's
// frame corner (the client's corner on the bare server, where no frame
// exists, and in full screen, where a desktop may leave the frame's extents
// on the window it draws no frame around, as metacity does).
int ServerFrameX(const ServerWindowState& s) { return s.fullScreen ? s.clientX : s.FrameX(); }
int ServerFrameY(const ServerWindowState& s) { return s.fullScreen ? s.clientY : s.FrameY(); }
std::string ServerFrame(const ServerWindowState& s) { return Pair(ServerFrameX(s), ServerFrameY(s)); }

std::string Hex(unsigned long id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// A size the engine's aspect rule leaves as it is: one side follows the other.
bool KeepsGameAspect(int width, int height) {
    const double a = static_cast<double>(kGameWidth) / kGameHeight;
    return width == static_cast<int>(a * height + 0.5) || height == static_cast<int>(width / a + 0.5);
}

// The bound of every wait for the desktop: it only ends a broken run.
constexpr auto kSettleLimit = std::chrono::seconds(20);

class WindowSteps {
public:
    // `framed`: the main window is of the kind the desktop draws a frame around.
    WindowSteps(EngineSession& session, bool framed)
        : session_(session), manager_(VirtualDisplayWindowManager()), framed_(framed) {}

    // Has the script do one action and waits for its frame.
    bool Act(int action) {
        SetElementInt(1001, 0, action);
        for (int i = 0; i < 100 && GetElementInt(1001, 0) != 0; ++i) session_.RunFrames(1);
        if (GetElementInt(1001, 0) == 0) return true;
        ADD_FAILURE() << "the script did not take action " << action;
        return false;
    }

    Read ReadWindow(int index) {
        Act(index == 0 ? kReadMain : kReadSub);
        return TakenWindowRead();
    }

    // One idle frame, which hands the window system's news to the engine.
    void Idle() {
        session_.RunFrames(1);
        DispatchWaitingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // About what an idle frame takes on a quiet machine.
    static constexpr std::chrono::milliseconds kIdleFrameTime{25};

    // Runs idle frames until `done` holds, at least one (the window
    // system's news reaches the engine only there); false after the bound.
    // The engine does some of its work a number of frames later (a restore
    // takes the sizing frame away 20 frames on), and on a loaded machine a
    // look at the server takes seconds: a look that took long is followed by
    // as many frames as would have run meanwhile (20 at most), or the bound
    // could end with those frames never run.
    template <class Done>
    bool IdleUntil(Done done) {
        using Clock = std::chrono::steady_clock;
        const auto end = Clock::now() + kSettleLimit;
        int frames = 1;
        do {
            for (int i = 0; i < frames; ++i) Idle();
            const auto looked = Clock::now();
            if (done()) return true;
            frames = static_cast<int>(std::clamp<Clock::rep>((Clock::now() - looked) / kIdleFrameTime, 1, 20));
        } while (Clock::now() < end);
        return false;
    }

    // Runs idle frames until the X server shows the window as the engine
    // believes it is and `also` holds; records a failure after the bound.
    template <class Also>
    bool Settle(int index, const char* title, const char* what, Also also) {
        bool serverShows = false;
        const bool settled = IdleUntil([&] {
            ServerWindowState s;
            const WindowHandle window = gWindows[index]->window.load();
            int x = 0, y = 0, w = 0, h = 0, frameX = 0, frameY = 0;
            // The frame's corner too: the desktop may tell its frame's new
            // edges after the client's place (a desktop may announce none
            // around a window it draws no frame for, as metacity does).
            const bool agreed = ReadServerWindow(title, &s) && GetPlatformWindowPosition(window, &x, &y) &&
                                GetPlatformWindowClientSize(window, &w, &h) &&
                                GetPlatformWindowFramePosition(window, &frameX, &frameY) &&
                                (!s.mapped || (x == s.clientX && y == s.clientY && w == s.clientWidth &&
                                               h == s.clientHeight && (!Managed() || !framed_ || s.hasFrameExtents) &&
                                               frameX == ServerFrameX(s) && frameY == ServerFrameY(s)));
            server_ = s;
            serverShows = also(s);
            return agreed && serverShows;
        });
        if (settled) return true;
        int x = 0, y = 0, w = 0, h = 0, frameX = 0, frameY = 0;
        GetPlatformWindowPosition(gWindows[index]->window.load(), &x, &y);
        GetPlatformWindowClientSize(gWindows[index]->window.load(), &w, &h);
        GetPlatformWindowFramePosition(gWindows[index]->window.load(), &frameX, &frameY);
        std::ostringstream shown;
        shown << (serverShows ? "the engine's record did not follow the server: "
                              : "the server never showed the state waited for: ")
              << "the server shows " << (server_.mapped ? "" : "un") << "mapped client "
              << Pair(server_.clientX, server_.clientY) << " " << Pair(server_.clientWidth, server_.clientHeight, "x")
              << " frame " << ServerFrame(server_) << " maximised " << server_.maximized << " full screen "
              << server_.fullScreen << " state "
              << server_.wmState << "; the engine believes client " << Pair(x, y) << " " << Pair(w, h, "x")
              << " frame " << Pair(frameX, frameY)
              << " maximised mode " << int(int(gScreenGeometry.mode.Maximised())) << " display "
              << Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x");
        Note(std::string(what) + ": settled", "yes", "no: " + shown.str());
        return false;
    }
    bool Settle(int index, const char* title, const char* what) {
        return Settle(index, title, what, [](const ServerWindowState& s) { return s.mapped; });
    }

    // Reads window `index` through the script until what `shown` makes of
    // the read is `expected` or the bound ends (the server has settled by
    // then: the engine's record may still be on its way), and notes it.
    template <class Shown>
    void NoteRead(int index, const std::string& what, const std::string& expected, Shown shown) {
        std::string observed;
        IdleUntil([&] {
            observed = shown(ReadWindow(index));
            return observed == expected;
        });
        if (observed != expected) observed += " (the engine's record; the server had settled)";
        Note(what, expected, observed);
    }

    const ServerWindowState& Server() const { return server_; }
    void SetServer(const ServerWindowState& s) { server_ = s; }
    bool Managed() const { return !manager_.empty(); }

    // A row of the run's table, printed at once (a run that its time limit
    // ends still shows what it saw until then).
    void Note(const std::string& what, const std::string& expected, const std::string& observed) {
        if (!tableBegun_) std::printf("| desktop | what | expected | observed |\n|---|---|---|---|\n");
        tableBegun_ = true;
        std::printf("| %s | %s | %s | %s |\n", Managed() ? manager_.c_str() : "bare server", what.c_str(),
                    expected.c_str(), observed.c_str());
        std::fflush(stdout);
        EXPECT_EQ(expected, observed) << what;
    }

private:
    EngineSession& session_;
    std::string manager_;
    bool framed_;
    ServerWindowState server_;
    bool tableBegun_ = false;
};

// ---- The groups of checks --------------------------------------------------

// Made centred on the work area (the frame's corner there), then put at
// 50,60; a sub window made at 0,0, then put at 200,100.
void Placement(WindowSteps& steps) {
    int ax = 0, ay = 0, aw = 0, ah = 0;
    ASSERT_TRUE(ReadWorkArea(&ax, &ay, &aw, &ah));
    const std::string centred = Pair(ax + aw / 2 - kGameWidth / 2, ay + ah / 2 - kGameHeight / 2);
    steps.NoteRead(0, "window 0 made centred: ids 7/8", centred, [](const Read& r) { return Pair(r.x, r.y); });
    steps.Note("window 0 made centred: frame on the server", centred, ServerFrame(steps.Server()));

    if (!steps.Act(kPutMain) || !steps.Settle(0, kMain, "window 0 put at 50,60")) return;
    steps.NoteRead(0, "window 0 put at 50,60: ids 7/8", "50,60", [](const Read& r) { return Pair(r.x, r.y); });
    steps.Note("window 0 put at 50,60: frame on the server", "50,60", ServerFrame(steps.Server()));

    if (!steps.Act(kMakeSub) || !steps.Settle(1, kSub, "sub window made")) return;
    steps.NoteRead(1, "sub window made: ids 7/8", "0,0", [](const Read& r) { return Pair(r.x, r.y); });
    steps.Note("sub window made: frame on the server", "0,0", ServerFrame(steps.Server()));
    if (!steps.Act(kPutSub) || !steps.Settle(1, kSub, "sub window put at 200,100")) return;
    steps.NoteRead(1, "sub window put at 200,100: ids 7/8", "200,100", [](const Read& r) { return Pair(r.x, r.y); });
    steps.Note("sub window put at 200,100: frame on the server", "200,100", ServerFrame(steps.Server()));
    steps.NoteRead(1, "sub window put at 200,100: client size", "100x50",
                   [](const Read& r) { return Pair(r.width, r.height, "x"); });
}

// The size limits a player can drag the windowed main window between: the
// game's aspect from a quarter of its shorter side up to the screen.
std::string WindowedLimits() {
    const int q = std::min(kGameWidth, kGameHeight) / 4;
    return Pair(q * kGameWidth / kGameHeight, q, "x") + " to 1024x768";
}
// The frame's corner of a window of the game's size centred on the work area.
std::string CentredPlace() {
    int ax = 0, ay = 0, aw = 0, ah = 0;
    if (!ReadWorkArea(&ax, &ay, &aw, &ah)) return "no work area";
    return Pair(ax + aw / 2 - kGameWidth / 2, ay + ah / 2 - kGameHeight / 2);
}
std::string ServerLimits(const ServerWindowState& s) {
    return Pair(s.minWidth, s.minHeight, "x") + " to " + Pair(s.maxWidth, s.maxHeight, "x");
}

// Full screen and back where the window stood, with its size and its size limits.
void FullScreen(WindowSteps& steps) {
    if (!steps.Settle(0, kMain, "before full screen")) return;
    const ServerWindowState before = steps.Server();
    if (!steps.Act(kFullScreenOn) ||
        !steps.Settle(0, kMain, "full screen", [](const ServerWindowState& s) {
            return s.mapped && s.clientX == 0 && s.clientY == 0 && s.clientWidth == 1024 && s.clientHeight == 768;
        }))
        return;
    steps.NoteRead(0, "full screen: ids 15, 7/8", "1 0,0",
                   [](const Read& r) { return std::to_string(r.fullScreen) + " " + Pair(r.x, r.y); });
    // Back, and past the frames after full screen in which the window keeps
    // its sizing frame: a desktop that draws that frame thicker (icewm) keeps
    // the client in place when it goes, and the engine then puts the frame
    // back where it stood.
    const WindowHandle window = gWindows[0]->window.load();
    if (!steps.Act(kFullScreenOff) ||
        !steps.Settle(0, kMain, "back from full screen", [&](const ServerWindowState& s) {
            return s.mapped && !s.fullScreen && s.clientWidth == kGameWidth &&
                   !GetPlatformWindowStyle(window).resizable && s.FrameX() == before.FrameX() &&
                   s.FrameY() == before.FrameY();
        }))
        return;
    const std::string place = ServerFrame(before);
    steps.NoteRead(0, "back from full screen: ids 15, 7/8, 12/13", "0 " + place + " " + kGameSize,
                   [](const Read& r) {
                       return std::to_string(r.fullScreen) + " " + Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x");
                   });
    steps.Note("back from full screen: frame on the server", place, ServerFrame(steps.Server()));
    steps.Note("back from full screen: size limits", WindowedLimits(), ServerLimits(steps.Server()));
}

// The maximised mode from the script. Without a window manager nobody
// maximises: the mode is entered and left, the window keeps its size.
void ScriptMaximise(WindowSteps& steps) {
    const bool managed = steps.Managed();
    if (!steps.Settle(0, kMain, "before the script's maximise")) return;
    const std::string place = ServerFrame(steps.Server());
    if (!steps.Act(kMaximiseOn) ||
        !steps.Settle(0, kMain, "the script's maximise", [&](const ServerWindowState& s) {
            return s.mapped && s.maximized == managed && int(gScreenGeometry.mode.Maximised()) == 1;
        }))
        return;
    const ServerWindowState maximised = steps.Server();
    steps.NoteRead(0, "maximised mode on: id 16, client size",
                   "1 " + Pair(maximised.clientWidth, maximised.clientHeight, "x"),
                   [](const Read& r) { return std::to_string(r.maximised) + " " + Pair(r.width, r.height, "x"); });
    // (A desktop may put the maximised frame's borders off the screen, as icewm does.)
    if (managed)
        steps.Note("maximised mode on: covers the width", "1",
                   std::to_string(maximised.FrameX() <= 0 &&
                                  maximised.FrameX() + maximised.frameLeft + maximised.clientWidth +
                                          maximised.frameRight >= 1024));
    // Back where it stood, once the sizing frame of the maximised mode is
    // gone (the desktop may draw the frame anew then).
    const WindowHandle window = gWindows[0]->window.load();
    if (!steps.Act(kMaximiseOff) ||
        !steps.Settle(0, kMain, "the script's restore", [&](const ServerWindowState& s) {
            return s.mapped && !s.maximized && s.clientWidth == kGameWidth && int(gScreenGeometry.mode.Maximised()) == 0 &&
                   !GetPlatformWindowStyle(window).resizable && ServerFrame(s) == place;
        }))
        return;
    steps.NoteRead(0, "maximised mode off: id 16, ids 7/8, 12/13", "0 " + place + " " + kGameSize,
                   [](const Read& r) {
                       return std::to_string(r.maximised) + " " + Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x");
                   });
    steps.Note("maximised mode off: frame on the server", place, ServerFrame(steps.Server()));
    steps.Note("maximised mode off: display and output sizes", kGameSize + " " + kGameSize,
               Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x") + " " +
                   Pair(gScreenGeometry.outputWidth, gScreenGeometry.outputHeight, "x"));
    steps.Note("maximised mode off: size limits", WindowedLimits(), ServerLimits(steps.Server()));
}

// Minimised as the desktop holds it: without a window manager nothing
// minimises the window, only the engine's own request counts until it is
// taken back. The engine's own minimise right after its own restore, before
// the news of the restore, is carried out. A hidden window reads the place
// its frame had.
void Minimise(WindowSteps& steps) {
    const bool managed = steps.Managed();
    const auto minimised = [](const Read& r) { return std::to_string(r.minimised); };
    // Minimised once the desktop has taken the window off the screen (a
    // desktop may first show the minimise moving, as openbox does).
    const auto off = [&](const ServerWindowState& s) { return !managed || (s.wmState == 3 && !s.mapped); };
    const auto back = [&](const ServerWindowState& s) { return s.mapped && (!managed || s.wmState == 1); };
    if (!steps.Act(kMinimise) || !steps.Settle(0, kMain, "minimise", off)) return;
    steps.NoteRead(0, "minimise: id 17", "1", minimised);
    if (!steps.Act(kRestore) || !steps.Settle(0, kMain, "restore", back)) return;
    steps.NoteRead(0, "restore: id 17", "0", minimised);
    if (!steps.Act(kMinimise) || !steps.Settle(0, kMain, "minimise again", off)) return;
    if (!steps.Act(kRestoreThenMinimise) || !steps.Settle(0, kMain, "restore, then minimise at once", off)) return;
    steps.NoteRead(0, "restore, then minimise at once: id 17", "1", minimised);
    if (!steps.Act(kRestore) || !steps.Settle(0, kMain, "restore after it", back)) return;
    const std::string place = ServerFrame(steps.Server());
    if (!steps.Act(kMinimiseAndHide) ||
        !steps.Settle(0, kMain, "minimise and hide", [](const ServerWindowState& s) { return !s.mapped; }))
        return;
    steps.NoteRead(0, "minimise and hide: id 17", "1", minimised);
    steps.NoteRead(0, "minimise and hide: ids 7/8, the place its frame had", place,
                   [](const Read& r) { return Pair(r.x, r.y); });
    if (!steps.Act(kRestore) || !steps.Settle(0, kMain, "shown and restored", back)) return;
    steps.NoteRead(0, "shown and restored: id 17", "0", minimised);
}

std::string ModeSizeAndDisplay(const Read& r);
bool BackToTheGameSize(WindowSteps& steps, const char* what);

// Full screen entered from the script's maximised mode, then left: the
// limits of the windowed mode come back.
void FullScreenFromTheScriptsMaximise(WindowSteps& steps) {
    if (!steps.Act(kMaximiseOn) || !steps.Settle(0, kMain, "the script's maximise before full screen", [&](const ServerWindowState& s) {
            return s.mapped && s.maximized == steps.Managed() && int(gScreenGeometry.mode.Maximised()) == 1;
        }))
        return;
    if (!steps.Act(kFullScreenOn) || !steps.Settle(0, kMain, "full screen from the maximised mode", [](const ServerWindowState& s) {
            return s.mapped && s.clientWidth == 1024 && s.clientHeight == 768;
        }))
        return;
    if (!steps.Act(kFullScreenOff) ||
        !steps.Settle(0, kMain, "back from full screen entered maximised", [](const ServerWindowState& s) {
            return s.mapped && !s.fullScreen && !s.maximized && int(gScreenGeometry.mode.Maximised()) == 0 &&
                   gScreenGeometry.displayWidth == s.clientWidth && gScreenGeometry.displayHeight == s.clientHeight;
        }))
        return;
    steps.Note("back from full screen entered maximised: size limits", WindowedLimits(), ServerLimits(steps.Server()));
    const std::string client = Pair(steps.Server().clientWidth, steps.Server().clientHeight, "x");
    steps.NoteRead(0, "back from full screen entered maximised: ids 15, 16, 12/13", "0 0 " + client,
                   [](const Read& r) {
                       return std::to_string(r.fullScreen) + " " + std::to_string(r.maximised) + " " +
                              Pair(r.width, r.height, "x");
                   });
    // The game's size, its frame's corner centred on the work area.
    steps.Settle(0, kMain, "back from full screen entered maximised, at the game's size centred",
                 [](const ServerWindowState& s) {
                     return s.mapped && s.clientWidth == kGameWidth && ServerFrame(s) == CentredPlace();
                 });
    steps.Note("back from full screen entered maximised: the server's client and frame",
               kGameSize + " " + CentredPlace(),
               Pair(steps.Server().clientWidth, steps.Server().clientHeight, "x") + " " + ServerFrame(steps.Server()));
}

// Maximised (by the script, then by the desktop), hidden by the script
// (minimize=1) and shown again (minimize=0): the window is back in the
// normal windowed mode, at its size of before the maximise and with the
// windowed limits.
void HiddenWhileMaximised(WindowSteps& steps) {
    for (const bool byScript : {true, false}) {
        const std::string how = byScript ? "the script's" : "the desktop's";
        if (!BackToTheGameSize(steps, ("before " + how + " maximise and the hide").c_str())) return;
        if (byScript) {
            if (!steps.Act(kMaximiseOn)) return;
        } else {
            if (!steps.Managed()) continue;  // only a window manager maximises by itself
            ASSERT_TRUE(AskWindowManagerToMaximize(kMain, true));
        }
        if (!steps.Settle(0, kMain, (how + " maximise before the hide").c_str(), [&](const ServerWindowState& s) {
                return s.mapped && s.maximized == steps.Managed() && int(gScreenGeometry.mode.Maximised()) == 1;
            }))
            return;
        if (!steps.Act(kMinimiseAndHide) ||
            !steps.Settle(0, kMain, "maximised, hidden", [](const ServerWindowState& s) { return !s.mapped; }))
            return;
        if (!steps.Act(kRestore) ||
            !steps.Settle(0, kMain, "maximised, hidden, shown again", [](const ServerWindowState& s) {
                return s.mapped && !s.maximized && s.clientWidth == kGameWidth && s.minWidth > 0 &&
                       int(gScreenGeometry.mode.Maximised()) == 0;
            }))
            return;
        steps.NoteRead(0, how + " maximise, hidden, shown again: id 16, ids 12/13, display size",
                       "0 " + kGameSize + " " + kGameSize, ModeSizeAndDisplay);
        steps.Note(how + " maximise, hidden, shown again: size limits", WindowedLimits(),
                   ServerLimits(steps.Server()));
    }
}

// The maximised state the script reads, its client size and the display size.
std::string ModeSizeAndDisplay(const Read& r) {
    return std::to_string(r.maximised) + " " + Pair(r.width, r.height, "x") + " " +
           Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x");
}

// The desktop's own maximise (its frame button, its menu, its keys or a
// pager) enters the maximised mode with the whole client as the display,
// whatever the order in which the desktop reports the new size and the new
// state; its restore brings back the size and the place of before.
void DesktopMaximise(WindowSteps& steps) {
    if (!steps.Act(kPutMain) || !steps.Settle(0, kMain, "window 0 put at 50,60")) return;
    ServerWindowState s;
    ASSERT_TRUE(ReadServerWindow(kMain, &s));
    steps.Note("desktop offers maximising", "1", std::to_string(s.maximizeOffered));
    ASSERT_TRUE(AskWindowManagerToMaximize(kMain, true));
    if (steps.Settle(0, kMain, "the desktop's maximise", [](const ServerWindowState& s) {
            return s.mapped && s.maximized && int(gScreenGeometry.mode.Maximised());
        })) {
        // Past any answer of the desktop to what the engine asked meanwhile.
        for (int i = 0; i < 10; ++i) steps.Idle();
        ReadServerWindow(kMain, &s);
        const std::string client = Pair(s.clientWidth, s.clientHeight, "x");
        steps.NoteRead(0, "desktop maximise: id 16, ids 12/13, display size", "1 " + client + " " + client,
                       ModeSizeAndDisplay);
    }
    // Restored whatever the maximise gave, so the checks after this start
    // from a window in its normal state.
    ASSERT_TRUE(AskWindowManagerToMaximize(kMain, false));
    if (!steps.Settle(0, kMain, "the desktop's restore", [](const ServerWindowState& s) {
            return s.mapped && !s.maximized && int(gScreenGeometry.mode.Maximised()) == 0;
        }))
        return;
    // The window may pass through other places on its way back: the test
    // waits until the server shows it where it stood, or its bound.
    steps.IdleUntil([] {
        ServerWindowState s;
        return ReadServerWindow(kMain, &s) && s.FrameX() == 50 && s.FrameY() == 60;
    });
    for (int i = 0; i < 10; ++i) steps.Idle();
    if (!steps.Settle(0, kMain, "the desktop's restore, settled")) return;
    steps.NoteRead(0, "desktop restore: id 16, ids 7/8, 12/13", "0 50,60 " + kGameSize, [](const Read& r) {
        return std::to_string(r.maximised) + " " + Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x");
    });
    steps.Note("desktop restore: frame and client on the server", "50,60 " + kGameSize,
               ServerFrame(steps.Server()) + " " + Pair(steps.Server().clientWidth, steps.Server().clientHeight, "x"));
    steps.Note("desktop restore: display and output sizes", kGameSize + " " + kGameSize,
               Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x") + " " +
                   Pair(gScreenGeometry.outputWidth, gScreenGeometry.outputHeight, "x"));
}

// Back to the game's size at 50,60 in the normal state, whatever the checks
// before left.
bool BackToTheGameSize(WindowSteps& steps, const char* what) {
    return steps.Act(kPutMainAtGameSize) && steps.Settle(0, kMain, what, [](const ServerWindowState& s) {
               return s.mapped && !s.maximized && s.clientWidth == kGameWidth && s.FrameX() == 50 && s.FrameY() == 60;
           });
}

// The player holds a mouse button on the desktop's background, away from
// the game: that is no drag of the game's frame, so the place the script
// asks meanwhile is carried out and judged while the button is still held.
void ButtonHeldElsewhere(WindowSteps& steps) {
    if (!BackToTheGameSize(steps, "before a button held on the desktop's background")) return;
    ASSERT_EQ(std::system("timeout 20 xdotool mousemove 1000 740 mousedown 1"), 0) << "xdotool failed";
    struct LetGo {
        ~LetGo() { std::system("timeout 20 xdotool mouseup 1"); }
    } letGo;
    const WindowHandle window = gWindows[0]->window.load();
    std::string which;
    const bool settled = steps.Act(kPutMainElsewhere) && steps.IdleUntil([&] {
        ServerWindowState s;
        return ReadServerWindow(kMain, &s) && ServerFrame(s) == "120,90" &&
               !PlatformWindowRequestsPending(window, &which);
    });
    steps.Note("a button held on the desktop's background: the place asked, settled while it is held", "yes",
               settled ? "yes" : "no: " + which);
}

// Maximised by the desktop, minimised (WM_CHANGE_STATE iconic) and brought
// back from the taskbar (_NET_ACTIVE_WINDOW): the desktop shows the window
// maximised again, and the engine draws the whole maximised client.
void DesktopMaximiseMinimisedAndBack(WindowSteps& steps) {
    if (!BackToTheGameSize(steps, "before the desktop's maximise and minimise")) return;
    ASSERT_TRUE(AskWindowManagerToMaximize(kMain, true));
    if (!steps.Settle(0, kMain, "maximised before the minimise", [](const ServerWindowState& s) {
            return s.mapped && s.maximized && int(gScreenGeometry.mode.Maximised());
        }))
        return;
    ASSERT_TRUE(AskWindowManagerToMinimize(kMain, true));
    if (!steps.Settle(0, kMain, "the maximised window minimised", [](const ServerWindowState& s) {
            return s.wmState == 3 && !s.mapped;
        }))
        return;
    ASSERT_TRUE(AskWindowManagerToMinimize(kMain, false));
    if (!steps.Settle(0, kMain, "brought back from the taskbar", [](const ServerWindowState& s) {
            return s.mapped && s.wmState == 1 && s.maximized && int(gScreenGeometry.mode.Maximised()) &&
                   gScreenGeometry.displayWidth == s.clientWidth && gScreenGeometry.displayHeight == s.clientHeight;
        }))
        return;
    const std::string client = Pair(steps.Server().clientWidth, steps.Server().clientHeight, "x");
    steps.NoteRead(0, "maximised, minimised, brought back: id 16, ids 12/13, display size",
                   "1 " + client + " " + client, ModeSizeAndDisplay);
    ASSERT_TRUE(AskWindowManagerToMaximize(kMain, false));
    steps.Settle(0, kMain, "restored after it", [](const ServerWindowState& s) {
        return s.mapped && !s.maximized && int(gScreenGeometry.mode.Maximised()) == 0;
    });
}

// Full screen entered while the desktop has the game maximised, then left:
// the engine draws the size the desktop gives back (icewm gives its own of
// before the maximise), and the windowed limits come back.
void FullScreenFromTheDesktopsMaximise(WindowSteps& steps) {
    if (!BackToTheGameSize(steps, "before the desktop's maximise and full screen")) return;
    ASSERT_TRUE(AskWindowManagerToMaximize(kMain, true));
    if (!steps.Settle(0, kMain, "maximised before full screen", [](const ServerWindowState& s) {
            return s.mapped && s.maximized && int(gScreenGeometry.mode.Maximised());
        }))
        return;
    if (!steps.Act(kFullScreenOn) || !steps.Settle(0, kMain, "full screen from the desktop's maximise", [](const ServerWindowState& s) {
            return s.mapped && s.clientWidth == 1024 && s.clientHeight == 768;
        }))
        return;
    // Past the frames after full screen: the engine then takes whatever size
    // the desktop gave back meanwhile.
    if (!steps.Act(kFullScreenOff) ||
        !steps.Settle(0, kMain, "back from full screen entered while the desktop maximised", [](const ServerWindowState& s) {
            return s.mapped && !s.fullScreen && !s.maximized && int(gScreenGeometry.mode.Maximised()) == 0 &&
                   KeepsGameAspect(s.clientWidth, s.clientHeight) && gScreenGeometry.displayWidth == s.clientWidth &&
                   gScreenGeometry.displayHeight == s.clientHeight;
        }))
        return;
    for (int i = 0; i < 30; ++i) steps.Idle();
    if (!steps.Settle(0, kMain, "back from full screen entered while the desktop maximised, settled")) return;
    const ServerWindowState& s = steps.Server();
    const std::string client = Pair(s.clientWidth, s.clientHeight, "x");
    steps.NoteRead(0, "back from full screen entered while the desktop maximised: id 16, ids 12/13, display size",
                   "0 " + client + " " + client, ModeSizeAndDisplay);
    steps.NoteRead(0, "back from full screen entered while the desktop maximised: ids 7/8", ServerFrame(s),
                   [](const Read& r) { return Pair(r.x, r.y); });
    steps.Note("back from full screen entered while the desktop maximised: size limits", WindowedLimits(),
               ServerLimits(steps.Server()));
}

// The script asks for the game's size while the desktop is held still (a
// busy desktop answers late): once it answers, the window has that size,
// and the engine draws it.
void SizeAskedOfABusyDesktop(WindowSteps& steps) {
    if (!steps.Managed()) return;
    if (!steps.Settle(0, kMain, "before the size asked of a busy desktop", [](const ServerWindowState& s) {
            return s.mapped && !s.maximized && s.clientWidth != kGameWidth;
        }))
        return;
    struct Held {
        bool held = HoldWindowManager(true);
        ~Held() { HoldWindowManager(false); }
    } held;
    ASSERT_TRUE(held.held) << "the window manager cannot be held";
    // The game runs on, frame by frame, while the desktop says nothing.
    const bool acted = steps.Act(kPutMainAtGameSize);
    for (int i = 0; i < 60; ++i) steps.Idle();
    HoldWindowManager(false);
    if (!acted || !steps.Settle(0, kMain, "the size asked of a busy desktop", [](const ServerWindowState& s) {
            return s.mapped && s.clientWidth == kGameWidth && s.clientHeight == kGameHeight &&
                   gScreenGeometry.displayWidth == kGameWidth && gScreenGeometry.displayHeight == kGameHeight;
        }))
        return;
    steps.NoteRead(0, "the size asked of a busy desktop: ids 12/13 and the display size",
                   kGameSize + " " + kGameSize, [](const Read& r) {
                       return Pair(r.width, r.height, "x") + " " +
                              Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x");
                   });
}

// The player drags the frame's bottom-right corner ten steps of 20 right and
// 4 down and lets go, while the game runs: the window and the engine end on
// one size that keeps the game's aspect, which the engine draws whole.
void CornerDrag(WindowSteps& steps, const char* what) {
    if (!steps.Settle(0, kMain, what, [](const ServerWindowState& s) { return s.mapped && !s.maximized; })) return;
    const ServerWindowState& s = steps.Server();
    // Inside the frame's corner: its last pixel is outside it for xfwm4.
    const int cornerX = s.clientX + s.clientWidth + s.frameRight - std::min(2, s.frameRight);
    const int cornerY = s.clientY + s.clientHeight + s.frameBottom - std::min(2, s.frameBottom);
    const int widthBefore = s.clientWidth, heightBefore = s.clientHeight;
    const std::string placeBefore = ServerFrame(s);
    std::string drag = "timeout 20 xdotool mousemove " + Pair(cornerX, cornerY, " ") + " sleep 0.1 mousedown 1 sleep 0.1";
    for (int i = 0; i < 10; ++i) drag += " mousemove_relative 20 4 sleep 0.05";
    drag += " mouseup 1";
    std::atomic<bool> dragged{false};
    int dragResult = -1;
    std::thread player([&] {
        dragResult = std::system(drag.c_str());
        dragged = true;
    });
    // The game runs on while the player drags, as it would.
    steps.IdleUntil([&] { return dragged.load(); });
    player.join();
    ASSERT_EQ(dragResult, 0) << "xdotool failed";
    const bool settled = steps.Settle(0, kMain, what, [](const ServerWindowState& s) {
        return s.mapped && !s.maximized && KeepsGameAspect(s.clientWidth, s.clientHeight) &&
               gScreenGeometry.displayWidth == s.clientWidth && gScreenGeometry.displayHeight == s.clientHeight;
    });
    // Settled once, it stays so: nothing the desktop does later changes it.
    for (int i = 0; settled && i < 20; ++i) steps.Idle();
    ServerWindowState after;
    ASSERT_TRUE(ReadServerWindow(kMain, &after));
    const std::string server = Pair(after.clientWidth, after.clientHeight, "x");
    steps.Note(std::string(what) + ": the server's client keeps the aspect", "1",
               std::to_string(KeepsGameAspect(after.clientWidth, after.clientHeight)));
    steps.NoteRead(0, std::string(what) + ": ids 12/13 and the display size are the server's " + server,
                   server + " " + server, [](const Read& r) {
                       return Pair(r.width, r.height, "x") + " " +
                              Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x");
                   });
    steps.Note(std::string(what) + ": the window grew", "1",
               std::to_string(after.clientWidth > widthBefore && after.clientHeight > heightBefore));
    steps.Note(std::string(what) + ": the frame's top-left corner stays", placeBefore, ServerFrame(after));
}

// What the player (tests/support/answer_box.sh, a process of its own) did
// with a box.
struct BoxAnswer {
    std::string cannotStart;  // why the player did not start; "" when it did
    int answered = -1;        // its exit: 0 answered, 1 no box came, 2 the box stayed
    int focused = 0;          // whether the box had the keyboard
    unsigned long owner = 0;  // the box's WM_TRANSIENT_FOR
    bool closedBySignal = false;
};

// Runs `action` while the player answers the box titled `title` with `key`
// (a window `other` of the same title is passed over). A box it cannot
// answer is closed as a terminating signal closes it, so the run fails there
// instead of waiting for a player who never comes. The player starts before
// `action` asks for the box: a process started while the game opens GTK for
// its first box (mapping GTK's libraries) could fail to start under the
// sanitizers. An `action` that takes a flag is told when the player is done
// (the box answered, or none came within the player's wait).
template <class Action>
BoxAnswer AnswerBox(const char* title, const char* key, unsigned long other, Action action) {
    BoxAnswer a;
    InstallTerminationSignals();
    const std::string command = "bash '" + (SourceDir() / "tests/support/answer_box.sh").string() + "' " + title + " " +
                                std::to_string(kSettleLimit.count()) + " " + key + " " + std::to_string(other);
    FILE* out = popen(command.c_str(), "r");
    if (!out) {
        a.cannotStart = std::strerror(errno);
        RestoreTerminationSignals();
        return a;
    }
    std::atomic<bool> playerDone{false};
    std::thread player([&] {
        unsigned long box = 0;
        if (std::fscanf(out, "box %lu focused %d owner %lu", &box, &a.focused, &a.owner) != 3) box = 0;
        const int status = pclose(out);
        a.answered = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (a.answered != 0) kill(getpid(), SIGTERM);
        playerDone = true;
    });
    if constexpr (std::is_invocable_v<Action, const std::atomic<bool>&>)
        action(std::as_const(playerDone));
    else
        action();
    player.join();
    a.closedBySignal = TerminationSignalArrived();
    RestoreTerminationSignals();
    return a;
}

// A box the game shows belongs to the game's window (the desktop keeps it
// above the game and gives the keyboard back to the game when it closes),
// and once it is answered the player's keys reach the game again. Twice: the
// second box comes after a key pressed in the game, which a desktop that
// keeps the focus from a window whose last input is older than the focused
// window's (metacity does) compares with the box's.
void KeyboardAfterTheBox(WindowSteps& steps) {
    if (!steps.Settle(0, kMain, "the game's window")) return;
    const unsigned long game = FindServerWindow(kMain);
    ASSERT_NE(game, 0u);
    if (!steps.IdleUntil([&] { return ServerFocusIsIn(game); })) steps.Note("the game has the keyboard", "1", "0");

    for (const char* round : {"first box", "box after a key in the game"}) {
        SetElementInt(1000, 7, -1);
        bool acted = false;
        const BoxAnswer a = AnswerBox(kBox, "Return", 0, [&] { acted = steps.Act(kShowBox); });
        if (!a.cannotStart.empty()) FAIL() << "the player cannot start: " << a.cannotStart;
        const std::string what = std::string(round) + ": ";
        steps.Note(what + "the player answered the box (0 answered, 1 no box, 2 it stayed)", "0",
                   std::to_string(a.answered));
        if (!acted || a.closedBySignal) return;
        steps.Note(what + "the box has the keyboard", "1", std::to_string(a.focused));
        steps.Note(what + "the box belongs to the game's window (WM_TRANSIENT_FOR)", Hex(game), Hex(a.owner));
        steps.Note(what + "the box's answer", "1", std::to_string(GetElementInt(1000, 7)));

        const bool back = steps.IdleUntil([&] { return ServerFocusIsIn(game); });
        steps.Note(what + "the game has the keyboard again after the box", "1", std::to_string(back));
        gWindowEvents.lastKey = 0;
        std::system("timeout 20 xdotool key a");
        steps.IdleUntil([] { return gWindowEvents.lastKey.load() == 'A'; });
        steps.Note(what + "a key pressed after the box reaches the game", "65",
                   std::to_string(gWindowEvents.lastKey.load()));
    }
}

// ---- Random sequences ---------------------------------------------------------

// What the script and the player do in a random sequence on a real desktop
// (the headless ones, tests/engine/window_sequences_test.cpp, play many more;
// the screen cannot change its size on the virtual display).
enum class TourStep : uint8_t {
    kToggleMaximised, kMinimise, kHide, kShowRestored, kFullScreenOn, kFullScreenOff, kResize, kSizingFrame, kBox,
    kDesktopMaximise, kDesktopRestore, kDesktopMinimise, kTaskbarRestore, kCornerDrag, kCloseKey, kCount,
};
const char* const kTourStepNames[] = {"maximize=1",       "minimize=2",      "minimize=1",       "minimize=0",
                                      "fullscreen=1",     "fullscreen=0",    "clientwidth=",     "frame=",
                                      "box",              "desktop maximise", "desktop restore", "desktop minimise",
                                      "taskbar restore",  "corner drag",     "close key"};

// Runs `action` while a player answers the box titled `title` with `key`
// (a window `other` of the same title is passed over); the box must have
// the keyboard. "" when it did.
template <class Action>
std::string WithBoxAnswered(const char* title, const char* key, unsigned long other, Action action) {
    const BoxAnswer a = AnswerBox(title, key, other, action);
    if (!a.cannotStart.empty()) return "the player cannot start";
    if (a.answered != 0) return std::string("the box was not answered (") + std::to_string(a.answered) + ")";
    return a.focused ? "" : "the box did not have the keyboard";
}

// What must hold once the desktop and the engine have settled: as in the
// headless sequences, against what the X server shows.
std::string CheckTour(WindowSteps& steps) {
    const WindowHandle window = gWindows[0]->window.load();
    const ScreenGeometry& g = gScreenGeometry;
    const WindowMode m = g.mode;
    const ServerWindowState& s = steps.Server();
    std::ostringstream why;
    const bool hidden = m.visibility == WindowVisibility::kHidden;
    const bool minimised = s.wmState == 3;
    if (!hidden && !s.mapped && !minimised) why << "not shown in a shown mode; ";
    if (hidden && (s.mapped || minimised)) why << "shown or minimised in a hidden mode; ";
    if (steps.Managed() && !hidden) {
        if (minimised != m.Minimised()) why << "minimised " << minimised << " against the mode's; ";
        if (!minimised && !m.FullScreen() && s.maximized != (m.layout == WindowLayout::kMaximised))
            why << "maximised " << s.maximized << " against the mode's; ";
    }
    if (!s.mapped) return why.str();
    int x = 0, y = 0, w = 0, h = 0, fx = 0, fy = 0;
    GetPlatformWindowPosition(window, &x, &y);
    GetPlatformWindowClientSize(window, &w, &h);
    GetPlatformWindowFramePosition(window, &fx, &fy);
    if (x != s.clientX || y != s.clientY || w != s.clientWidth || h != s.clientHeight)
        why << "the record's client " << Pair(x, y) << " " << Pair(w, h, "x") << " against the server's "
            << Pair(s.clientX, s.clientY) << " " << Pair(s.clientWidth, s.clientHeight, "x") << "; ";
    if (Pair(fx, fy) != ServerFrame(s)) why << "ids 7/8 " << Pair(fx, fy) << " against the server's frame " << ServerFrame(s) << "; ";
    const bool windowed = m.layout == WindowLayout::kNormal;
    const bool noLimits = s.minWidth <= 1 && s.minHeight <= 1 && (s.maxWidth == 0 || s.maxWidth >= 16384);
    if (windowed ? ServerLimits(s) != WindowedLimits() : !noLimits)
        why << "the limits " << ServerLimits(s) << (windowed ? " in the windowed mode; " : " outside it; ");
    if (windowed && !KeepsGameAspect(s.clientWidth, s.clientHeight))
        why << "the windowed client " << Pair(s.clientWidth, s.clientHeight, "x") << " is not of the game's aspect; ";
    const std::string display = Pair(g.displayWidth, g.displayHeight, "x"), output = Pair(g.outputWidth, g.outputHeight, "x");
    if (display != Pair(s.clientWidth, s.clientHeight, "x")) why << "the display " << display << " in the server's client; ";
    const OutputFit fit = ComputeOutputFit(g.gameWidth, g.gameHeight, g.displayWidth, g.displayHeight, gSettings.scaleMode,
                                           m.layout == WindowLayout::kMaximised, g.screenWidth, g.screenHeight);
    if (windowed ? output != display : output != Pair(fit.width, fit.height, "x"))
        why << "the output " << output << " in the display " << display << "; ";
    return why.str();
}

// One move of a tour's sequence: the step, its value (a size, the sizing
// frame, a drag's width and height), and whether the window manager is held
// still while it is made (it answers late).
struct TourMove {
    TourStep step;
    int value = 0, value2 = 0;
    bool late = false;
};

// Sequences that once failed on a real desktop, cut down to their shortest
// form: each holds on every desktop.
const std::vector<std::vector<TourMove>> kTourFixedCases = {
    // Full screen entered while the desktop has the game minimised, then
    // left: the window comes back windowed.
    {{TourStep::kDesktopMinimise}, {TourStep::kFullScreenOn}, {TourStep::kFullScreenOff}, {TourStep::kTaskbarRestore}},
    // Full screen left while minimised, by the script or by the desktop:
    // shown again, the window is windowed on the server too.
    {{TourStep::kFullScreenOn}, {TourStep::kMinimise}, {TourStep::kFullScreenOff}, {TourStep::kShowRestored}},
    {{TourStep::kFullScreenOn}, {TourStep::kDesktopMinimise}, {TourStep::kFullScreenOff}, {TourStep::kTaskbarRestore}},
    // Back from the taskbar after a drag: openbox's animation of the window
    // coming back ends with a move of its frame that nothing tells the
    // window of (tests/platform/sdl_held_map_test.cpp makes it happen).
    {{TourStep::kCornerDrag, 247, -54}, {TourStep::kDesktopMinimise}, {TourStep::kTaskbarRestore}},
    // Full screen entered and left while the desktop has its maximised game
    // minimised: metacity may show it again in full screen.
    {{TourStep::kDesktopMaximise}, {TourStep::kDesktopMinimise}, {TourStep::kFullScreenOn}, {TourStep::kFullScreenOff},
     {TourStep::kShowRestored}},
    // Full screen entered and left while minimised after a hide: openbox
    // then puts the client, not the frame, at each place asked, which the
    // next sequence's start (a frame at 50,60) shows.
    {{TourStep::kHide}, {TourStep::kMinimise}, {TourStep::kFullScreenOn}, {TourStep::kFullScreenOff},
     {TourStep::kShowRestored}},
    // The close key right after a taskbar restore: openbox passes the close
    // on only a moment later, and the question must come all the same.
    {{TourStep::kDesktopMinimise}, {TourStep::kTaskbarRestore}, {TourStep::kCloseKey}},
    // Back from the taskbar into the maximised mode, with a size asked while
    // the desktop held the window maximised and minimised: icewm keeps its
    // own size and tells nothing of it on the way back.
    {{TourStep::kDesktopMaximise}, {TourStep::kDesktopMinimise}, {TourStep::kFullScreenOn}, {TourStep::kFullScreenOff},
     {TourStep::kToggleMaximised}, {TourStep::kHide}, {TourStep::kMinimise}, {TourStep::kTaskbarRestore}},
};

// Plays `moves` from the start (windowed, shown, the game's size at 50,60),
// checking what must hold after each; its row in `row`. "" when it held.
std::string PlayTourSequence(WindowSteps& steps, unsigned long game, const std::vector<TourMove>& moves,
                             std::string* row) {
    SetElementInt(1002, 0, 0);
    if (!steps.Act(kFullScreenOff) || !steps.Act(kRestore) || !steps.Act(kFrameTo) ||
        !BackToTheGameSize(steps, "before a sequence"))
        return "the start was not reached";
    std::string failure;
    for (TourMove move : moves) {
        const bool desktops = move.step >= TourStep::kDesktopMaximise && move.step != TourStep::kCloseKey;
        // Nothing of the kind on the bare server, and the player finds no
        // window the desktop does not show.
        if (desktops && (!steps.Managed() || gScreenGeometry.mode.visibility == WindowVisibility::kHidden))
            move.step = TourStep::kToggleMaximised;
        // Not while the window is hidden: a show waits a moment for the
        // desktop to map the window, and a desktop held still past that is
        // the held-map test's to check (tests/platform/sdl_held_map_test.cpp).
        const bool late = move.late && steps.Managed() && move.step < TourStep::kBox &&
                          gScreenGeometry.mode.visibility != WindowVisibility::kHidden;
        *row += std::string(row->empty() ? "" : ", ") + (late ? "late " : "") + kTourStepNames[int(move.step)] +
                (move.step == TourStep::kResize || move.step == TourStep::kSizingFrame ? std::to_string(move.value)
                 : move.step == TourStep::kCornerDrag ? " " + Pair(move.value, move.value2)
                                                      : "");
        // Shown as it starts, so that a run its time limit ends shows where.
        std::printf("  step: %s\n", row->c_str());
        std::fflush(stdout);
        const bool held = late && HoldWindowManager(true);
        switch (move.step) {
            case TourStep::kToggleMaximised: steps.Act(kMaximiseOn); break;
            case TourStep::kMinimise: steps.Act(kMinimise); break;
            case TourStep::kHide: steps.Act(kMinimiseAndHide); break;
            case TourStep::kShowRestored: steps.Act(kRestore); break;
            case TourStep::kFullScreenOn: steps.Act(kFullScreenOn); break;
            case TourStep::kFullScreenOff: steps.Act(kFullScreenOff); break;
            case TourStep::kResize:
                SetElementInt(1002, 0, move.value);
                steps.Act(kResizeTo);
                break;
            case TourStep::kSizingFrame:
                SetElementInt(1002, 0, move.value);
                steps.Act(kFrameTo);
                break;
            case TourStep::kBox:
                failure = WithBoxAnswered(kBox, "Return", 0, [&] { steps.Act(kShowBox); });
                break;
            case TourStep::kDesktopMaximise: AskWindowManagerToMaximize(kMain, true); break;
            case TourStep::kDesktopRestore: AskWindowManagerToMaximize(kMain, false); break;
            case TourStep::kDesktopMinimise: AskWindowManagerToMinimize(kMain, true); break;
            case TourStep::kTaskbarRestore: AskWindowManagerToMinimize(kMain, false); break;
            case TourStep::kCornerDrag: {
                ServerWindowState s;
                if (!ReadServerWindow(kMain, &s) || !s.mapped || s.maximized || s.fullScreen || !steps.Managed())
                    break;
                const int cornerX = s.clientX + s.clientWidth + s.frameRight - std::min(2, s.frameRight);
                const int cornerY = s.clientY + s.clientHeight + s.frameBottom - std::min(2, s.frameBottom);
                // ("--": a step left or up is a negative number, which
                // xdotool would take for an option and stop with the button
                // held, a drag that never ends.)
                const std::string drag = "timeout 20 xdotool mousemove " + Pair(cornerX, cornerY, " ") +
                                         " mousedown 1 mousemove_relative -- " + std::to_string(move.value) + " " +
                                         std::to_string(move.value2) + " sleep 0.1 mouseup 1";
                std::atomic<bool> dragged{false};
                int dragResult = -1;
                std::thread player([&] {
                    dragResult = std::system(drag.c_str());
                    // Let go whatever happened, so that no later step
                    // meets a button held.
                    if (dragResult != 0) std::system("timeout 20 xdotool mouseup 1");
                    dragged = true;
                });
                steps.IdleUntil([&] { return dragged.load(); });
                player.join();
                if (dragResult != 0) failure = "the player's drag failed (" + std::to_string(dragResult) + ")";
                break;
            }
            case TourStep::kCloseKey: {
                // The player's close key on the game's window (only where
                // it shows); the quit question, answered No (Escape
                // closes it so).
                ServerWindowState s;
                if (!ReadServerWindow(kMain, &s) || !s.mapped) break;
                const std::string key = "timeout 20 xdotool windowfocus --sync " + std::to_string(game) + " key alt+F4";
                failure = WithBoxAnswered(kMain, "Escape", game, [&](const std::atomic<bool>& playerDone) {
                    std::system(key.c_str());
                    // The game runs on until the player is done, as a game
                    // does: the desktop may pass the close on a moment after
                    // the key (openbox, right after a taskbar restore), and
                    // a game held still then would take it only after the
                    // player gave up (openbox meanwhile offers to end it, as
                    // it no longer answers the desktop's pings).
                    steps.IdleUntil([&] { return playerDone.load(); });
                });
                break;
            }
            case TourStep::kCount: break;
        }
        if (held) {
            // The game runs on while the desktop says nothing.
            for (int frame = 0; frame < 20; ++frame) steps.Idle();
            HoldWindowManager(false);
        }
        if (!failure.empty()) return failure;
        bool pending = false;
        std::string which;
        const bool settled = steps.IdleUntil([&] {
            ServerWindowState s;
            if (!ReadServerWindow(kMain, &s)) return false;
            steps.SetServer(s);
            pending = PlatformWindowRequestsPending(gWindows[0]->window.load(), &which);
            failure = CheckTour(steps);
            return !pending && failure.empty();
        });
        if (!settled && pending) {
            const ServerWindowState& s = steps.Server();
            failure += "the engine's requests are still on their way: " + which + "the server shows client " +
                       Pair(s.clientX, s.clientY) + " " + Pair(s.clientWidth, s.clientHeight, "x") + ", frame " +
                       ServerFrame(s) + ", state " + std::to_string(s.wmState) + "; ";
        }
        if (!failure.empty()) return failure;
    }
    return failure;
}

// The fixed sequences, then `count` random ones of 3 to 6 steps, a step now
// and then made while the window manager is held still. A failure is noted
// with the sequence as a row, and the next starts afresh.
void TourSequences(WindowSteps& steps, int count) {
    if (!steps.Act(kCloseAsks)) return;
    const unsigned long game = FindServerWindow(kMain);
    for (size_t i = 0; i < kTourFixedCases.size(); ++i) {
        std::string row;
        const std::string failure = PlayTourSequence(steps, game, kTourFixedCases[i], &row);
        steps.Note("fixed sequence " + std::to_string(i + 1) + ": " + row, "holds", failure.empty() ? "holds" : failure);
    }
    const char* replay = std::getenv("QORVEL_WINDOW_TOUR_SEED");
    const uint64_t seed = replay ? std::strtoull(replay, nullptr, 10) : std::random_device{}();
    std::printf("window tour sequences: seed %llu (QORVEL_WINDOW_TOUR_SEED replays it), %d sequences\n",
                static_cast<unsigned long long>(seed), count);
    std::mt19937_64 random(seed);
    auto draw = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int sequence = 0; sequence < count; ++sequence) {
        std::vector<TourMove> moves(draw(3, 6));
        for (TourMove& move : moves) {
            move.step = static_cast<TourStep>(draw(0, static_cast<int>(TourStep::kCount) - 1));
            if (move.step == TourStep::kResize) move.value = draw(200, 1100);
            if (move.step == TourStep::kSizingFrame) move.value = draw(0, 1);
            if (move.step == TourStep::kCornerDrag) move.value = draw(-150, 300), move.value2 = draw(-100, 200);
            move.late = draw(0, 3) == 0;
        }
        std::string row;
        const std::string failure = PlayTourSequence(steps, game, moves, &row);
        steps.Note("random sequence " + std::to_string(sequence + 1) + ": " + row, "holds",
                   failure.empty() ? "holds" : failure);
    }
}

// ---- The runs ----------------------------------------------------------------

template <class Groups>
void RunGame(int kind, Groups groups) {
    EngineSession session(Script(kind), "window-manager");
    ASSERT_EQ(session.Start(WindowBackend::kSdl), 0);
    WindowSteps steps(session, kind == 1);
    ASSERT_TRUE(steps.Settle(0, kMain, "the main window shows")) << "the main window never showed";
    const ServerWindowState& s = steps.Server();
    ASSERT_EQ(s.hasFrameExtents && s.frameLeft + s.frameRight + s.frameTop + s.frameBottom > 0,
              steps.Managed() && kind == 1)
        << "a frame exists exactly under a window manager, around the framed kind of main window";
    groups(steps);
    EXPECT_FALSE(session.QuitRequested());
}

void Tour() {
    RunGame(1, [](WindowSteps& steps) {
        Placement(steps);
        FullScreen(steps);
        ScriptMaximise(steps);
        Minimise(steps);
        FullScreenFromTheScriptsMaximise(steps);
        HiddenWhileMaximised(steps);
    });
}

void DesktopSizing() {
    RunGame(1, [](WindowSteps& steps) {
        DesktopMaximise(steps);
        if (BackToTheGameSize(steps, "window 0 at its game size at 50,60")) CornerDrag(steps, "corner drag");
        SizeAskedOfABusyDesktop(steps);
        ButtonHeldElsewhere(steps);
        // The sizing frame comes, then the window moves: the corner drag
        // after it starts from the new place.
        if (steps.Act(kSizingFrameOn) && steps.Act(kPutMainElsewhere) &&
            steps.Settle(0, kMain, "window 0 with its sizing frame put at 120,90", [](const ServerWindowState& s) {
                return s.mapped && s.FrameX() == 120 && s.FrameY() == 90;
            }))
            CornerDrag(steps, "corner drag with the sizing frame");
        // Two changes of state in a row, from the game's size at 50,60.
        DesktopMaximiseMinimisedAndBack(steps);
        FullScreenFromTheDesktopsMaximise(steps);
    });
}

// As many random sequences as QORVEL_WINDOW_TOUR_SEQUENCES asks, none unless set.
int AskedTourSequences() {
    const char* asked = std::getenv("QORVEL_WINDOW_TOUR_SEQUENCES");
    return asked ? std::max(0, std::atoi(asked)) : 0;
}

void Sequences() {
    RunGame(1, [](WindowSteps& steps) { TourSequences(steps, AskedTourSequences()); });
}

// The bare popup kind of main window: no frame, no taskbar button, so the
// desktop has no reason of its own to give it the keyboard back.
void BoxFocus() {
    RunGame(0, [](WindowSteps& steps) { KeyboardAfterTheBox(steps); });
}
// The framed kind, which a desktop gives the keyboard to by its own rules.
void FramedBoxFocus() {
    RunGame(1, [](WindowSteps& steps) { KeyboardAfterTheBox(steps); });
}

void OnDesktop(VirtualDesktop desktop, void (*body)(), int seconds = 120) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (RunTestOnVirtualDisplay(std::string(test->test_suite_name()) + "." + test->name(), "QORVEL_WM_RUN_CHILD",
                                desktop, seconds))
        body();
}

// The sequences that once failed, in every run; random ones too where
// QORVEL_WINDOW_TOUR_SEQUENCES asks (a run of 20 takes one to three minutes a
// desktop, too long for every run; the headless desktops play thousands in
// every run).
void OnDesktopSequences(VirtualDesktop desktop) {
    OnDesktop(desktop, Sequences, 120 + 12 * AskedTourSequences());
}

TEST(WindowManagerRun, WindowsOnTheBareServer) { OnDesktop(VirtualDesktop::kBareServer, Tour); }
TEST(WindowManagerRun, WindowsUnderOpenbox) { OnDesktop(VirtualDesktop::kOpenbox, Tour); }
TEST(WindowManagerRun, WindowsUnderXfwm4) { OnDesktop(VirtualDesktop::kXfwm4, Tour); }
TEST(WindowManagerRun, WindowsUnderIcewm) { OnDesktop(VirtualDesktop::kIcewm, Tour); }
TEST(WindowManagerRun, WindowsUnderMetacity) { OnDesktop(VirtualDesktop::kMetacity, Tour); }

TEST(WindowManagerRun, DesktopSizingUnderOpenbox) { OnDesktop(VirtualDesktop::kOpenbox, DesktopSizing); }
TEST(WindowManagerRun, DesktopSizingUnderXfwm4) { OnDesktop(VirtualDesktop::kXfwm4, DesktopSizing); }
TEST(WindowManagerRun, DesktopSizingUnderIcewm) { OnDesktop(VirtualDesktop::kIcewm, DesktopSizing); }
TEST(WindowManagerRun, DesktopSizingUnderMetacity) { OnDesktop(VirtualDesktop::kMetacity, DesktopSizing); }

TEST(WindowManagerRun, RandomSequencesOnTheBareServer) { OnDesktopSequences(VirtualDesktop::kBareServer); }
TEST(WindowManagerRun, RandomSequencesUnderOpenbox) { OnDesktopSequences(VirtualDesktop::kOpenbox); }
TEST(WindowManagerRun, RandomSequencesUnderXfwm4) { OnDesktopSequences(VirtualDesktop::kXfwm4); }
TEST(WindowManagerRun, RandomSequencesUnderIcewm) { OnDesktopSequences(VirtualDesktop::kIcewm); }
TEST(WindowManagerRun, RandomSequencesUnderMetacity) { OnDesktopSequences(VirtualDesktop::kMetacity); }

TEST(WindowManagerRun, KeyboardAfterABoxOnTheBareServer) { OnDesktop(VirtualDesktop::kBareServer, BoxFocus); }
TEST(WindowManagerRun, KeyboardAfterABoxUnderOpenbox) { OnDesktop(VirtualDesktop::kOpenbox, BoxFocus); }
TEST(WindowManagerRun, KeyboardAfterABoxUnderXfwm4) { OnDesktop(VirtualDesktop::kXfwm4, BoxFocus); }
TEST(WindowManagerRun, KeyboardAfterABoxUnderIcewm) { OnDesktop(VirtualDesktop::kIcewm, BoxFocus); }
TEST(WindowManagerRun, KeyboardAfterABoxUnderMetacity) { OnDesktop(VirtualDesktop::kMetacity, BoxFocus); }
TEST(WindowManagerRun, KeyboardAfterABoxOverAFramedWindowUnderMetacity) {
    OnDesktop(VirtualDesktop::kMetacity, FramedBoxFocus);
}

}  // namespace
