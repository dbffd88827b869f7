// Where the two movie back ends and the embedded player put their pictures,
// and how loud a movie plays, as tables.
#include <gtest/gtest.h>

#include "media/movie_geometry.h"

namespace {

// 800 x 600 game shown at 1600 x 1200 from (0, 0) in a 1600 x 1200 client area.
MovieScreen Doubled() { return {800, 600, 1600, 1200, 0, 0, 1600, 1200, 1}; }
// 800 x 600 game in a 1920 x 1080 display: fitted to 1440 x 1080 at (240, 0),
// or covering it at 1920 x 1440 from (0, -180) with scale mode 2.
MovieScreen WideFit() { return {800, 600, 1440, 1080, 240, 0, 1920, 1080, 1}; }
MovieScreen WideCover() { return {800, 600, 1920, 1440, 0, -180, 1920, 1080, 2}; }
MovieScreen NoGame() { return {0, 0, 640, 480, 5, 7, 640, 480, 2}; }

struct PlaceCase {
    const char* label;
    MovieScreen screen;
    MovieRect game;
    MovieRect graph, device, embedded;
};

TEST(MovieGeometry, BothBackEndsAndTheEmbeddedPlayerPlaceTheRectangle) {
    const PlaceCase cases[] = {
        {"whole game doubled", Doubled(), {0, 0, 800, 600}, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}},
        {"part doubled", Doubled(), {10, 20, 101, 51}, {20, 40, 202, 102}, {20, 40, 202, 102}, {20, 40, 202, 102}},
        // Fractions: the graph truncates doubles, the embedded player divides integers.
        {"fit with offsets", WideFit(), {1, 1, 3, 3}, {241, 1, 5, 5}, {241, 1, 5, 5}, {241, 1, 5, 5}},
        {"negative position", WideFit(), {-3, -3, 3, 3}, {234, -5, 5, 5}, {234, -5, 5, 5}, {235, -5, 5, 5}},
        // Scale mode 2: the device player fits a 4:3 game to the display's height
        // and centres it; the graph follows the covering output.
        {"cover, whole game", WideCover(), {0, 0, 800, 600}, {0, -180, 1920, 1440}, {240, 0, 1440, 1080},
         {0, -180, 1920, 1440}},
        {"cover, part", WideCover(), {100, 60, 400, 300}, {240, -36, 960, 720}, {420, 108, 720, 540},
         {240, -36, 960, 720}},
        {"size 0 rectangle", Doubled(), {5, 5, 0, 0}, {10, 10, 0, 0}, {10, 10, 0, 0}, {10, 10, 0, 0}},
        // A game size of 0 leaves every value unscaled instead of dividing by 0;
        // the device player's fit then takes the display width for both sides.
        {"no game size", NoGame(), {3, 4, 50, 60}, {8, 11, 50, 60}, {3, -76, 50, 60}, {8, 11, 50, 60}},
        {"far outside", Doubled(), {2000000000, 0, 10, 10}, {2147483647, 0, 20, 20}, {2147483647, 0, 20, 20},
         {2147483647, 0, 20, 20}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PlaceGraphMovie(c.game, c.screen), c.graph);
        EXPECT_EQ(PlaceDeviceMovie(c.game, c.screen), c.device);
        if (c.game.x < 1000000) {
            EXPECT_EQ(PlaceEmbeddedPlayer(c.game, c.screen), c.embedded);
        }
    }
}

TEST(MovieGeometry, ScaleModeTwoFitsATallGameToTheDisplayWidth) {
    // 600 x 800 game in a 1000 x 2000 display: fitted 1000 x 1333, centred vertically.
    const MovieScreen tall{600, 800, 1500, 2000, -250, 0, 1000, 2000, 2};
    EXPECT_EQ(PlaceDeviceMovie({0, 0, 600, 800}, tall), (MovieRect{0, 333, 1000, 1333}));
}

TEST(MovieGeometry, VolumeMappings) {
    struct VolumeCase {
        int32_t volume, graph, level, levelDb;
    };
    const VolumeCase cases[] = {
        {256, 0, 1000, 0},        {128, -1204, 500, -602},  {64, -2408, 250, -1204}, {1, -9632, 3, -5045},
        {0, -10000, 0, -10000},   {-5, -10000, -19, -10000}, {300, 0, 1171, 0},
    };
    for (const VolumeCase& c : cases) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(GraphMovieVolume(c.volume), c.graph);
        EXPECT_EQ(DeviceMovieLevel(c.volume), c.level);
        EXPECT_EQ(DeviceLevelToHundredthsDb(DeviceMovieLevel(c.volume)), c.levelDb);
    }
}

}  // namespace
