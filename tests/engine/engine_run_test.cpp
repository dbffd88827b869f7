// The engine from start-up to shutdown in this process, on the null window
// backend, with a small game folder made by the tools.
#include <gtest/gtest.h>

#include <fstream>

#include "core/engine_state.h"
#include "core/pack_files.h"
#include "core/screen_geometry.h"
#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "engine/shutdown.h"
#include "engine/startup.h"
#include "core/system_info.h"
#include "platform/dialogs.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_folder.h"
#include "tests/support/restore_on_exit.h"
#include "tools/lib/pack_writer.h"
#include "tools/lib/script_text_compiler.h"

namespace {

// The script waits one frame and jumps back to its start forever, so these runs end only through a
// close request or RequestQuit; the Japanese title is checked later against its Shift-JIS form.
constexpr char kGameSource[] = R"(config width=320 height=240 shown=1 title="テスト" sound=0
:SYSTEM_START
Wait frames=1
JumpToLabel label="SYSTEM_START"
)";

// Compiles the game into qvbin and packs the configuration file, as a shipped
// game does, so the engine does not look for the script compiler.
void MakeGame(const GameFolder& game, const char* source) {
    std::string error;
    ASSERT_TRUE(CompileScriptTextToFolder(source, game.dir / "qvbin", &error)) << error;
    // Reads back the compiled configuration as raw bytes so it can be packed into data.qpf under
    // the name the engine looks up.
    std::ifstream config(game.dir / "qvbin" / "qvcfg.qbn", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(config)), {});
    std::vector<uint8_t> pack;
    ASSERT_TRUE(WritePackImage({{"qvbin\\qvcfg.qbn", bytes}}, 234, &pack, &error)) << error;
    game.Write("data.qpf", pack);
}

// Each test starts the null window backend; TearDown clears the dialog responder because a lambda
// may capture a test-local vector by reference.
class EngineRun : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull)); }
    void TearDown() override {
        SetDialogResponder(nullptr);
        ShutdownWindowSystem();
    }
    // A writable program name and a null-terminated argv, passed with a count of 1, so the engine
    // sees no extra arguments.
    char arg0[8] = "qorvel";
    char* argv[2] = {arg0, nullptr};
};

TEST_F(EngineRun, StartsShowsTheWindowAfterTheFirstFrameAndQuitsOnYes) {
    GameFolder game("engine-run");
    MakeGame(game, kGameSource);

    ASSERT_EQ(StartEngine(1, argv), 0);
    WindowRecord* main = gWindows[0];
    ASSERT_NE(main, nullptr);
    ASSERT_NE(main->window, 0u);
    EXPECT_EQ(main->gameWidth, 320);
    // The window is created hidden and must only appear once RunFrame has drawn the first frame.
    EXPECT_FALSE(IsPlatformWindowShown(main->window)) << "created hidden";
    EXPECT_EQ(RunFrame(), 0);
    EXPECT_TRUE(IsPlatformWindowShown(main->window)) << "shown after the first frame";
    EXPECT_EQ(GetPlatformWindowTitle(main->window), Utf8ToSjis("テスト"));

    // The user closes the window and answers the quit question with Yes.
    std::vector<DialogRecord> asked;
    SetDialogResponder([&](const DialogRecord& r) {
        asked.push_back(r);
        return kAnswerYes;
    });
    // The close request only queues an event; RunMainLoop handles it, asks the quit question
    // through the responder, and ends the loop on Yes.
    InjectHostEvent({HostEvent::kCloseRequest, main->window});
    RunMainLoop();
    ShutdownEngine();

    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, Utf8ToSjis("終了します。よろしいですか？"));
    EXPECT_EQ(asked[0].caption, Utf8ToSjis("テスト"));
    EXPECT_EQ(gLoopAlive.load(), 0);
    EXPECT_EQ(gQuitExitCode, 0);
}

TEST_F(EngineRun, NoAnswerKeepsTheGameRunning) {
    GameFolder game("engine-no");
    MakeGame(game, kGameSource);
    ASSERT_EQ(StartEngine(1, argv), 0);
    // With No, the close request is dropped: no quit is requested and frames are not suspended, so
    // the next RunFrame still runs.
    SetDialogResponder([](const DialogRecord&) { return kAnswerNo; });
    InjectHostEvent({HostEvent::kCloseRequest, gWindows[0]->window});
    PumpWindowMessages();
    EXPECT_EQ(gQuitRequested.load(), 0);
    EXPECT_EQ(gFramesSuspended.load(), 0);
    EXPECT_EQ(RunFrame(), 0);
    // A quit requested by the game itself closes without asking.
    RequestQuit();
    RunMainLoop();
    ShutdownEngine();
    EXPECT_EQ(gLoopAlive.load(), 0);
}

TEST_F(EngineRun, MissingConfigurationStopsTheStartAndShutsDownCleanly) {
    GameFolder game("engine-noconfig");
    std::vector<uint8_t> pack;
    std::string error;
    // The three bytes are not a valid compiled configuration, so StartEngine fails yet still marks
    // a quit as requested.
    ASSERT_TRUE(WritePackImage({{"qvbin\\qvcfg.qbn", {1, 2, 3}}}, 234, &pack, &error)) << error;
    game.Write("data.qpf", pack);
    EXPECT_NE(StartEngine(1, argv), 0);
    ShutdownEngine();  // no thread was started: nothing to wait for
    EXPECT_EQ(gQuitRequested.load(), 1);
}

TEST_F(EngineRun, OutputSizeHalvesTheDesktopWhenTheGameDoesNotFit) {
    struct Case {
        int32_t gw, gh, dw, dh, ow, oh;
    };
    // Worked cases: a 1920x1080 game on a 1280x1024 desktop does not fit, so the output is half
    // the desktop, 640x512; a game exactly the desktop's size and a smaller game keep their own
    // size.
    const Case cases[] = {
        {1920, 1080, 1280, 1024, 640, 512},
        {1280, 1024, 1280, 1024, 1280, 1024},
        {800, 600, 1920, 1080, 800, 600},
    };
    for (const Case& c : cases) {
        int32_t w, h;
        ComputeOutputSize(c.gw, c.gh, c.dw, c.dh, &w, &h);
        EXPECT_EQ(w, c.ow);
        EXPECT_EQ(h, c.oh);
    }
}

TEST_F(EngineRun, ScreenSaverBuildCoversTheDesktop) {
    GameFolder game("engine-saver");
    MakeGame(game, kGameSource);
    // Both guards restore global state on exit, the default 1920x1080 null desktop and the normal
    // build flags, so the screen-saver setting cannot leak into later tests.
    const OnScopeExit usualDesktop([] { SetNullDesktop({1920, 1080, 32, 60}, 0, 0, 1920, 1080); });
    const RestoreOnExit normalBuild(gExeAppendix);
    SetNullDesktop({1024, 768, 32, 60}, 0, 0, 1024, 768);
    gExeAppendix.screenSaver = 1;
    ASSERT_EQ(StartEngine(1, argv), 0);
    WindowRecord* main = gWindows[0];
    ASSERT_NE(main, nullptr);
    // In the screen-saver build the game and output sizes follow the 1024x768 desktop, while the
    // display size keeps the configured 320x240.
    EXPECT_EQ(main->gameWidth, 1024);
    EXPECT_EQ(main->gameHeight, 768);
    EXPECT_EQ(gScreenGeometry.gameWidth, 1024);
    EXPECT_EQ(gScreenGeometry.gameHeight, 768);
    EXPECT_EQ(gScreenGeometry.displayWidth, 320) << "the display size stays as configured";
    EXPECT_EQ(gScreenGeometry.displayHeight, 240);
    EXPECT_EQ(gScreenGeometry.outputWidth, 1024);
    EXPECT_EQ(gScreenGeometry.outputHeight, 768);
    int width = 0, height = 0;
    ASSERT_TRUE(GetPlatformWindowClientSize(main->window, &width, &height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    RequestQuit();
    RunMainLoop();
    ShutdownEngine();
}

TEST_F(EngineRun, CommandLineCopies) {
    char a[] = "game", b[] = "/x", c[] = "y";
    char* args[] = {a, b, c, nullptr};
    // Three arguments give an argumentCount of 2, leaving the program name out; commandLine[2]
    // holds "y" and the next slot is empty.
    CopyCommandLineArgs(3, args);
    EXPECT_EQ(gSystemInfo.argumentCount, 2);
    EXPECT_EQ(gSystemInfo.commandLine[2], "y");
    EXPECT_EQ(gSystemInfo.commandLine[3], "");
    // Eight gives 2 workers, or 1 when the flag is true; zero still gives 1.
    EXPECT_EQ(ComputeWorkerCount(8, false), 2);
    EXPECT_EQ(ComputeWorkerCount(8, true), 1);
    EXPECT_EQ(ComputeWorkerCount(0, false), 1);
}

}  // namespace

namespace {

TEST(GameThread, RunsTheFramesUntilTheScriptEndsTheProgram) {
    // thread=1 moves the frames onto a game thread; the loop adds 1 five times, one frame apart,
    // then EndProgram asks for the quit that ends RunMainLoop.
    EngineSession session(R"(config width=320 height=240 shown=1 title="t" sound=0 thread=1
int $1000 = 0
:SYSTEM_START
loop 5
  $1000 += 1
  Wait frames=1
end
EndProgram
)");
    ASSERT_EQ(session.Start(), 0);
    // The main thread only pumps messages and sleeps; the game thread runs the
    // frames and asks for the quit when the script ends.
    RunMainLoop();
    EXPECT_EQ(GetElementInt(1000, 0), 5);
    EXPECT_EQ(gLoopAlive.load(), 0);
    session.Shutdown();
    // After the shutdown has joined the game thread, its status reads 1.
    EXPECT_EQ(gGameThreadStatus, 1);
}

}  // namespace
