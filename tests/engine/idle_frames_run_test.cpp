// A game that waits, in a real window on a virtual display: its frames ask the
// X server nothing and make no failing call on the connection (the minimised
// state the frames look at comes from the window manager's news), and that
// state still follows the desktop's minimise and restore under a window
// manager. The frames are counted on the bare server, where nothing but the
// game's own requests brings it news, so the test knows when all has come.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "engine/input_sampling.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"
#include "tests/support/failed_calls.h"
#include "tests/support/main_window.h"
#include "tests/support/virtual_display.h"
#include "tests/support/x11_windows.h"

namespace {

constexpr const char* kTitle = "idle-main";

const std::string kScript = "config width=320 height=240 shown=1 kind=1 title=\"idle-main\" sound=0\n" +
                            std::string(R"(:SYSTEM_START
SetWindow window=0 close=2
:LOOP
Wait frames=1
JumpToLabel label="LOOP"
)");

// What one frame of the main loop cost on SDL's X connection.
struct FrameCost {
    unsigned long requests = 0;
    int64_t failedCalls = 0;
    bool Nothing() const { return requests == 0 && failedCalls == 0; }
};

// One turn of the main loop: input, the frame (paced to its period), then the
// window system's news.
FrameCost RunLoopTurn() {
    const int connection = SdlConnectionDescriptor();
    const unsigned long requests = SdlConnectionRequests();
    const int64_t failed = FailedCallsOn(connection);
    PollKeyboardAndMouse();
    RunFrame();
    DispatchWaitingMessages();
    return {SdlConnectionRequests() - requests, FailedCallsOn(connection) - failed};
}

// Turns of the loop until `holds` (bounded by time: the server answers in its
// own time).
template <class Holds>
bool TurnUntil(Holds holds) {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < giveUp) {
        if (holds(RunLoopTurn())) return true;
    }
    return false;
}

// Waits until the game has taken all its news. On a server without a window
// manager every event the game hears of comes from its own requests: once the
// connection is synced, a turn that reads nothing, with no request sent since
// the sync, leaves nothing more to come.
bool AllNewsTaken() {
    for (int round = 0; round < 20; ++round) {
        SyncSdlConnection();
        const unsigned long synced = SdlConnectionRequests();
        if (!TurnUntil([](const FrameCost& cost) { return cost.Nothing(); })) return false;
        if (SdlConnectionRequests() == synced) return true;
    }
    return false;
}

void WaitingFramesAskNothing() {
    EngineSession session(kScript, "idle-frames");
    ASSERT_EQ(session.Start(WindowBackend::kSdl), 0);
    // SDL's screen-saver keep-alive reads the window system by the clock while
    // the screen saver is held off; with it allowed, only news makes a read.
    AllowHostScreenSaver(true);
    ServerWindowState server;
    ASSERT_TRUE(TurnUntil([&](const FrameCost&) { return ReadServerWindow(kTitle, &server) && server.mapped; }))
        << "the main window never showed";
    ASSERT_GE(SdlConnectionDescriptor(), 0);
    // The window's showing brings news for a while (its mapping, exposure,
    // focus, properties); the game then waits with nothing happening.
    EXPECT_TRUE(AllNewsTaken()) << "the game never stopped asking";
    FrameCost total;
    for (int frame = 0; frame < 60; ++frame) {
        const FrameCost cost = RunLoopTurn();
        total.requests += cost.requests;
        total.failedCalls += cost.failedCalls;
    }
    EXPECT_EQ(total.requests, 0u) << "X requests in 60 waiting frames";
    EXPECT_EQ(total.failedCalls, 0) << "failed reads of the X connection in 60 waiting frames";
    EXPECT_FALSE(IsPlatformWindowMinimized(MainWindow()));
    EXPECT_FALSE(session.QuitRequested());
}

// The desktop minimises the window and brings it back; every frame meanwhile
// looks at the minimised state, and the look itself asks the server nothing.
void MinimisedStateFollowsTheDesktop() {
    EngineSession session(kScript, "idle-minimise");
    ASSERT_EQ(session.Start(WindowBackend::kSdl), 0);
    ServerWindowState server;
    ASSERT_TRUE(TurnUntil([&](const FrameCost&) {
        return ReadServerWindow(kTitle, &server) && server.mapped && server.wmState == 1;
    })) << "the main window never showed";
    int questions = 0;
    auto minimised = [&] {
        const unsigned long before = SdlConnectionRequests();
        const bool held = IsPlatformWindowMinimized(MainWindow());
        if (SdlConnectionRequests() != before) ++questions;
        return held;
    };
    EXPECT_FALSE(minimised());

    ASSERT_TRUE(AskWindowManagerToMinimize(kTitle, true));
    EXPECT_TRUE(TurnUntil([&](const FrameCost&) { return minimised(); })) << "the desktop's minimise was not seen";
    ASSERT_TRUE(ReadServerWindow(kTitle, &server));
    EXPECT_EQ(server.wmState, 3) << "minimised on the server";

    ASSERT_TRUE(AskWindowManagerToMinimize(kTitle, false));
    EXPECT_TRUE(TurnUntil([&](const FrameCost&) { return !minimised(); })) << "the desktop's restore was not seen";
    ASSERT_TRUE(ReadServerWindow(kTitle, &server));
    EXPECT_EQ(server.wmState, 1) << "restored on the server";
    EXPECT_EQ(questions, 0) << "looks at the minimised state that asked the X server";
    EXPECT_FALSE(session.QuitRequested());
}

TEST(IdleFramesRun, WaitingFramesAskNothingOfTheServer) {
    if (RunTestOnVirtualDisplay("IdleFramesRun.WaitingFramesAskNothingOfTheServer", "QORVEL_IDLE_RUN_CHILD"))
        WaitingFramesAskNothing();
}

TEST(IdleFramesRun, MinimisedStateFollowsTheDesktop) {
    if (RunTestOnVirtualDisplay("IdleFramesRun.MinimisedStateFollowsTheDesktop", "QORVEL_IDLE_RUN_CHILD",
                                VirtualDesktop::kWindowManager))
        MinimisedStateFollowsTheDesktop();
}

}  // namespace
