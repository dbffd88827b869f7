// Scripts that play, stop, close and ask about movies, run in-process on the
// null window backend: the state of slots 56 to 58 for both back ends, the
// frames held back while a movie plays, the movie's pictures in window 0, the
// end of the movie, and bad files and rectangles.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/engine_windows.h"
#include "media/embedded_player.h"
#include "media/movie_state.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/main_window.h"
#include "tools/lib/movie_writer.h"

namespace {

// Every output variable starts at -1, so a query that never ran stays visible. $1001 starts at 0
// and acts as the close request for kPlayAndWatch.
const std::string kMovieConfig = "config width=320 height=240 shown=1 title=\"m\" sound=0\n"
                            "int $1000 = -1\nint $1001 = 0\nint $1002 = -1\nint $1003 = -1\nint $1004 = -1\n"
                            "int $1005 = -1\nint $1006 = -1\nint $1007 = -1\nint $1008 = -1\n";

// Starts the movie, then reports "playing" every frame; the test sets $1001 to
// 1 to have the script close the movie.
const std::string kPlayAndWatch = R"(:SYSTEM_START
PlayMovie file="Movies/Bars.AVI" x=16 y=8 width=160 height=120 volume=128 play=1
:LOOP
GetMovieInfo playing=1 out=$1000
if $1001 == 1
  CloseMovie
  $1001 = 2
end
Wait frames=1
JumpToLabel label="LOOP"
)";

// Keeps the script alive, one frame at a time, once its commands are done.
const std::string kIdle = ":IDLE\nWait frames=1\nJumpToLabel label=\"IDLE\"\n";

// Creates the folders and writes a generated movie of `frames` frames under the game folder. A
// writer failure fails the test with the writer's own message. kPlayAndWatch names it
// "Movies/Bars.AVI" while this writes "movies/bars.avi", so those tests rely on the name being
// matched without regard to case.
void WriteBars(EngineSession& session, const std::string& relative, int frames = 10) {
    MovieWriterOptions options;
    options.frameCount = frames;
    std::filesystem::create_directories((session.Game().dir / relative).parent_path());
    std::string error;
    ASSERT_TRUE(WriteMovieFile((session.Game().dir / relative).string(), options, &error)) << error;
}

// Presentation count of window 0. Comparing it before and after shows whether composed frames were
// held back.
uint32_t Presented() {
    PresentedFrame f;
    EXPECT_TRUE(GetPresentedFrame(MainWindow(), &f));
    return f.presentCount;
}

// Runs frames, dispatching window messages as the main loop does, until the
// condition holds. The bound only stops a broken run from hanging.
template <class F>
bool RunUntil(EngineSession& session, F condition, int maxFrames = 3000) {
    // If a frame fails to run or the game asks to quit, this returns whatever the condition says
    // at that moment. It returns false only after maxFrames frames. The condition is checked after
    // dispatching, so effects delivered as window messages count in the same frame.
    for (int i = 0; i < maxFrames; ++i) {
        if (session.RunFrames(1) != 1 || session.QuitRequested()) return condition();
        DispatchWaitingMessages();
        if (condition()) return true;
    }
    return false;
}

void ExpectRedBarAt(const ShownMoviePicture& p, int x, int y) {
    // Pixels are 4 bytes each in rows of p.width. Byte 2 is expected near 200 and bytes 1 and 0
    // near 40, each within 24.
    const uint8_t* px = &p.pixels[(static_cast<size_t>(y) * p.width + x) * 4];
    EXPECT_NEAR(px[2], 200, 24);
    EXPECT_NEAR(px[1], 40, 24);
    EXPECT_NEAR(px[0], 40, 24);
}

TEST(MovieCommands, FilterGraphMoviePlaysInWindowZeroAndClosesAtItsEnd) {
    ReportCapture reports;
    EngineSession session(kMovieConfig + kPlayAndWatch);
    WriteBars(session, "movies/bars.avi");
    ASSERT_EQ(session.Start(), 0);
    // Taken after Start but before the frame that starts the movie.
    const uint32_t presentedBefore = Presented();
    session.RunFrames(1);
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_TRUE(IsMoviePlaying());

    ASSERT_TRUE(RunUntil(session, [] { return ShownPicture().showCount >= 1; }));
    const ShownMoviePicture p = ShownPicture();
    // The expected spot comes from the same mapping the player uses, applied to the script's
    // rectangle and the current screen.
    const MovieRect placed = PlaceGraphMovie({16, 8, 160, 120}, CurrentMovieScreen());
    EXPECT_EQ(p.destX, placed.x);
    EXPECT_EQ(p.destY, placed.y);
    ASSERT_EQ(p.width, placed.width);
    ASSERT_EQ(p.height, placed.height);
    // An eighth of the width in, at half the height, is where the test expects the generated
    // picture's red bar.
    ExpectRedBarAt(p, placed.width / 8, placed.height / 2);
    // The layers are neither composed nor presented while the movie plays.
    EXPECT_EQ(Presented(), presentedBefore);

    ASSERT_TRUE(RunUntil(session, [] { return !IsMoviePlaying(); }));
    EXPECT_EQ(gMovieState.graph, nullptr);  // closed at the end
    EXPECT_EQ(RunningMovieDecoderThreads(), 0);
    // Gives the script up to two frames to run its query again and write 0; the next line checks
    // the result.
    RunUntil(session, [] { return GetElementInt(1000, 0) == 0; }, 2);
    EXPECT_EQ(GetElementInt(1000, 0), 0);
    EXPECT_FALSE(ShownPicture().shown);
    // Presenting resumes once the movie is closed.
    EXPECT_GT(Presented(), presentedBefore);
    EXPECT_TRUE(reports.None()) << reports.Text();
}

TEST(MovieCommands, DeviceMovieKeepsItsWindowAfterTheEndUntilClosed) {
    ReportCapture reports;
    EngineSession session(kMovieConfig + kPlayAndWatch);
    WriteBars(session, "movies/bars.avi");
    ASSERT_EQ(session.Start(), 0);
    // Set after Start but before the first frame, so PlayMovie runs on the device back end.
    gMovieState.backEnd = kMovieBackEndDevice;
    session.RunFrames(1);
    // The device back end keeps its own movie window open.
    EXPECT_EQ(gMovieState.movieWindow.load(), 1);
    ASSERT_TRUE(RunUntil(session, [] { return GetElementInt(1000, 0) == 0; }));
    // Ended: "playing" is clear, but the window stays and holds the frames back.
    EXPECT_TRUE(IsMoviePlaying());
    EXPECT_TRUE(ShownPicture().shown);
    const uint32_t presented = Presented();
    session.RunFrames(3);
    EXPECT_EQ(Presented(), presented);

    // Asks the script's loop to run CloseMovie; the loop answers by setting $1001 to 2.
    SetElementInt(1001, 0, 1);
    ASSERT_TRUE(RunUntil(session, [] { return GetElementInt(1001, 0) == 2; }));
    EXPECT_FALSE(IsMoviePlaying());
    EXPECT_EQ(gMovieState.movieWindow.load(), 0);
    // The condition is never true, so this runs exactly two frames while dispatching messages.
    RunUntil(session, [] { return false; }, 2);
    EXPECT_FALSE(ShownPicture().shown);
    EXPECT_GT(Presented(), presented);
    EXPECT_EQ(RunningMovieDecoderThreads(), 0);
    EXPECT_TRUE(reports.None()) << reports.Text();
}

TEST(MovieCommands, RectangleOperatorsDefaultsVolumeAndClose) {
    ReportCapture reports;
    EngineSession session(kMovieConfig + R"(:SYSTEM_START
PlayMovie file="movies/bars.avi"
GetMovieInfo width=1 out=$1002
GetMovieInfo height=1 out=$1003
PlayMovie x+=10
PlayMovie x+=10 volume=64
GetMovieInfo x=1 out=$1004
GetMovieInfo volume=1 out=$1005
GetMovieInfo playing=1 x=1 out=$1006
CloseMovie
GetMovieInfo volume=1 out=$1007
PlayMovie file="movies/bars.avi" x+=5 width=7
GetMovieInfo x=1 out=$1008
GetMovieInfo width=1 out=$1000
)" + kIdle);
    WriteBars(session, "movies/bars.avi");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    EXPECT_EQ(GetElementInt(1002, 0), 320);  // no rectangle: the whole game
    EXPECT_EQ(GetElementInt(1003, 0), 240);
    EXPECT_EQ(GetElementInt(1004, 0), 20);   // add 10, twice
    EXPECT_EQ(GetElementInt(1005, 0), 64);
    EXPECT_EQ(GetElementInt(1006, 0), 0);    // the first present argument wins: playing
    EXPECT_EQ(GetElementInt(1007, 0), 256);  // the close resets the volume
    EXPECT_EQ(GetElementInt(1008, 0), 25);   // ...but not the rectangle
    // width=7 replaced the rectangle's width, and the query wrote it to $1000.
    EXPECT_EQ(GetElementInt(1000, 0), 7);
    EXPECT_FALSE(IsMoviePlaying());
    EXPECT_EQ(RunningMovieDecoderThreads(), 0);
    EXPECT_TRUE(reports.None()) << reports.Text();
}

// backEnd goes into gMovieState.backEnd; the "_device" cases use 0.
struct BadCase {
    const char* label;
    uint8_t backEnd;
    const char* script;
    int error;       // 0: none reported
    bool fatal;      // the run ends
    int threads;     // decoder threads left running after the first frame
};

class MovieBadInput : public testing::TestWithParam<BadCase> {};

TEST_P(MovieBadInput, NumberedErrorOrThePartsResultAndNothingLeftRunning) {
    const BadCase& c = GetParam();
    ReportCapture reports;
    // The query after each case's lines leaves the playing flag in $1000, so a non-fatal case must
    // read 1 exactly when one decoder thread is left.
    EngineSession session(kMovieConfig + ":SYSTEM_START\n" + c.script + "GetMovieInfo playing=1 out=$1000\n" + kIdle);
    // Made 100 frames long so these movies are still playing after the two frames run.
    WriteBars(session, "a.avi", 100);
    WriteBars(session, "b.avi", 100);
    // 4000 copies of a single byte, which is not a movie file.
    session.Game().Write("garbage.avi", std::vector<uint8_t>(4000, 0x47));
    std::string error;
    // A file holding only a header that claims 30000 × 30000 frames.
    ASSERT_TRUE(WriteMovieHeaderOnly((session.Game().dir / "huge.nut").string(), 30000, 30000, &error)) << error;
    ASSERT_EQ(session.Start(), 0);
    // Chosen after Start but before the frame that runs the case's lines.
    gMovieState.backEnd = c.backEnd;
    session.RunFrames(2);
    EXPECT_EQ(session.QuitRequested(), c.fatal);
    if (c.error)
        EXPECT_TRUE(reports.Has(c.error)) << reports.Text();
    else
        EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(RunningMovieDecoderThreads(), c.threads);
    // After a fatal error the query never runs, so $1000 is not checked.
    if (!c.fatal) {
        EXPECT_EQ(GetElementInt(1000, 0), c.threads);
    }
    // Quitting while a movie plays stops its thread too.
    session.Shutdown();
    EXPECT_EQ(RunningMovieDecoderThreads(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MovieBadInput,
    testing::Values(
        BadCase{"missing", 1, "PlayMovie file=\"nothere.avi\" play=1\n", 104060, true, 0},
        BadCase{"missing_device", 0, "PlayMovie file=\"nothere.avi\" play=1\n", 104060, true, 0},
        BadCase{"garbage", 1, "PlayMovie file=\"garbage.avi\" play=1\n", 101520, false, 0},
        BadCase{"garbage_device", 0, "PlayMovie file=\"garbage.avi\" play=1\n", 0, false, 0},
        BadCase{"huge", 1, "PlayMovie file=\"huge.nut\" play=1\n", 101520, false, 0},
        BadCase{"no_path", 1, "PlayMovie play=1\n", 101510, false, 0},
        BadCase{"no_path_device", 0, "PlayMovie play=1\n", 0, false, 0},
        BadCase{"second_start_closes_first", 1, "PlayMovie file=\"a.avi\" play=1\nPlayMovie file=\"b.avi\" play=1\n",
                0, false, 1},
        BadCase{"start_and_close", 1, "PlayMovie file=\"a.avi\" play=1\nCloseMovie\n", 0, false, 0},
        BadCase{"start_and_close_device", 0, "PlayMovie file=\"a.avi\" play=1\nCloseMovie\n", 0, false, 0},
        BadCase{"start_then_stop", 1, "PlayMovie file=\"a.avi\" play=1\nPlayMovie play=0\n", 0, false, 0},
        BadCase{"size_zero", 1, "PlayMovie file=\"a.avi\" width=0 height=0 play=1\n", 0, false, 1},
        BadCase{"far_outside", 1, "PlayMovie file=\"a.avi\" x=100000 y=-100000 play=1\n", 0, false, 1},
        BadCase{"negative_size", 1, "PlayMovie file=\"a.avi\" width=-5 play=1\n", 101520, false, 0},
        BadCase{"playing_quits", 0, "PlayMovie file=\"a.avi\" play=1\n", 0, false, 1}),
    [](const testing::TestParamInfo<BadCase>& info) { return std::string(info.param.label); });

// A size of zero plays until the end of the movie, but no picture is ever shown.
TEST(MovieCommands, SizeZeroMoviePlaysToItsEndWithoutAPicture) {
    EngineSession session(kMovieConfig + ":SYSTEM_START\nPlayMovie file=\"a.avi\" width=0 play=1\n" + kIdle);
    WriteBars(session, "a.avi");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    ASSERT_TRUE(IsMoviePlaying());
    ASSERT_TRUE(RunUntil(session, [] { return !IsMoviePlaying(); }));
    EXPECT_EQ(ShownPicture().showCount, 0u);
}

}  // namespace
