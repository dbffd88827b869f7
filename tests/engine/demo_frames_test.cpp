// The demo game inside this process, on a clock that moves only with the
// frames: the screen layer composed at each of the demo's six marked moments
// must match the reference pictures that the end-to-end test also compares
// the real window with. Every composed moment is written to
// BUILD/demo-frames/ so it can be looked at (and, after a deliberate change of
// the demo or of the drawing, copied over tests/e2e/reference/).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/frame_counters.h"
#include "core/named_trees.h"
#include "core/tree_roots.h"
#include "engine/engine_windows.h"
#include "engine/input_sampling.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "graphics/message_text.h"
#include "media/movie_state.h"
#include "platform/clock.h"
#include "platform/host_input.h"
#include "platform/menus.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/menu_chooser_reset.h"
#include "tests/support/rgb_pictures.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// The frame thread's sleeps move the clock by what they ask for and take no
// time; other threads sleep for real and leave the clock alone. So the frame
// pacing, the typing speed and every other engine time follow the frame count
// exactly, however fast the machine is.
std::thread::id gFrameThread;
std::atomic<uint32_t> gFrameClock{1000};
uint32_t FrameClockNow() { return gFrameClock.load(); }
void FrameClockSleep(uint32_t ms) {
    if (std::this_thread::get_id() == gFrameThread)
        gFrameClock += ms;
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The screen layer's pixels as an RGB picture, after composing all of it.
RgbPicture ComposeScreen(LayerImage* screen) {
    screen->dirtyRect = {0, 0, screen->width - 1, screen->height - 1};
    screen->dirtyFlag = 1;
    EXPECT_EQ(ComposeLayerTree(gWindows[0]->screenLayer, 0, 0), 0);
    return PictureOfBgraPixels(screen->pixels, screen->width, screen->height);
}

// The moments in the order the demo reaches them (the later ones were added
// between the first ones), and the one held over the stopped movie.
constexpr int kMomentOrder[] = {1, 2, 4, 3, 5, 6};
constexpr int kMovieMoment = 6;

// The moment (1..6) whose dot alone is filled white in the demo's mark, or 0:
// moments 1 to 3 in the first row of dots, 4 to 6 in the second. The pixels
// have `channels` bytes each (white is white in any order of the colours).
int MarkedMoment(const uint8_t* pixels, int width, int channels) {
    int moment = 0;
    for (int dot = 1; dot <= 6; ++dot) {
        const size_t x = 588 + 18 * ((dot - 1) % 3), y = dot <= 3 ? 16 : 34;
        const uint8_t* p = &pixels[(y * width + x) * channels];
        if (p[0] >= 240 && p[1] >= 240 && p[2] >= 240) {
            if (moment != 0) return 0;
            moment = dot;
        }
    }
    return moment;
}

// The demo in this process, started on the frame clock. Sound is off: the
// pictures do not depend on it, and the sound thread's timing would not follow
// the frame clock.
struct DemoRun {
    std::unique_ptr<EngineSession> session;
    LayerImage* screen = nullptr;
    int frames = 0;
    // Milliseconds the clock jumps before each frame: the time a frame's work
    // would have taken on a machine too busy to keep the pace.
    uint32_t lateBy = 0;
    // While false the window's messages wait: a movie's end stays unheard.
    bool dispatching = true;

    DemoRun() {
        std::string source = ReadText(SourceDir() / "games/demo/demo.txt");
        const size_t sound = source.find(" sound=1");
        EXPECT_NE(sound, std::string::npos);
        if (sound != std::string::npos) source.replace(sound, 8, " sound=0");
        session = std::make_unique<EngineSession>(source, "demo-frames");
        const std::string assets =
            "'" + ToolPath("qv-demo-assets").string() + "' '" + session->Game().dir.string() + "'";
        EXPECT_EQ(std::system(assets.c_str()), 0);
        gFrameThread = std::this_thread::get_id();
        SetClockForTesting(&FrameClockNow, &FrameClockSleep);
        EXPECT_EQ(session->Start(), 0);
        // Frame skipping on, as in a player's engine: on the frame clock no
        // frame comes late unless a test makes it.
        gFrameTimer.frameSkipping = 1;
        if (gWindows[0]) screen = LayerImageOf(gWindows[0]->screenLayer);
    }
    ~DemoRun() {
        session.reset();
        ResetClock();
    }
    bool Ready() const { return screen && screen->width == 640 && screen->height == 480; }
    // One turn of the main loop (input sampled, one frame run); false once
    // the demo has ended.
    bool Step() {
        if (session->QuitRequested()) return false;
        gFrameClock += lateBy;
        PollKeyboardAndMouse();
        frames += session->RunFrames(1);
        if (dispatching) DispatchWaitingMessages();  // the window thread's turn: it shows the movie's pictures
        // A movie plays on the real clock: frames that take no time would
        // count thousands while it plays and keep its decoder from the
        // processor on a busy machine.
        if (IsMoviePlaying()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    // The moment the screen shows as the frames composed it (0 for none).
    // Only the mark's pixels are read: a picture of the whole screen at every
    // frame made these tests several times slower, under the sanitizers most.
    int Moment() const { return MarkedMoment(screen->pixels, screen->width, 4); }
    // The whole screen, composed anew.
    RgbPicture Picture() { return ComposeScreen(screen); }
    // The reader's press of `virtualKey` (13 Enter, 1 the left button, with
    // the cursor in the middle of the window), held across two frames so the
    // once-a-frame sampling sees it.
    bool Press(int virtualKey) {
        // Keys count only in the focused window, the mouse buttons only with
        // the cursor inside it.
        gWindows[0]->hasFocus = 1;
        int x = 0, y = 0;
        if (!GetPlatformWindowPosition(gWindows[0]->window, &x, &y)) return false;
        SetNullHostCursorPosition(x + 320, y + 240);
        SetNullHostKey(virtualKey, true);
        const bool stepped = Step() && Step();
        SetNullHostKey(virtualKey, false);
        return stepped;
    }
};

// The pixels of the demo's lantern layer, or nothing while it does not exist
// or is hidden.
std::vector<uint8_t> LanternPixels() {
    const LayerImage* lantern = LayerImageOf(FindNodeByPath(gLayerTreeRoot, "W0/lantern", kNodeLeaf));
    if (!lantern || !lantern->visible || !lantern->pixels) return {};
    return std::vector<uint8_t>(lantern->pixels,
                                lantern->pixels + static_cast<size_t>(lantern->width) * lantern->height * 4);
}

// The demo's movie covers the rows above this one (it lies at 160, 60, 320x240).
constexpr int kBelowTheMovie = 300;

// Every moment as the reviewed pictures show it. Between moment 5 and the
// movie the frames come late, as on a machine too busy to keep the pace, so
// that some draw nothing: the window must still show the page cleared before
// the movie, which composes nothing while it plays.
TEST(DemoFrames, TheSixMomentsMatchTheReferencePictures) {
    DemoRun run;
    ASSERT_TRUE(run.Ready());
    const fs::path written = BinaryDir() / "demo-frames";
    fs::create_directories(written);
    size_t taken = 0;  // moments taken, in the order they come
    bool movieStarted = false, movieStopped = false;
    // Every picture the lantern layer shows: its animation has eight frames.
    std::set<std::vector<uint8_t>> lanternPictures;
    // The demo holds still at each moment until the reader goes on; with
    // Enter pressed there at once it lasts a few thousand frames (its movie
    // plays on the real clock, a frame a millisecond), and far more means it
    // is stuck.
    while (run.frames < 60000 && run.Step()) {
        if (std::vector<uint8_t> lantern = LanternPixels(); !lantern.empty())
            lanternPictures.insert(std::move(lantern));
        if (!movieStarted && IsMoviePlaying()) {
            movieStarted = true;
            run.lateBy = 0;
            PresentedFrame presented;
            ASSERT_TRUE(GetPresentedFrame(gWindows[0]->window.load(), &presented));
            ASSERT_EQ(presented.width, 640);
            ASSERT_EQ(presented.height, 480);
            RgbPicture reference;
            ASSERT_TRUE(ReadPngPicture(SourceDir() / "tests/e2e/reference/moment6.png", &reference));
            const RgbPicture windowPicture = PictureOfBgraPixels(presented.pixels.data(), 640, 480);
            const PictureDifference below = ComparePictures(PictureRows(windowPicture, kBelowTheMovie, 480),
                                                            PictureRows(reference, kBelowTheMovie, 480));
            EXPECT_TRUE(below.Close()) << "the previous page is still on screen under the movie: "
                                       << below.farPixelShare * 100 << "% of the pixels differ";
        }
        const int moment = run.Moment();
        if (taken > 0 && moment == kMomentOrder[taken - 1]) {
            // Still at the moment just taken: it holds until the reader goes on.
            ASSERT_TRUE(run.Press(13));
            continue;
        }
        // The movie plays again and again until the reader stops it, which
        // the reader does once its picture is in the window, at the worst
        // moment: the movie has just ended and the engine has not yet heard
        // of it, so its end comes after the stop and closes it.
        ShownMoviePicture shown;
        if (!movieStopped && taken == 5 && IsMoviePlaying() &&
            GetShownMoviePicture(gWindows[0]->window.load(), &shown) && shown.showCount >= 1) {
            movieStopped = true;
            run.dispatching = false;
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
            while (gMovieState.graph && !GetMovieDecoderStats(gMovieState.graph).ended &&
                   std::chrono::steady_clock::now() < giveUp && run.Step()) {
            }
            ASSERT_TRUE(gMovieState.graph && GetMovieDecoderStats(gMovieState.graph).ended)
                << "the movie did not come to its end";
            ASSERT_TRUE(run.Press(13));
            run.dispatching = true;
            continue;
        }
        if (taken == std::size(kMomentOrder) || moment != kMomentOrder[taken]) continue;
        ++taken;
        if (taken == 5) run.lateBy = 100;  // three frame periods and more, less than a quarter second
        const RgbPicture picture = run.Picture();
        const std::string name = "moment" + std::to_string(moment) + ".png";
        ASSERT_TRUE(WritePngPicture(written / name, picture));
        if (moment == kMovieMoment) {
            // Stopped, the movie's picture stays over the frames, also once
            // the window has heard all there is to hear: the four colour
            // bars, red at the left.
            for (int i = 0; i < 10; ++i) ASSERT_TRUE(run.Step());
            ASSERT_EQ(run.Moment(), kMovieMoment);
            ASSERT_TRUE(GetShownMoviePicture(gWindows[0]->window.load(), &shown));
            EXPECT_TRUE(shown.shown);
            EXPECT_EQ(shown.width, 320);
            EXPECT_EQ(shown.height, 240);
            if (shown.width == 320 && shown.height == 240) {
                const uint8_t* px = &shown.pixels[(120 * 320 + 40) * 4];
                EXPECT_NEAR(px[2], 200, 24);
                EXPECT_NEAR(px[1], 40, 24);
                EXPECT_NEAR(px[0], 40, 24);
            }
        }
        RgbPicture reference;
        ASSERT_TRUE(ReadPngPicture(SourceDir() / "tests/e2e/reference" / name, &reference)) << name;
        const PictureDifference difference = ComparePictures(picture, reference);
        EXPECT_TRUE(difference.Close()) << name << " at frame " << run.frames << ": " << difference.farPixelShare * 100
                                        << "% of the pixels differ, mean channel difference "
                                        << difference.meanChannelDifference << "; see " << (written / name).string();
    }
    EXPECT_TRUE(movieStarted) << "the movie never started";
    EXPECT_EQ(lanternPictures.size(), 8u) << "the lantern's animation did not play its eight frames";
    EXPECT_EQ(taken, std::size(kMomentOrder)) << "the demo stopped showing its marks after " << taken
                                               << " moments (frame " << run.frames << ")";
    EXPECT_TRUE(run.session->QuitRequested()) << "the demo did not end itself within " << run.frames << " frames";
}

// The demo holds still at a moment however long the reader takes, and a
// reader who presses Enter or clicks into the window turns the page at once.
TEST(DemoFrames, EnterOrAClickTurnsThePageAtOnce) {
    struct Case {
        const char* what;
        int virtualKey;
    };
    for (const Case& c : {Case{"Enter", 13}, Case{"left click", 1}}) {
        DemoRun run;
        ASSERT_TRUE(run.Ready());
        while (run.frames < 1000 && run.Step() && run.Moment() != 1) {
        }
        ASSERT_EQ(run.Moment(), 1) << "moment 1 never came";
        // Ten seconds of frames later it is still there.
        for (int i = 0; i < 600; ++i) ASSERT_TRUE(run.Step());
        ASSERT_EQ(run.Moment(), 1) << "moment 1 did not hold still";
        const int pressed = run.frames;
        ASSERT_TRUE(run.Press(c.virtualKey));
        while (run.frames < pressed + 60 && run.Step() && run.Moment() == 1) {
        }
        EXPECT_LE(run.frames - pressed, 10) << c.what << ": the page turned only after " << run.frames - pressed
                                            << " frames";
    }
}

// The demo's menus do what they say, at moment 1: the bar's "Slow speed"
// slows the typing and moves the bar's check mark; a right click opens the
// popup, whose "Music" mutes the music and loses its check mark, and whose
// "Next page" turns the page. Each choice shows its id in the title.
TEST(DemoFrames, TheMenusDoWhatTheySay) {
    DemoRun run;
    ASSERT_TRUE(run.Ready());
    while (run.frames < 1000 && run.Step() && run.Moment() != 1) {
    }
    ASSERT_EQ(run.Moment(), 1) << "moment 1 never came";
    const WindowHandle window = gWindows[0]->window.load();
    auto stepFrames = [&](int count) {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(run.Step());
    };

    EXPECT_EQ(gMessageText->characterDelay, 40);
    ASSERT_TRUE(ChooseNullMenuBarItem(window, 22));
    stepFrames(3);
    EXPECT_EQ(gMessageText->characterDelay, 120);
    EXPECT_EQ(GetPlatformWindowTitle(window), "QORVEL Demo - menu 22");
    std::vector<MenuItem> bar, text;
    ASSERT_TRUE(GetPlatformMenuItems(GetPlatformWindowMenu(window), &bar));
    ASSERT_EQ(bar.size(), 2u);
    ASSERT_TRUE(GetPlatformMenuItems(bar[1].submenu, &text));
    ASSERT_EQ(text.size(), 2u);
    EXPECT_FALSE(text[0].checked) << "Normal speed is still checked";
    EXPECT_TRUE(text[1].checked) << "Slow speed is not checked";

    // Each popup is answered with the next id, and its items are kept.
    std::vector<uint32_t> answers = {32, 31};
    std::vector<std::vector<MenuItem>> shown;
    ChooserReset chooserReset;
    SetNullMenuChooser([&](const ShownPopupMenu& popup) -> uint32_t {
        std::vector<MenuItem> items;
        GetPlatformMenuItems(popup.menu, &items);
        shown.push_back(items);
        return shown.size() <= answers.size() ? answers[shown.size() - 1] : 0;
    });
    ASSERT_TRUE(run.Press(2));  // the right button
    stepFrames(3);
    EXPECT_EQ(GetPlatformWindowTitle(window), "QORVEL Demo - menu 32");
    EXPECT_EQ(run.Moment(), 1) << "Music turned the page";
    ASSERT_TRUE(run.Press(2));
    const int pressed = run.frames;
    while (run.frames < pressed + 60 && run.Step() && run.Moment() == 1) {
    }
    EXPECT_NE(run.Moment(), 1) << "Next page did not turn the page";
    EXPECT_EQ(GetPlatformWindowTitle(window), "QORVEL Demo - menu 31");
    ASSERT_EQ(shown.size(), 2u) << "one right click opened more or fewer than one popup";
    for (size_t i = 0; i < shown.size(); ++i) {
        ASSERT_EQ(shown[i].size(), 4u);
        EXPECT_TRUE(shown[i][2].separator);
        EXPECT_EQ(shown[i][1].checked, i == 0) << "Music's check mark in popup " << i;
    }
}

}  // namespace
