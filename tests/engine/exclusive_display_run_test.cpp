// The exclusive full-screen path as a whole engine reaches it on the null
// window backend: the start-up and every return to windowed mode try it, a
// refusal marks it not in use, a display change or a return to windowed mode
// gives its objects up while it is in use, and the shutdown gives them up only
// after the monitor has its own mode back.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config_files.h"
#include "core/screen_geometry.h"
#include "engine/engine_windows.h"
#include "graphics/texture_path.h"
#include "platform/window_system.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"
#include "tools/lib/pack_writer.h"

namespace {

// The settings file with only the exclusive full-screen field (5) given.
std::vector<uint8_t> SettingsWithExclusive(uint32_t value) {
    std::vector<uint8_t> file(128, 0);
    file[4 * 4] = 1;  // two workers, as without a file
    file[5 * 4] = static_cast<uint8_t>(value);
    return file;
}

struct ReleaseWatch {
    int releases = 0;
    bool fullScreenFlagAtRelease = false;
    bool hostFullScreenAtRelease = false;
};
ReleaseWatch gWatch;

void RecordRelease() {
    ++gWatch.releases;
    gWatch.fullScreenFlagAtRelease = int(gScreenGeometry.mode.FullScreen());
    NullWindowState state;
    if (gWindows[0] && GetNullWindowState(gWindows[0]->window.load(), &state))
        gWatch.hostFullScreenAtRelease = state.fullScreen;
}

// Installs the release watch for one test.
struct WatchReleases {
    WatchReleases() {
        gWatch = {};
        gExclusiveDisplayReleased = RecordRelease;
    }
    ~WatchReleases() { gExclusiveDisplayReleased = nullptr; }
};

TEST(ExclusiveDisplay, FullScreenAndBackWithTheSettingOffAndOn) {
    struct Case {
        uint32_t field;
        uint8_t inUseAfterReturn;  // the path was in use before the return
        int releasesAfterReturn;   // a failed try lets go once more
    };
    for (const Case c : {Case{0, 1, 2}, Case{1, 0, 3}}) {
        SCOPED_TRACE(c.field);
        ReportCapture reports;
        EngineSession session(kShownFramedConfig + ":SYSTEM_START\nSetWindow window=0 fullscreen=1\nWait frames=1\n"
                                        "SetWindow window=0 fullscreen=0\nWait frames=100\n");
        session.Game().Write("qvcfg.dat", SettingsWithExclusive(c.field));
        ASSERT_EQ(session.Start(), 0);
        EXPECT_EQ(gSettings.exclusiveFullScreen, c.field);
        EXPECT_EQ(gExclusiveDisplayInUse, 0);

        // Stand in for a path that holds the display, to see who lets go of it.
        WatchReleases watch;
        gExclusiveDisplayInUse = 1;
        session.RunFrames(1);
        ASSERT_EQ(int(gScreenGeometry.mode.FullScreen()), 1);
        EXPECT_EQ(gWatch.releases, 1) << "the display change lets go first";
        EXPECT_FALSE(gWatch.hostFullScreenAtRelease);
        EXPECT_EQ(gExclusiveDisplayInUse, 1);

        session.RunFrames(2);
        ASSERT_EQ(int(gScreenGeometry.mode.FullScreen()), 0);
        EXPECT_EQ(gWatch.releases, c.releasesAfterReturn) << "the return to windowed mode lets go";
        // Off: the path is not tried and the byte stays as it was; on: trying
        // it fails here, and the byte is cleared.
        EXPECT_EQ(gExclusiveDisplayInUse, c.inUseAfterReturn);
        EXPECT_FALSE(session.QuitRequested());
        EXPECT_TRUE(reports.None()) << reports.Text();
    }
}

TEST(ExclusiveDisplay, ShutdownLetsGoAfterTheMonitorHasItsModeBack) {
    for (uint32_t field : {0u, 1u}) {
        SCOPED_TRACE(field);
        EngineSession session(kShownFramedConfig + ":SYSTEM_START\nSetWindow window=0 fullscreen=1\nWait frames=100\n");
        session.Game().Write("qvcfg.dat", SettingsWithExclusive(field));
        ASSERT_EQ(session.Start(), 0);
        session.RunFrames(2);
        NullWindowState state;
        ASSERT_TRUE(GetNullWindowState(gWindows[0]->window.load(), &state));
        ASSERT_TRUE(state.fullScreen);

        WatchReleases watch;
        session.Shutdown();
        EXPECT_EQ(gWatch.releases, 1);
        EXPECT_FALSE(gWatch.fullScreenFlagAtRelease);
        EXPECT_FALSE(gWatch.hostFullScreenAtRelease);
    }
}

TEST(ExclusiveDisplay, ShutdownAfterAFailedStartLetsGoOnce) {
    WatchReleases watch;
    EngineSession session("config width=320 height=240 shown=1 sound=0\n:SYSTEM_START\nWait frames=1\n");
    session.Game().Write("qvcfg.dat", SettingsWithExclusive(1));
    // A damaged configuration: the start stops before any thread exists.
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(WritePackImage({{"qvbin\\qvcfg.qbn", {1, 2, 3}}}, 234, &pack, &error)) << error;
    session.Game().Write("data.qpf", pack);
    std::filesystem::remove(session.Game().dir / "qvbin" / "qvcfg.qbn");
    EXPECT_NE(session.Start(), 0);
    EXPECT_EQ(gWatch.releases, 0) << "the start stopped before it tried the path";
    session.Shutdown();
    EXPECT_EQ(gWatch.releases, 1);
}

}  // namespace
