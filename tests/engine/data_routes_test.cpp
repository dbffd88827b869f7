// The three ways a game's compiled data reaches the engine, from start-up to the
// first frame: loose files through the compiler stand-in (on disk below the
// folder it reports, or handed over in memory), and a pack appended to the
// executable.
#include <gtest/gtest.h>

#include <fstream>

#include "core/compiler_link.h"
#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "core/pack_files.h"
#include "core/program_paths.h"
#include "engine/shutdown.h"
#include "engine/startup.h"
#include "platform/text_encoding.h"
#include "platform/window_system.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"
#include "tools/lib/pack_writer.h"
#include "tools/lib/script_text_compiler.h"

namespace {

// The script only ends the program; RunGame checks the title in its config line to know the data
// was read.
constexpr char kGame[] = R"(config width=320 height=240 shown=1 title="Routes" sound=0
:SYSTEM_START
EndProgram
)";

void InstallStandIn(const GameFolder& game, const std::string& settings) {
    // The tool goes to system/DEZir/DEZir.exe below the game folder, with its one-line settings
    // file next to it. overwrite_existing keeps the copy from failing when the file is already
    // there.
    std::filesystem::path folder = game.dir / "system" / "DEZir";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ToolPath("qv-compiler-standin"), folder / "DEZir.exe",
                               std::filesystem::copy_options::overwrite_existing);
    game.Write("system/DEZir/standin.txt", settings);
}

class DataRoutes : public ::testing::Test {
protected:
    // Each test initialises the window system anew and shuts it down after, so no window outlives
    // its test.
    void SetUp() override { ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull)); }
    void TearDown() override { ShutdownWindowSystem(); }

    // Starts, runs the first frame, shuts down; the title tells the data was read.
    void RunGame() {
        ASSERT_EQ(StartEngine(1, argv), 0);
        EXPECT_EQ(GetPlatformWindowTitle(gWindows[0]->window), "Routes");
        RunFrame();
        // Asking to quit before RunMainLoop lets the loop return instead of running on.
        RequestQuit();
        RunMainLoop();
        ShutdownEngine();
    }
    // The array gives a writable program name, so argv is a char* array ending in null, with
    // StartEngine told of one argument.
    char arg0[8] = "qorvel";
    char* argv[2] = {arg0, nullptr};
};

TEST_F(DataRoutes, StandInReportsTheFolderHoldingTheLooseFiles) {
    GameFolder game("route-disk");
    std::string error;
    ASSERT_TRUE(CompileScriptTextToFolder(kGame, game.dir / "work" / "qvbin", &error)) << error;
    InstallStandIn(game, "data-folder " + (game.dir / "work").string() + "\n");
    RunGame();
    // The engine keeps the data folder with backslashes and a trailing separator. With the files
    // read from disk, the in-memory file list stays empty.
    EXPECT_EQ(std::string(gProgramPaths.dataRoot), game.EnginePath("work\\"));
    EXPECT_TRUE(gCompilerFileList.entries.empty());
}

TEST_F(DataRoutes, StandInHandsEveryCompiledFileOverInMemory) {
    GameFolder game("route-memory");
    std::filesystem::path elsewhere = MakeTempDir("route-memory-src");
    std::string error;
    ASSERT_TRUE(CompileScriptTextToFolder(kGame, elsewhere / "qvbin", &error)) << error;
    InstallStandIn(game, "files-from " + elsewhere.string() + "\n");
    RunGame();
    EXPECT_FALSE(gCompilerFileList.entries.empty());
    // Nothing was compiled into the game folder, so the game could only have run from the files
    // handed over in memory.
    EXPECT_FALSE(std::filesystem::exists(game.dir / "qvbin"));
}

TEST_F(DataRoutes, PackAppendedToTheExecutable) {
    GameFolder game("route-exe");
    std::filesystem::path elsewhere = MakeTempDir("route-exe-src");
    std::string error;
    ASSERT_TRUE(CompileScriptTextToFolder(kGame, elsewhere / "qvbin", &error)) << error;
    std::vector<PackSourceFile> files;
    for (auto& e : std::filesystem::directory_iterator(elsewhere / "qvbin")) {
        PackSourceFile f;
        // Names inside the pack use a backslash, under the same qvbin folder that the loose-file
        // routes compile into.
        f.name = "qvbin\\" + e.path().filename().string();
        std::ifstream in(e.path(), std::ios::binary);
        f.data.assign(std::istreambuf_iterator<char>(in), {});
        f.compress = true;
        files.push_back(std::move(f));
    }
    std::vector<uint8_t> pack;
    ASSERT_TRUE(WritePackImage(files, kPackWriterVersion, &pack, &error)) << error;
    game.Write("game", AppendPackToExecutable(Bytes("pretend executable"), pack, {}));
    // The appendix is probed before the start so the engine knows of the appended pack. No
    // compiler tool is installed here, so the data can only come from that one pack.
    ProbeExecutableAppendix();
    ASSERT_EQ(gExeAppendix.packsBeforeDisk, 1);
    RunGame();
    EXPECT_EQ(gPackPaths.size(), 1u);
}

}  // namespace
