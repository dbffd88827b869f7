// A playing movie follows window 0 when it is resized by the user, maximised
// and restored, or switched to full screen and back: its pictures land where
// the rectangle maps with the mapping of its start, for both back ends and for
// fitting and covering scale modes. Run in-process on the null window backend,
// which keeps the last movie picture shown and where.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/screen_geometry.h"
#include "engine/display_modes.h"
#include "engine/engine_windows.h"
#include "media/embedded_player.h"
#include "media/movie_state.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/main_window.h"
#include "tools/lib/movie_writer.h"

namespace {

// A 320 x 240 resizable game that starts a movie at (16, 8, 160, 120) and idles.
const std::string kResizeGame = "config width=320 height=240 shown=1 kind=1 frame=1 title=\"m\" sound=0\n"
                          ":SYSTEM_START\n"
                          "PlayMovie file=\"movies/long.avi\" x=16 y=8 width=160 height=120 play=1\n"
                          "OpenFlashMovie file=\"movies/long.avi\" x=16 y=8 width=160 height=120 play=1\n"
                          ":IDLE\nWait frames=1\nJumpToLabel label=\"IDLE\"\n";

// The settings file: field 0 the movie back end, field 7 the scale mode (0 fit, 1 cover).
std::vector<uint8_t> Settings(uint32_t backEnd, uint32_t scaleField) {
    std::vector<uint8_t> file(128, 0);
    file[0] = static_cast<uint8_t>(backEnd);
    file[4 * 4] = 1;
    file[7 * 4] = static_cast<uint8_t>(scaleField);
    return file;
}

// Runs frames and dispatches the window messages, as the main loop does,
// until a picture shows at `r`. The movie lasts a minute; the bound only stops
// a broken run from hanging.
bool PictureShowsAt(EngineSession& session, const MovieRect& r) {
    for (int i = 0; i < 3000; ++i) {
        const ShownMoviePicture p = ShownPicture();
        if (p.shown && MovieRect{p.destX, p.destY, p.width, p.height} == r) return true;
        if (session.RunFrames(1) != 1 || session.QuitRequested()) return false;
        DispatchWaitingMessages();
    }
    return false;
}

std::string Describe(const ShownMoviePicture& p) {
    return std::to_string(p.destX) + "," + std::to_string(p.destY) + " " + std::to_string(p.width) + "x" +
           std::to_string(p.height);
}

struct ResizeCase {
    const char* label;
    uint8_t backEnd;
    uint32_t scaleField;
    MovieRect fullScreen;  // on the 1920 x 1080 desktop
};

class MovieFollowsWindow : public testing::TestWithParam<ResizeCase> {};

TEST_P(MovieFollowsWindow, ResizeMaximiseAndFullScreen) {
    const ResizeCase& c = GetParam();
    ReportCapture reports;
    EngineSession session(kResizeGame);
    session.Game().Write("qvcfg.dat", Settings(c.backEnd, c.scaleField));
    MovieWriterOptions options;
    options.frameCount = 600;
    std::filesystem::create_directories(session.Game().dir / "movies");
    std::string error;
    ASSERT_TRUE(WriteMovieFile((session.Game().dir / "movies/long.avi").string(), options, &error)) << error;
    ASSERT_EQ(session.Start(), 0);
    ASSERT_EQ(gMovieState.backEnd, c.backEnd);
    session.RunFrames(1);
    ASSERT_EQ(gMovieState.playing.load(), 1);

    const MovieRect windowed{16, 8, 160, 120};
    EXPECT_TRUE(PictureShowsAt(session, windowed)) << Describe(ShownPicture());
    EXPECT_EQ(gEmbeddedPlayer.windowRect, windowed);

    // The user drags the window to twice the size.
    InjectHostEvent({HostEvent::kResized, MainWindow(), 640, 480});
    DispatchWaitingMessages();
    ASSERT_EQ(gScreenGeometry.outputWidth, 640);
    const MovieRect doubled{32, 16, 320, 240};
    EXPECT_TRUE(PictureShowsAt(session, doubled)) << Describe(ShownPicture());
    EXPECT_EQ(gEmbeddedPlayer.windowRect, doubled);

    ASSERT_EQ(SetFullScreen(1), 1);
    DispatchWaitingMessages();
    EXPECT_TRUE(PictureShowsAt(session, c.fullScreen)) << Describe(ShownPicture());

    ASSERT_EQ(SetFullScreen(0), 1);
    DispatchWaitingMessages();
    EXPECT_TRUE(PictureShowsAt(session, windowed)) << Describe(ShownPicture());
    EXPECT_EQ(gEmbeddedPlayer.windowRect, windowed);

    // Maximised on a 1920 x 1000 work area: always fitted, 1333 x 1000 centred.
    InjectHostEvent({HostEvent::kMaximized, MainWindow()});
    InjectHostEvent({HostEvent::kResized, MainWindow(), 1920, 1000});
    DispatchWaitingMessages();
    ASSERT_EQ(int(gScreenGeometry.mode.Maximised()), 1);
    ASSERT_EQ(gScreenGeometry.outputWidth, 1333);
    const MovieRect maximised{293 + 66, 33, 666, 500};
    EXPECT_TRUE(PictureShowsAt(session, maximised)) << Describe(ShownPicture());
    EXPECT_EQ(gEmbeddedPlayer.windowRect, (MovieRect{293 + 66, 33, 666, 500}));

    InjectHostEvent({HostEvent::kRestored, MainWindow()});
    DispatchWaitingMessages();
    DispatchWaitingMessages();
    ASSERT_EQ(int(gScreenGeometry.mode.Maximised()), 0);
    EXPECT_TRUE(PictureShowsAt(session, windowed)) << Describe(ShownPicture());
    EXPECT_EQ(gMovieState.playing.load(), 1) << "the movie played throughout";
    EXPECT_TRUE(reports.None()) << reports.Text();
}

// Full screen on the 1920 x 1080 desktop (its own mode): fitting gives a
// 1440 x 1080 picture at (240, 0), scale 4.5; covering gives 1920 x 1440 at
// (0, -180), scale 6, except that the device player fits instead of covering.
INSTANTIATE_TEST_SUITE_P(
    BackEnds, MovieFollowsWindow,
    testing::Values(ResizeCase{"graph_fit", kMovieBackEndGraph, 0, {312, 36, 720, 540}},
                    ResizeCase{"graph_cover", kMovieBackEndGraph, 1, {96, -132, 960, 720}},
                    ResizeCase{"device_fit", kMovieBackEndDevice, 0, {312, 36, 720, 540}},
                    ResizeCase{"device_cover_fits", kMovieBackEndDevice, 1, {312, 36, 720, 540}}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.label); });

TEST(MovieFollowsWindow, StoppedMovieStaysWhereItWas) {
    // The script stops the movie once the test sets $1001.
    EngineSession session("config width=320 height=240 shown=1 kind=1 frame=1 title=\"m\" sound=0\n"
                          "int $1001 = 0\n:SYSTEM_START\n"
                          "PlayMovie file=\"movies/long.avi\" x=16 y=8 width=160 height=120 play=1\n"
                          ":IDLE\nif $1001 == 1\n  PlayMovie play=0\n  $1001 = 2\nend\n"
                          "Wait frames=1\nJumpToLabel label=\"IDLE\"\n");
    MovieWriterOptions options;
    options.frameCount = 600;
    std::filesystem::create_directories(session.Game().dir / "movies");
    std::string error;
    ASSERT_TRUE(WriteMovieFile((session.Game().dir / "movies/long.avi").string(), options, &error)) << error;
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    ASSERT_TRUE(PictureShowsAt(session, {16, 8, 160, 120}));
    SetElementInt(1001, 0, 1);
    session.RunFrames(1);
    ASSERT_EQ(GetElementInt(1001, 0), 2);
    ASSERT_EQ(gMovieState.playing.load(), 0);
    DispatchWaitingMessages();  // a picture handed over before the stop is shown now
    const uint32_t shown = ShownPicture().showCount;
    InjectHostEvent({HostEvent::kResized, MainWindow(), 640, 480});
    DispatchWaitingMessages();
    session.RunFrames(3);
    DispatchWaitingMessages();
    const ShownMoviePicture p = ShownPicture();
    EXPECT_EQ(p.showCount, shown);
    EXPECT_EQ(p.destX, 16);
    EXPECT_EQ(p.width, 160);
}

}  // namespace
