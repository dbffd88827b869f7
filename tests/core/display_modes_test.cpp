// The arithmetic of full screen, window sizing and the monitors.
#include <gtest/gtest.h>

#include "engine/display_modes.h"
#include "engine/window_sizing.h"

namespace {

// Each row gives the game size (gw, gh), the area to fill (dw, dh), the scale mode, whether
// fitting is forced, the screen size (sw, sh), and the fit mode and size expected back.
TEST(DisplayModes, OutputFitTable) {
    struct Case {
        const char* name;
        int32_t gw, gh, dw, dh;
        uint8_t scaleMode;
        bool fitForced;
        int32_t sw, sh;
        OutputFit expected;
    };
    // On 1920 x 1080, fit keeps the full height and gives 1080 * 800 / 600 = 1440 wide. Cover
    // keeps the full width and gives 1920 * 600 / 800 = 1440 high, larger than the area. A 1280 x
    // 400 game on 1024 x 768 gives 1024 * 400 / 1280 = 320 high. With no scaling, a 2560 x 1440
    // game is expected at 960 x 540. A forced fit ignores stretch: 1000 x 600 is wider than 4:3,
    // so the height stays 600 and the width becomes 800. A zero game side gives 0 on that side
    // without failing.
    const Case cases[] = {
        {"4:3 fit on 16:9 pillarboxes", 800, 600, 1920, 1080, kScaleFit, false, 1920, 1080, {kFitFullHeight, 1440, 1080}},
        {"cover is never halved", 800, 600, 1920, 1080, kScaleCover, false, 1920, 1080, {kFitFullWidth, 1920, 1440}},
        {"wide game letterboxes", 1280, 400, 1024, 768, kScaleFit, false, 1024, 768, {kFitFullWidth, 1024, 320}},
        {"stretch", 800, 600, 1920, 1080, kScaleStretch, false, 1920, 1080, {kFitStretched, 1920, 1080}},
        {"none larger than the screen is halved", 2560, 1440, 1920, 1080, kScaleNone, false, 1920, 1080,
         {kFitCentred, 960, 540}},
        {"none that fits stays", 640, 480, 1920, 1080, kScaleNone, false, 1920, 1080, {kFitCentred, 640, 480}},
        {"maximised window always fits", 800, 600, 1000, 600, kScaleStretch, true, 1920, 1080, {kFitFullHeight, 800, 600}},
        {"zero game width counts as one", 0, 600, 1920, 1080, kScaleFit, false, 1920, 1080, {kFitFullHeight, 0, 1080}},
        {"zero game height", 800, 0, 1920, 1080, kScaleFit, false, 1920, 1080, {kFitFullWidth, 1920, 0}},
    };
    for (const Case& c : cases) {
        const OutputFit fit = ComputeOutputFit(c.gw, c.gh, c.dw, c.dh, c.scaleMode, c.fitForced, c.sw, c.sh);
        EXPECT_EQ(fit.fitMode, c.expected.fitMode) << c.name;
        EXPECT_EQ(fit.width, c.expected.width) << c.name;
        EXPECT_EQ(fit.height, c.expected.height) << c.name;
    }
}

TEST(DisplayModes, ChoosesTheSmallestModeOfTheScreensAspect) {
    const std::vector<DisplayMode> all = {{1280, 960, 32, 60}, {1024, 768, 32, 60}, {800, 600, 32, 60},
                                          {800, 600, 16, 60},  {1280, 720, 32, 60}, {640, 480, 32, 60}};
    DisplayMode chosen;
    // The desktop is 1280 x 960 (4:3) and the game is 800 x 600 at depth 32. 640 x 480 is too
    // small, 800 x 600 at 16 bits has the wrong depth and 1280 x 720 the wrong aspect, which
    // leaves 800 x 600 at 32.
    ASSERT_TRUE(ChooseFullScreenMode(all, 1280, 960, 800, 600, 32, &chosen));
    EXPECT_EQ(chosen.width, 800);

    // Without 800 x 600 at the desktop's depth the next larger mode of the aspect.
    const std::vector<DisplayMode> no800 = {{1280, 960, 32, 60}, {1024, 768, 32, 60}, {800, 600, 16, 60},
                                            {960, 600, 32, 60}};
    // 960 x 600 is 16:10, not 4:3, so the next 4:3 mode at depth 32 is taken: 1024 x 768.
    ASSERT_TRUE(ChooseFullScreenMode(no800, 1280, 960, 800, 600, 32, &chosen));
    EXPECT_EQ(chosen.width, 1024);
    EXPECT_EQ(chosen.height, 768);

    // Another aspect is never chosen; nothing large enough: no choice.
    EXPECT_FALSE(ChooseFullScreenMode({{1280, 720, 32, 60}, {1920, 1080, 32, 60}}, 1280, 960, 800, 600, 32, &chosen));
    EXPECT_FALSE(ChooseFullScreenMode({{640, 480, 32, 60}}, 1280, 960, 800, 600, 32, &chosen));
    // A zero screen height gives no aspect to match, so no mode is chosen.
    EXPECT_FALSE(ChooseFullScreenMode(all, 1280, 0, 800, 600, 32, &chosen)) << "a screen without height";
}

TEST(DisplayModes, MonitorUnderAPoint) {
    // Entries are x, y, width and height; the third monitor lies left of the first, at negative x.
    MonitorRect table[kMonitorTableSize] = {{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}, {-800, 0, 800, 600}};
    EXPECT_EQ(FindMonitorAt(table, 3, 100, 100), 0);
    EXPECT_EQ(FindMonitorAt(table, 3, 2000, 500), 1);
    EXPECT_EQ(FindMonitorAt(table, 3, -10, 10), 2);
    // 5000 lies past monitor 1's right edge (1920 + 1280 = 3200), and -900 lies 100 left of
    // monitor 2, so each point takes its nearest monitor.
    EXPECT_EQ(FindMonitorAt(table, 3, 5000, 100), 1) << "off every monitor: the nearest";
    EXPECT_EQ(FindMonitorAt(table, 3, -900, 300), 2);
    // A monitor that disappeared left an empty entry: the first one with a size stands in.
    MonitorRect gone[kMonitorTableSize] = {{0, 0, 0, 0}, {1920, 0, 1280, 1024}};
    // The count is 1 and entry 0 has no size, yet index 1 is expected, so the search for a sized
    // entry goes past the counted entries.
    EXPECT_EQ(FindMonitorAt(gone, 1, 10, 10), 1);
    MonitorRect none[kMonitorTableSize] = {};
    // An all-empty table yields index 0.
    EXPECT_EQ(FindMonitorAt(none, 0, 10, 10), 0);
}

TEST(WindowSizing, TrackingSizesKeepTheAspect) {
    // The minimum is a quarter of the game, 320 x 160. The maximum width is capped at the screen's
    // 1920, and the height follows the 2:1 aspect to give 960.
    TrackingSizes t = ComputeTrackingSizes(1280, 640, 1920, 1080);
    ASSERT_TRUE(t.valid);
    EXPECT_EQ(t.minWidth, 320);
    EXPECT_EQ(t.minHeight, 160);
    EXPECT_EQ(t.maxWidth, 1920);
    EXPECT_EQ(t.maxHeight, 960);
    // A portrait game may grow to the screen's full height.
    t = ComputeTrackingSizes(600, 800, 1920, 1080);
    // The height is capped at 1080 and the width follows: 1080 * 600 / 800 = 810.
    EXPECT_EQ(t.maxWidth, 810);
    EXPECT_EQ(t.maxHeight, 1080);
    // A zero game size or a zero screen size gives no valid sizes.
    EXPECT_FALSE(ComputeTrackingSizes(0, 600, 1920, 1080).valid);
    EXPECT_FALSE(ComputeTrackingSizes(800, 600, 0, 0).valid);
}

TEST(WindowSizing, ClientAfterAResizeKeepsTheAspect) {
    struct Case {
        const char* name;
        int32_t cw, ch;
        ClientSize expected;
    };
    // An 800 x 600 game on a 1920 x 1080 screen.
    const Case cases[] = {
        {"wider than the aspect: width follows height", 1000, 600, {800, 600}},
        {"taller: height follows width", 400, 600, {400, 300}},
        {"exact", 1024, 768, {1024, 768}},
        {"rounds to nearest", 401, 600, {401, 301}},
        {"limited to the screen", 3000, 3000, {1440, 1080}},
        {"no height", 500, 0, {500, 375}},
    };
    for (const Case& c : cases) {
        // With an 800 x 600 game, 1000 x 600 is too wide, so the width becomes 600 * 4 / 3 = 800.
        // A width of 401 gives 300.75, which rounds to 301. 3000 x 3000 is held to the screen
        // height of 1080 and a width of 1440. A zero height follows the width: 500 * 3 / 4 = 375.
        const ClientSize s = AspectKeepingClient(800, 600, c.cw, c.ch, 1920, 1080);
        EXPECT_EQ(s.width, c.expected.width) << c.name;
        EXPECT_EQ(s.height, c.expected.height) << c.name;
    }
}

}  // namespace
