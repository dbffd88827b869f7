// The demo game inside this process, on a clock that moves only with the
// frames: the screen layer composed at each of the demo's three marked moments
// must match the reference pictures that the end-to-end test also compares
// the real window with. Every composed moment is written to
// BUILD/demo-frames/ so it can be looked at (and, after a deliberate change of
// the demo or of the drawing, copied over tests/e2e/reference/).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_windows.h"
#include "engine/input_sampling.h"
#include "graphics/layer_compositor.h"
#include "graphics/layer_image.h"
#include "graphics/message_text.h"
#include "platform/clock.h"
#include "platform/host_input.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"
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

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The screen layer's pixels as an RGB picture, after composing all of it.
RgbPicture ComposeScreen(LayerImage* screen) {
    screen->dirtyRect = {0, 0, screen->width - 1, screen->height - 1};
    screen->dirtyFlag = 1;
    EXPECT_EQ(ComposeLayerTree(gWindows[0]->screenLayer, 0, 0), 0);
    RgbPicture picture;
    picture.width = screen->width;
    picture.height = screen->height;
    picture.rgb.resize(static_cast<size_t>(screen->width) * screen->height * 3);
    for (size_t i = 0; i < picture.rgb.size() / 3; ++i) {
        const uint8_t* p = screen->pixels + i * 4;  // B, G, R, A
        picture.rgb[i * 3] = p[2];
        picture.rgb[i * 3 + 1] = p[1];
        picture.rgb[i * 3 + 2] = p[0];
    }
    return picture;
}

// The moment (1..3) whose dot alone is filled white in the demo's mark, or 0.
int MarkedMoment(const RgbPicture& picture) {
    int moment = 0;
    for (int dot = 1; dot <= 3; ++dot) {
        const uint8_t* p = &picture.rgb[(static_cast<size_t>(16) * picture.width + 588 + 18 * (dot - 1)) * 3];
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

    DemoRun() {
        std::string source = ReadFile(SourceDir() / "games/demo/demo.txt");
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
        if (gWindows[0]) screen = LayerImageOf(gWindows[0]->screenLayer);
    }
    ~DemoRun() {
        session.reset();
        ResetClock();
    }
    bool Ready() const { return screen && screen->width == 640 && screen->height == 480; }
    // One turn of the main loop (input sampled, one frame run), then the
    // screen composed; false once the demo has ended.
    bool Step(RgbPicture* picture) {
        if (session->QuitRequested()) return false;
        PollKeyboardAndMouse();
        frames += session->RunFrames(1);
        *picture = ComposeScreen(screen);
        return true;
    }
    // The reader's press of `virtualKey` (13 Enter, 1 the left button, with
    // the cursor in the middle of the window), held across two frames so the
    // once-a-frame sampling sees it.
    bool Press(int virtualKey, RgbPicture* picture) {
        // Keys count only in the focused window, the mouse buttons only with
        // the cursor inside it.
        gWindows[0]->hasFocus = 1;
        int x = 0, y = 0;
        if (!GetPlatformWindowPosition(gWindows[0]->window, &x, &y)) return false;
        SetNullHostCursorPosition(x + 320, y + 240);
        SetNullHostKey(virtualKey, true);
        const bool stepped = Step(picture) && Step(picture);
        SetNullHostKey(virtualKey, false);
        return stepped;
    }
};

TEST(DemoFrames, TheThreeMomentsMatchTheReferencePictures) {
    DemoRun run;
    ASSERT_TRUE(run.Ready());
    const fs::path written = BinaryDir() / "demo-frames";
    fs::create_directories(written);
    int taken = 0;
    RgbPicture picture;
    // The demo holds still at each moment until the reader goes on; with
    // Enter pressed there at once it lasts about 1200 frames, and far more
    // means it is stuck.
    while (run.frames < 4000 && run.Step(&picture)) {
        const int moment = MarkedMoment(picture);
        if (moment == taken && moment != 0) {
            // Still at the moment just taken: it holds until the reader goes on.
            ASSERT_TRUE(run.Press(13, &picture));
            continue;
        }
        if (moment != taken + 1) continue;
        taken = moment;
        const std::string name = "moment" + std::to_string(moment) + ".png";
        ASSERT_TRUE(WritePngPicture(written / name, picture));
        RgbPicture reference;
        ASSERT_TRUE(ReadPngPicture(SourceDir() / "tests/e2e/reference" / name, &reference)) << name;
        const PictureDifference difference = ComparePictures(picture, reference);
        EXPECT_TRUE(difference.Close()) << name << " at frame " << run.frames << ": " << difference.farPixelShare * 100
                                        << "% of the pixels differ, mean channel difference "
                                        << difference.meanChannelDifference << "; see " << (written / name).string();
    }
    EXPECT_EQ(taken, 3) << "the demo stopped showing its marks after moment " << taken << " (frame " << run.frames
                        << ")";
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
        RgbPicture picture;
        while (run.frames < 1000 && run.Step(&picture) && MarkedMoment(picture) != 1) {
        }
        ASSERT_EQ(MarkedMoment(picture), 1) << "moment 1 never came";
        // Ten seconds of frames later it is still there.
        for (int i = 0; i < 600; ++i) ASSERT_TRUE(run.Step(&picture));
        ASSERT_EQ(MarkedMoment(picture), 1) << "moment 1 did not hold still";
        const int pressed = run.frames;
        ASSERT_TRUE(run.Press(c.virtualKey, &picture));
        while (run.frames < pressed + 60 && run.Step(&picture) && MarkedMoment(picture) == 1) {
        }
        EXPECT_LE(run.frames - pressed, 10) << c.what << ": the page turned only after " << run.frames - pressed
                                            << " frames";
    }
}

}  // namespace
