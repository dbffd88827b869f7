// The window commands with real windows on a virtual display, once on the bare
// X server and once under a window manager that draws frames (a title bar and
// borders): where the windows are put and read, full screen and back, the
// maximised mode asked by the script and by the desktop, minimising and
// restoring. The game steps only when the test asks it to; between steps the
// test waits until the X server shows what the engine believes. Each run
// prints the table of what it expected and what it saw.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "core/screen_geometry.h"
#include "engine/engine_windows.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x11_windows.h"

namespace {

constexpr const char* kMain = "wm-main";
constexpr const char* kSub = "wm-sub";
constexpr int kGameWidth = 320, kGameHeight = 240;

// The test writes an action's number into $1001; the script does it in its
// next frame, sets $1001 back to 0 and idles until the next one. Action 20
// reads window 0 and 21 window 1 into $1000: x, y, client width and height,
// full-screen, maximised and minimised values.
const std::string kScript = "config width=320 height=240 shown=1 kind=1 title=\"wm-main\" sound=0\n"
                            "int $1000[7] = -1\nint $1001 = 0\n:SYSTEM_START\n" + std::string(R"(
SetWindow window=0 close=2
:LOOP
if $1001 == 1
  SetWindow window=0 x=50 y=60
end
if $1001 == 2
  SetWindow window=1 title="wm-sub" width=100 height=50
end
if $1001 == 3
  SetWindow window=1 x=200 y=100
end
if $1001 == 4
  SetWindow window=0 fullscreen=1
end
if $1001 == 5
  SetWindow window=0 fullscreen=0
end
if $1001 == 6
  SetWindow window=0 maximized=1
end
if $1001 == 7
  SetWindow window=0 maximized=0
end
if $1001 == 8
  SetWindow window=0 minimize=2
end
if $1001 == 9
  SetWindow window=0 minimize=0
end
if $1001 == 10
  SetWindow window=0 minimize=1
end
if $1001 == 20
  GetWindowInfo window=0 x=0 out=$1000[0]
  GetWindowInfo window=0 y=0 out=$1000[1]
  GetWindowInfo window=0 clientwidth=0 out=$1000[2]
  GetWindowInfo window=0 clientheight=0 out=$1000[3]
  GetWindowInfo window=0 fullscreen=0 out=$1000[4]
  GetWindowInfo window=0 maximized=0 out=$1000[5]
  GetWindowInfo window=0 minimized=0 out=$1000[6]
end
if $1001 == 21
  GetWindowInfo window=1 x=0 out=$1000[0]
  GetWindowInfo window=1 y=0 out=$1000[1]
  GetWindowInfo window=1 clientwidth=0 out=$1000[2]
  GetWindowInfo window=1 clientheight=0 out=$1000[3]
end
$1001 = 0
Wait frames=1
JumpToLabel label="LOOP"
)");

struct Read {
    int x = 0, y = 0, width = 0, height = 0, fullScreen = 0, maximised = 0, minimised = 0;
};

struct Row {
    std::string what, expected, observed;
};

std::string Pair(int a, int b, const char* between = ",") {
    return std::to_string(a) + between + std::to_string(b);
}

class WindowSteps {
public:
    WindowSteps(EngineSession& session, bool managed) : session_(session), managed_(managed) {}

    // Has the script do one action and waits for its frame.
    void Act(int action) {
        SetElementInt(1001, 0, action);
        for (int i = 0; i < 100 && GetElementInt(1001, 0) != 0; ++i) session_.RunFrames(1);
        ASSERT_EQ(GetElementInt(1001, 0), 0) << "the script did not take action " << action;
    }

    Read ReadWindow(int index) {
        Act(index == 0 ? 20 : 21);
        Read r;
        r.x = static_cast<int>(GetElementInt(1000, 0));
        r.y = static_cast<int>(GetElementInt(1000, 1));
        r.width = static_cast<int>(GetElementInt(1000, 2));
        r.height = static_cast<int>(GetElementInt(1000, 3));
        r.fullScreen = static_cast<int>(GetElementInt(1000, 4));
        r.maximised = static_cast<int>(GetElementInt(1000, 5));
        r.minimised = static_cast<int>(GetElementInt(1000, 6));
        return r;
    }

    // Runs idle frames (each one hands the window system's news to the
    // engine) until the X server shows the window as the engine believes it
    // is and `also` holds. The bound only ends a broken run.
    template <class Also>
    bool Settle(int index, const char* title, Also also) {
        for (int i = 0; i < 1500; ++i) {
            session_.RunFrames(1);
            DispatchWaitingMessages();
            ServerWindowState s;
            const WindowHandle window = gWindows[index]->window.load();
            int x = 0, y = 0, w = 0, h = 0;
            const bool agreed = ReadServerWindow(title, &s) && GetPlatformWindowPosition(window, &x, &y) &&
                                GetPlatformWindowClientSize(window, &w, &h) &&
                                (!s.mapped || (x == s.clientX && y == s.clientY && w == s.clientWidth &&
                                               h == s.clientHeight && (!managed_ || s.hasFrameExtents)));
            if (agreed && also(s)) {
                server_ = s;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ReadServerWindow(title, &server_);
        int x = 0, y = 0, w = 0, h = 0;
        GetPlatformWindowPosition(gWindows[index]->window.load(), &x, &y);
        GetPlatformWindowClientSize(gWindows[index]->window.load(), &w, &h);
        ADD_FAILURE() << "not settled: the server shows " << (server_.mapped ? "" : "un") << "mapped client "
                      << Pair(server_.clientX, server_.clientY) << " " << Pair(server_.clientWidth, server_.clientHeight, "x")
                      << " frame " << Pair(server_.frameLeft, server_.frameTop) << " extents "
                      << server_.hasFrameExtents << " maximised " << server_.maximized << " state " << server_.wmState
                      << "; the engine believes " << Pair(x, y) << " " << Pair(w, h, "x") << " maximised mode "
                      << int(gScreenGeometry.maximised) << " display "
                      << Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x");
        return false;
    }
    bool Settle(int index, const char* title) {
        return Settle(index, title, [](const ServerWindowState& s) { return s.mapped; });
    }

    const ServerWindowState& Server() const { return server_; }
    bool Managed() const { return managed_; }

    void Note(const std::string& what, const std::string& expected, const std::string& observed) {
        rows_.push_back({what, expected, observed});
        EXPECT_EQ(expected, observed) << what;
    }

    void PrintTable() const {
        std::printf("| %s | what | expected | observed |\n|---|---|---|---|\n",
                    managed_ ? "window manager" : "bare server");
        for (const Row& r : rows_)
            std::printf("| %s | %s | %s | %s |\n", managed_ ? "wm" : "bare", r.what.c_str(), r.expected.c_str(),
                        r.observed.c_str());
        std::fflush(stdout);
    }

private:
    EngineSession& session_;
    bool managed_;
    ServerWindowState server_;
    std::vector<Row> rows_;
};

// What the scripts read as a window's place is its frame's corner: the server's
// frame corner (the client's corner on the bare server, where no frame exists).
std::string ServerFrame(const ServerWindowState& s) { return Pair(s.FrameX(), s.FrameY()); }

void WindowsUnderTheDesktop() {
    EngineSession session(kScript, "window-manager");
    ASSERT_EQ(session.Start(WindowBackend::kSdl), 0);
    WindowSteps steps(session, VirtualDisplayHasWindowManager());
    const bool managed = steps.Managed();
    ASSERT_TRUE(steps.Settle(0, kMain)) << "the main window never showed";
    ASSERT_EQ(steps.Server().hasFrameExtents, managed) << "a frame exists exactly under the window manager";

    // Made centred on the 1024 x 768 work area: the frame's corner is there.
    Read r = steps.ReadWindow(0);
    steps.Note("window 0 made centred: ids 7/8", "352,264", Pair(r.x, r.y));
    steps.Note("window 0 made centred: frame on the server", "352,264", ServerFrame(steps.Server()));

    steps.Act(1);
    ASSERT_TRUE(steps.Settle(0, kMain));
    r = steps.ReadWindow(0);
    steps.Note("window 0 put at 50,60: ids 7/8", "50,60", Pair(r.x, r.y));
    steps.Note("window 0 put at 50,60: frame on the server", "50,60", ServerFrame(steps.Server()));

    steps.Act(2);
    ASSERT_TRUE(steps.Settle(1, kSub));
    r = steps.ReadWindow(1);
    steps.Note("sub window made: ids 7/8", "0,0", Pair(r.x, r.y));
    steps.Note("sub window made: frame on the server", "0,0", ServerFrame(steps.Server()));
    steps.Act(3);
    ASSERT_TRUE(steps.Settle(1, kSub));
    r = steps.ReadWindow(1);
    steps.Note("sub window put at 200,100: ids 7/8", "200,100", Pair(r.x, r.y));
    steps.Note("sub window put at 200,100: frame on the server", "200,100", ServerFrame(steps.Server()));
    steps.Note("sub window put at 200,100: client size", "100x50", Pair(r.width, r.height, "x"));

    steps.Act(4);
    ASSERT_TRUE(steps.Settle(0, kMain, [](const ServerWindowState& s) {
        return s.mapped && s.clientX == 0 && s.clientY == 0 && s.clientWidth == 1024 && s.clientHeight == 768;
    })) << "full screen never covered the screen";
    r = steps.ReadWindow(0);
    steps.Note("full screen: ids 15, 7/8", "1 0,0", std::to_string(r.fullScreen) + " " + Pair(r.x, r.y));
    steps.Act(5);
    ASSERT_TRUE(steps.Settle(0, kMain, [](const ServerWindowState& s) {
        return s.mapped && !s.fullScreen && s.clientWidth == kGameWidth;
    }));
    r = steps.ReadWindow(0);
    steps.Note("back from full screen: ids 15, 7/8, 12/13", "0 50,60 320x240",
               std::to_string(r.fullScreen) + " " + Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"));
    steps.Note("back from full screen: frame on the server", "50,60", ServerFrame(steps.Server()));

    // The maximised mode from the script. Without a window manager nobody
    // maximises: the mode is entered and left, the window keeps its size.
    steps.Act(6);
    ASSERT_TRUE(steps.Settle(0, kMain, [&](const ServerWindowState& s) {
        return s.mapped && s.maximized == managed && gScreenGeometry.maximised == 1;
    })) << "the window was not maximised";
    r = steps.ReadWindow(0);
    const ServerWindowState maximised = steps.Server();
    steps.Note("maximised mode on: id 16, client size", "1 " + Pair(maximised.clientWidth, maximised.clientHeight, "x"),
               std::to_string(r.maximised) + " " + Pair(r.width, r.height, "x"));
    if (managed)
        steps.Note("maximised mode on: fills the width", "1024", std::to_string(maximised.clientWidth + maximised.frameLeft + maximised.frameRight));
    steps.Act(7);
    ASSERT_TRUE(steps.Settle(0, kMain, [](const ServerWindowState& s) {
        return s.mapped && !s.maximized && s.clientWidth == kGameWidth && gScreenGeometry.maximised == 0;
    })) << "the window never got its windowed size back";
    r = steps.ReadWindow(0);
    steps.Note("maximised mode off: id 16, ids 7/8, 12/13", "0 50,60 320x240",
               std::to_string(r.maximised) + " " + Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"));
    steps.Note("maximised mode off: display and output sizes",
               "320x240 320x240",
               Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x") + " " +
                   Pair(gScreenGeometry.outputWidth, gScreenGeometry.outputHeight, "x"));
    steps.Note("maximised mode off: size limits are not one size",
               "1", std::to_string(steps.Server().maxWidth == 0 || steps.Server().minWidth != steps.Server().maxWidth));

    if (managed) {
        // The desktop's own maximise (its frame button, menu or keys) reaches the same mode.
        ServerWindowState s;
        ASSERT_TRUE(ReadServerWindow(kMain, &s));
        steps.Note("desktop offers maximising", "1", std::to_string(s.maximizeOffered));
        ASSERT_TRUE(s.maximizeOffered);
        ASSERT_TRUE(AskWindowManagerToMaximize(kMain, true));
        ASSERT_TRUE(steps.Settle(0, kMain, [](const ServerWindowState& s) {
            return s.mapped && s.maximized && gScreenGeometry.maximised == 1 &&
                   gScreenGeometry.displayWidth == s.clientWidth;
        })) << "the desktop's maximise did not reach the maximised mode";
        r = steps.ReadWindow(0);
        steps.Note("desktop maximise: id 16, client size",
                   "1 " + Pair(steps.Server().clientWidth, steps.Server().clientHeight, "x"),
                   std::to_string(r.maximised) + " " + Pair(r.width, r.height, "x"));
        ASSERT_TRUE(AskWindowManagerToMaximize(kMain, false));
        ASSERT_TRUE(steps.Settle(0, kMain, [](const ServerWindowState& s) {
            return s.mapped && !s.maximized && s.clientWidth == kGameWidth && gScreenGeometry.maximised == 0;
        })) << "the desktop's restore did not end the maximised mode";
        // The player gets the window back where it stood before the maximise,
        // whichever comes first: the desktop's move back or the engine's own
        // changes on leaving the mode (after which SDL moves the window to the
        // place it last heard of, the maximised one if the desktop's news is
        // late). The window may pass through other places on its way; the
        // test waits until both the server and the script's reading show it.
        for (int i = 0; i < 20; ++i) {
            ASSERT_TRUE(steps.Settle(0, kMain, [](const ServerWindowState& s) {
                return s.mapped && s.FrameX() == 50 && s.FrameY() == 60;
            })) << "the desktop's restore did not bring the window back to its place";
            r = steps.ReadWindow(0);
            if (r.x == 50 && r.y == 60) break;
        }
        steps.Note("desktop restore: id 16, ids 7/8, 12/13", "0 50,60 320x240",
                   std::to_string(r.maximised) + " " + Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"));
        steps.Note("desktop restore: frame on the server", "50,60", ServerFrame(steps.Server()));
    }

    // Minimised as the desktop holds it: without a window manager nothing
    // minimises the window, only the engine's own request counts until it is
    // taken back.
    steps.Act(8);
    ASSERT_TRUE(steps.Settle(0, kMain, [&](const ServerWindowState& s) { return !managed || s.wmState == 3; }));
    steps.Note("minimise: id 17", "1", std::to_string(steps.ReadWindow(0).minimised));
    steps.Act(9);
    ASSERT_TRUE(steps.Settle(0, kMain, [&](const ServerWindowState& s) {
        return s.mapped && (!managed || s.wmState == 1);
    }));
    steps.Note("restore: id 17", "0", std::to_string(steps.ReadWindow(0).minimised));
    steps.Act(10);
    ASSERT_TRUE(steps.Settle(0, kMain, [](const ServerWindowState& s) { return !s.mapped; }));
    steps.Note("minimise and hide: id 17", "1", std::to_string(steps.ReadWindow(0).minimised));
    steps.Act(9);
    ASSERT_TRUE(steps.Settle(0, kMain, [&](const ServerWindowState& s) {
        return s.mapped && (!managed || s.wmState == 1);
    }));
    steps.Note("shown and restored: id 17", "0", std::to_string(steps.ReadWindow(0).minimised));
    steps.PrintTable();
    EXPECT_FALSE(session.QuitRequested());
}

TEST(WindowManagerRun, WindowsOnTheBareServer) {
    if (RunTestOnVirtualDisplay("WindowManagerRun.WindowsOnTheBareServer", "QORVEL_WM_RUN_CHILD"))
        WindowsUnderTheDesktop();
}

TEST(WindowManagerRun, WindowsUnderAWindowManager) {
    if (RunTestOnVirtualDisplay("WindowManagerRun.WindowsUnderAWindowManager", "QORVEL_WM_RUN_CHILD",
                                VirtualDesktop::kWindowManager))
        WindowsUnderTheDesktop();
}

}  // namespace
