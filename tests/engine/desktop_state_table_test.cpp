// The window's state on each desktop the headless backend plays (openbox,
// xfwm4, icewm, metacity and one that keeps its borders around a maximised
// window), each telling its news in its own order: two changes of state in a
// row, from the script and from the player through the desktop. After each
// step the engine's records (the window's place, size and state, the
// maximised mode, the display size, the size limits) must be what the
// desktop holds. The window-manager tours confirm the same rows on real
// desktops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_report.h"
#include "core/screen_geometry.h"
#include "engine/engine_windows.h"
#include "platform/clock.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/stepped_script.h"

namespace {


enum Action {
    kMaximiseOn = 1,
    kFullScreenOn,
    kFullScreenOff,
    kMinimise,
    kRestoreThenMinimise,
    kMinimiseAndHide,
    kMaximiseOff,
    kRestore,
    kPutElsewhere,
    kPutBack,
    kRead = 20,  // window 0 into $1000: x, y, client width and height, full screen, maximised, minimised
};

const std::vector<ScriptAction> kActions = {
    {kMaximiseOn, "SetWindow window=0 maximized=1"},
    {kFullScreenOn, "SetWindow window=0 fullscreen=1"},
    {kFullScreenOff, "SetWindow window=0 fullscreen=0"},
    {kMinimise, "SetWindow window=0 minimize=2"},
    {kRestoreThenMinimise, "SetWindow window=0 minimize=0\nSetWindow window=0 minimize=2"},
    {kMinimiseAndHide, "SetWindow window=0 minimize=1"},
    {kMaximiseOff, "SetWindow window=0 maximized=0"},
    {kRestore, "SetWindow window=0 minimize=0"},
    {kPutElsewhere, "SetWindow window=0 x=120 y=90 clientwidth=800"},
    {kPutBack, "SetWindow window=0 x=50 y=60 clientwidth=640"},
    {kRead, kReadMainCommands},
};
const std::string kScript =
    SteppedScript("config width=640 height=480 shown=1 kind=1 title=\"t\" sound=0\n", kActions,
                  "SetWindow window=0 x=50 y=60\n");

const NullWindowManager kDesktops[] = {NullWindowManager::kOpenbox, NullWindowManager::kXfwm4,
                                       NullWindowManager::kIcewm, NullWindowManager::kMetacity,
                                       NullWindowManager::kKeepsBorders, NullWindowManager::kShrinksRestored};

using Read = WindowRead;

std::string Pair(int a, int b, const char* between = ",") { return std::to_string(a) + between + std::to_string(b); }

// One game on one desktop. Every step runs the frames and hands the news on
// until nothing is left to tell, past the frames after full screen.
class OnDesktop {
public:
    explicit OnDesktop(NullWindowManager manager) : manager_(manager), session_(kScript, "desktop-state") {
        // Frames run as fast as they can: the game's clock moves only as it sleeps.
        StartFakeClock(100000);
        SetNullWindowManager(manager);
        SetNullDesktop({1920, 1080, 32, 60}, 0, 0, 1920, 1080);
        started_ = session_.Start() == 0;
        if (started_) Settle();
    }
    ~OnDesktop() {
        session_.Shutdown();
        SetNullWindowManager(NullWindowManager::kNone);
        ResetClock();
    }

    bool Started() const { return started_; }
    WindowHandle Main() const { return gWindows[0]->window.load(); }

    void Settle() {
        for (int i = 0; i < 30; ++i) {
            DispatchWaitingMessages();
            session_.RunFrames(1);
        }
    }

    void Act(int action) {
        SetElementInt(1001, 0, action);
        for (int i = 0; i < 10 && GetElementInt(1001, 0) != 0; ++i) session_.RunFrames(1);
        EXPECT_EQ(GetElementInt(1001, 0), 0) << "the script did not take action " << action;
        Settle();
    }
    void Play(NullDesktopAction action) {
        PlayNullDesktopAction(Main(), action);
        Settle();
    }

    Read ReadMain() {
        Act(kRead);
        return TakenWindowRead();
    }
    NullDesktopWindow Held() {
        NullDesktopWindow held;
        EXPECT_TRUE(GetNullDesktopWindow(Main(), &held));
        return held;
    }

    // The engine draws the whole client the desktop gave, in the mode the
    // desktop holds it in.
    void ExpectFollowsTheDesktop(const char* step) {
        const NullDesktopWindow held = Held();
        const Read r = ReadMain();
        const std::string client = Pair(held.clientWidth, held.clientHeight, "x");
        EXPECT_EQ(std::to_string(held.maximized) + " " + client + " " + client,
                  std::to_string(r.maximised) + " " + Pair(r.width, r.height, "x") + " " +
                      Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x"))
            << step << ": the desktop's maximised state and client, ids 16 and 12/13, the display size";
        EXPECT_EQ(int(held.maximized), int(int(gScreenGeometry.mode.Maximised()))) << step << ": the maximised mode";
    }
    std::string Limits() {
        NullWindowState state;
        EXPECT_TRUE(GetNullWindowState(Main(), &state));
        return Pair(state.minWidth, state.minHeight, "x") + " to " + Pair(state.maxWidth, state.maxHeight, "x");
    }

    EngineSession& Session() { return session_; }

private:
    NullWindowManager manager_;
    EngineSession session_;
    bool started_ = false;
};

// The windowed game's limits on the 1920 x 1080 desktop: a quarter of the
// shorter side up to the largest client of the game's aspect.
const std::string kWindowedLimits = "160x120 to 1440x1080";

// Runs `body` with a fresh game on each desktop of the table.
template <class Body>
void ForEachDesktop(Body body) {
    for (NullWindowManager manager : kDesktops) {
        SCOPED_TRACE(NullWindowManagerName(manager));
        OnDesktop desk(manager);
        if (!desk.Started()) {
            ADD_FAILURE() << "the game did not start";
            continue;
        }
        body(desk);
    }
}

// The same on each desktop, with the window maximised by the desktop's
// frame button and then by the script.
template <class Body>
void ForEachMaximisedDesktop(Body body) {
    for (const bool byScript : {false, true}) {
        SCOPED_TRACE(byScript ? "maximised by the script" : "maximised by the desktop");
        ForEachDesktop([&](OnDesktop& desk) {
            if (byScript)
                desk.Act(kMaximiseOn);
            else
                desk.Play(NullDesktopAction::kMaximize);
            body(desk);
        });
    }
}

// The rows that held before: the desktop's own maximise and restore, the
// script's, and a plain return from full screen.
TEST(DesktopStateTable, MaximiseAndRestoreByTheDesktopAndByTheScript) {
    ForEachDesktop([&](OnDesktop& desk) {
        Read r = desk.ReadMain();
        EXPECT_EQ(Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"), "50,60 640x480") << "put at 50,60";

        desk.Play(NullDesktopAction::kMaximize);
        desk.ExpectFollowsTheDesktop("the desktop's maximise");
        EXPECT_TRUE(desk.Held().maximized);
        desk.Play(NullDesktopAction::kRestore);
        desk.ExpectFollowsTheDesktop("the desktop's restore");
        r = desk.ReadMain();
        EXPECT_EQ(Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"), "50,60 640x480") << "the desktop's restore";
        EXPECT_EQ(desk.Limits(), kWindowedLimits) << "the desktop's restore";

        desk.Act(kMaximiseOn);
        desk.ExpectFollowsTheDesktop("the script's maximise");
        EXPECT_TRUE(desk.Held().maximized);
        desk.Act(kMaximiseOff);
        desk.ExpectFollowsTheDesktop("the script's restore");
        r = desk.ReadMain();
        EXPECT_EQ(Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"), "50,60 640x480") << "the script's restore";

        desk.Act(kFullScreenOn);
        desk.Act(kFullScreenOff);
        desk.ExpectFollowsTheDesktop("back from full screen");
        EXPECT_EQ(desk.Limits(), kWindowedLimits) << "back from full screen";
        EXPECT_FALSE(desk.Session().QuitRequested()) << gErrorDialogBuffer;
    });
}

// Minimised while the desktop holds it maximised, then brought back from the
// taskbar: the desktop shows it maximised again, and so must the engine.
TEST(DesktopStateTable, MaximisedWindowMinimisedAndBroughtBackFromTheTaskbar) {
    ForEachMaximisedDesktop([&](OnDesktop& desk) {
        desk.ExpectFollowsTheDesktop("maximised");
        desk.Play(NullDesktopAction::kIconify);
        EXPECT_EQ(desk.ReadMain().minimised, 1) << "iconified: id 17";
        desk.Play(NullDesktopAction::kActivate);
        EXPECT_TRUE(desk.Held().maximized) << "the desktop shows it maximised again";
        desk.ExpectFollowsTheDesktop("back from the taskbar");
        EXPECT_EQ(desk.ReadMain().minimised, 0) << "back from the taskbar: id 17";
        // And the script's restore after it ends the maximise on the desktop.
        desk.Act(kMaximiseOff);
        EXPECT_FALSE(desk.Held().maximized) << "the script's restore after it";
        desk.ExpectFollowsTheDesktop("the script's restore after it");
        const Read r = desk.ReadMain();
        EXPECT_EQ(Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"), "50,60 640x480")
            << "the script's restore after it";
    });
}

// Full screen entered from the maximised mode (the script's or the
// desktop's), then left: the player may drag the window between the
// windowed limits again, and the engine draws the size the desktop gives.
TEST(DesktopStateTable, FullScreenFromTheMaximisedModeAndBack) {
    ForEachMaximisedDesktop([&](OnDesktop& desk) {
        desk.Act(kFullScreenOn);
        EXPECT_EQ(desk.ReadMain().fullScreen, 1);
        desk.Act(kFullScreenOff);
        EXPECT_EQ(desk.ReadMain().fullScreen, 0);
        EXPECT_FALSE(desk.Held().maximized) << "the maximised mode ends with the full screen";
        desk.ExpectFollowsTheDesktop("back from full screen");
        EXPECT_EQ(desk.Limits(), kWindowedLimits) << "back from full screen";
    });
}

// The player made the window larger, the desktop maximised it, the game
// went to full screen and back: a desktop that gives back its own size of
// before the maximise (icewm) has the engine draw that size, not the game's
// in its corner.
TEST(DesktopStateTable, FullScreenFromTheDesktopsMaximiseAfterAResize) {
    ForEachDesktop([&](OnDesktop& desk) {
        PlayNullDesktopResize(desk.Main(), 693, 520);
        desk.Settle();
        desk.ExpectFollowsTheDesktop("resized by the player");
        desk.Play(NullDesktopAction::kMaximize);
        desk.Act(kFullScreenOn);
        desk.Act(kFullScreenOff);
        desk.ExpectFollowsTheDesktop("back from full screen");
        EXPECT_EQ(desk.Limits(), kWindowedLimits);
    });
}

// The script's size and place while the player holds a mouse button: only
// a hold of the game's own frame (a drag of it, which a desktop may size as
// it likes until let go) holds off their judging; a button held on the
// desktop's background does not, so the requests are settled while it is
// still held.
TEST(DesktopStateTable, OnlyADragOfTheGamesOwnFrameHoldsRequestsOff) {
    ForEachDesktop([&](OnDesktop& desk) {
        for (const bool onOwnFrame : {false, true}) {
            SCOPED_TRACE(onOwnFrame ? "held on the game's frame" : "held on the desktop's background");
            HoldNullDesktopButton(true, onOwnFrame ? desk.Main() : 0);
            desk.Act(kPutElsewhere);
            const bool pendingWhileHeld = PlatformWindowRequestsPending(desk.Main());
            HoldNullDesktopButton(false);
            EXPECT_EQ(pendingWhileHeld, onOwnFrame) << "the requests' judging held off while the button is held";
            desk.Settle();
            EXPECT_FALSE(PlatformWindowRequestsPending(desk.Main())) << "once the button is let go";
            const Read r = desk.ReadMain();
            EXPECT_EQ(Pair(r.x, r.y) + " " + Pair(r.width, r.height, "x"), "120,90 800x600");
            const NullDesktopWindow held = desk.Held();
            EXPECT_EQ(Pair(held.frameX, held.frameY) + " " + Pair(held.clientWidth, held.clientHeight, "x"),
                      "120,90 800x600")
                << "the desktop";
            desk.Act(kPutBack);
        }
    });
}

// ids 7/8 read the frame's place right after the desktop's restore, and of
// a window the game hid (a desktop may leave the frame's extents on it).
TEST(DesktopStateTable, FramePlaceAfterTheDesktopsRestoreAndOfAHiddenWindow) {
    ForEachDesktop([&](OnDesktop& desk) {
        desk.Play(NullDesktopAction::kMaximize);
        desk.Play(NullDesktopAction::kRestore);
        Read r = desk.ReadMain();
        EXPECT_EQ(Pair(r.x, r.y), Pair(desk.Held().frameX, desk.Held().frameY)) << "after the desktop's restore";
        EXPECT_EQ(Pair(r.x, r.y), "50,60") << "after the desktop's restore";

        desk.Act(kMinimiseAndHide);
        EXPECT_FALSE(desk.Held().mapped);
        r = desk.ReadMain();
        EXPECT_EQ(Pair(r.x, r.y), "50,60") << "hidden: ids 7/8 read the place its frame had";
        EXPECT_EQ(Pair(r.x, r.y), Pair(desk.Held().frameX, desk.Held().frameY)) << "hidden";
    });
}

// The engine's own minimise right after its own restore, before the news of
// the restore: the window ends minimised, as asked last.
TEST(DesktopStateTable, OwnMinimiseRightAfterOwnRestore) {
    ForEachDesktop([&](OnDesktop& desk) {
        desk.Act(kMinimise);
        EXPECT_TRUE(desk.Held().minimized);
        desk.Act(kRestoreThenMinimise);
        EXPECT_TRUE(desk.Held().minimized) << "the desktop holds it minimised";
        EXPECT_EQ(desk.ReadMain().minimised, 1) << "id 17";
        desk.Act(kRestore);
        EXPECT_FALSE(desk.Held().minimized) << "restored at last";
        EXPECT_EQ(desk.ReadMain().minimised, 0) << "restored at last: id 17";
    });
}

// Full screen entered and left while minimised, then shown: each place the
// script asks later is where the frame stands, also on a desktop that has
// taken to reading the window's requests as its client's place.
TEST(DesktopStateTable, PlacesAfterFullScreenEnteredAndLeftWhileMinimised) {
    ForEachDesktop([&](OnDesktop& desk) {
        for (Action a : {kMinimise, kFullScreenOn, kFullScreenOff, kRestore}) desk.Act(a);
        for (auto [action, place] : {std::pair{kPutElsewhere, "120,90"}, std::pair{kPutBack, "50,60"}}) {
            desk.Act(action);
            const Read r = desk.ReadMain();
            EXPECT_EQ(Pair(desk.Held().frameX, desk.Held().frameY), place) << "the desktop's frame";
            EXPECT_EQ(Pair(r.x, r.y), place) << "ids 7/8";
            desk.ExpectFollowsTheDesktop(place);
        }
    });
}

// Maximised, then hidden by the script (minimize=1) and shown again
// (minimize=0): the window comes back in the normal windowed mode, at the
// size of before the maximise, with its limits.
TEST(DesktopStateTable, HiddenWhileMaximisedComesBackWindowed) {
    ForEachMaximisedDesktop([&](OnDesktop& desk) {
        desk.Act(kMinimiseAndHide);
        desk.Act(kRestore);
        EXPECT_FALSE(desk.Held().maximized) << "shown again";
        desk.ExpectFollowsTheDesktop("shown again");
        const Read r = desk.ReadMain();
        EXPECT_EQ(Pair(r.width, r.height, "x") + " " + std::to_string(r.maximised), "640x480 0") << "shown again";
        EXPECT_EQ(desk.Limits(), kWindowedLimits) << "shown again";
    });
}

// Full screen entered from the maximised mode and left: the game's size,
// centred on the work area (its frame's corner there).
TEST(DesktopStateTable, FullScreenFromTheMaximisedModeComesBackCentred) {
    ForEachMaximisedDesktop([&](OnDesktop& desk) {
        desk.Act(kFullScreenOn);
        desk.Act(kFullScreenOff);
        const Read r = desk.ReadMain();
        const NullDesktopWindow held = desk.Held();
        EXPECT_EQ(Pair(r.width, r.height, "x") + " at " + Pair(r.x, r.y), "640x480 at 640,300");
        EXPECT_EQ(Pair(held.clientWidth, held.clientHeight, "x") + " at " + Pair(held.frameX, held.frameY),
                  "640x480 at 640,300")
            << "the desktop";
    });
}

// Each maximise and restore brings back the sizes of before, also where the
// desktop gives the first size asked after its restore a few pixels less.
TEST(DesktopStateTable, RestoringBringsBackTheSizesOfBeforeEveryTime) {
    ForEachDesktop([&](OnDesktop& desk) {
        for (int round = 1; round <= 3; ++round) {
            const bool byScript = round == 2;
            if (byScript)
                desk.Act(kMaximiseOn);
            else
                desk.Play(NullDesktopAction::kMaximize);
            if (byScript)
                desk.Act(kMaximiseOff);
            else
                desk.Play(NullDesktopAction::kRestore);
            const Read r = desk.ReadMain();
            const NullDesktopWindow held = desk.Held();
            EXPECT_EQ(Pair(r.width, r.height, "x") + " " + Pair(held.clientWidth, held.clientHeight, "x") + " " +
                          Pair(gScreenGeometry.displayWidth, gScreenGeometry.displayHeight, "x") + " " +
                          Pair(gScreenGeometry.outputWidth, gScreenGeometry.outputHeight, "x"),
                      "640x480 640x480 640x480 640x480")
                << "round " << round << ": ids 12/13, the desktop, the display and output sizes";
        }
    });
}

// The screen's size changes while the game is in full screen: back in a
// window, the player can drag it no larger than the new screen.
TEST(DesktopStateTable, ScreenSizeChangedInFullScreen) {
    ForEachDesktop([&](OnDesktop& desk) {
        desk.Act(kFullScreenOn);
        SetNullDesktop({1024, 768, 32, 60}, 0, 0, 1024, 768);
        desk.Act(kFullScreenOff);
        EXPECT_EQ(desk.Limits(), "160x120 to 1024x768");
        SetNullDesktop({1920, 1080, 32, 60}, 0, 0, 1920, 1080);
    });
}

}  // namespace
