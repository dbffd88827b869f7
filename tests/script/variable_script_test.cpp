// Variables driven by a compiled script that the engine runs in this process (null
// window backend): declarations from the declaration file and from commands,
// assignments with operators, and the information commands.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/engine_state.h"
#include "core/frame_loop.h"
#include "core/shutdown.h"
#include "core/startup.h"
#include "platform/dialogs.h"
#include "platform/window_system.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tools/lib/pack_writer.h"
#include "tools/lib/script_text_compiler.h"

namespace {

constexpr char kGame[] = R"(config width=320 height=240 shown=1 sound=0
variables highest=1100
global int $1000 total = 0
global int $1003 info = 0
global str $1004 name = ""
global float $1005 ratio = 7.9
file 0 "main.txt" value=77
:SYSTEM_START
DeclareIntVariable target=$1001[3, 4] value=7
$1001[2, 3] += 5
$1001[2, 3] /= 0
$1000 = $1001[2, 3] * 2
$1000 -= 1
DeclareStringVariable target=$1002[2] value="ab"
$1002[1] += "cd"
$1005 %= 2.5
GetVariableInfo variable=$1001[0, 0] out=$1003 6=1
GetScriptFileInfo name=1 index=1 out=$1004
:IDLE
Wait frames=1
JumpToLabel label="IDLE"
)";

TEST(VariableScript, CommandsRunByTheEngine) {
    ASSERT_TRUE(InitWindowSystem(WindowBackend::kNull));
    {
        GameFolder game("variable-script");
        std::string error;
        ASSERT_TRUE(CompileScriptTextToFolder(kGame, game.dir / "qvbin", &error)) << error;
        // The packed configuration tells the engine that the compiled data is ready.
        std::ifstream config(game.dir / "qvbin" / "qvcfg.qbn", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(config)), {});
        std::vector<uint8_t> pack;
        ASSERT_TRUE(WritePackImage({{"qvbin\\qvcfg.qbn", bytes}}, 234, &pack, &error)) << error;
        game.Write("data.qpf", pack);

        char arg0[8] = "qorvel";
        char* argv[2] = {arg0, nullptr};
        ReportCapture reports;
        ASSERT_EQ(StartEngine(1, argv), 0);
        EXPECT_EQ(RunFrame(), 0);
        EXPECT_EQ(RunFrame(), 0);
        EXPECT_TRUE(reports.None()) << reports.Text();

        EXPECT_EQ(GetElementInt(1001, 0), 7);
        EXPECT_EQ(GetElementInt(1001, 11), 12);
        EXPECT_EQ(GetElementInt(1000, 0), 23);
        EXPECT_STREQ(GetElementString(1002, 0), "ab");
        EXPECT_STREQ(GetElementString(1002, 1), "abcd");
        EXPECT_DOUBLE_EQ(GetElementDouble(1005, 0), 1.0);
        EXPECT_EQ(GetElementInt(1003, 0), 4);  // size of dimension 2
        EXPECT_STREQ(GetElementString(1004, 0), "main.txt");

        RequestQuit();
        RunMainLoop();
        ShutdownEngine();
    }
    SetDialogResponder(nullptr);
    ShutdownWindowSystem();
    gQuitRequested = 0;
}

}  // namespace
