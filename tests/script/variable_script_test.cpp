// Variables driven by a compiled script that the engine runs in this process (null
// window backend): declarations from the declaration file and from commands,
// assignments with operators, and the information commands.
#include <gtest/gtest.h>

#include "script/variables.h"
#include "tests/support/engine_session.h"

namespace {

constexpr char kVariableScriptGame[] = R"(config width=320 height=240 shown=1 sound=0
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
    EngineSession session(kVariableScriptGame, "variable-script");
    ReportCapture reports;
    ASSERT_EQ(session.Start(), 0);
    EXPECT_EQ(session.RunFrames(2), 2);
    EXPECT_TRUE(reports.None()) << reports.Text();

    EXPECT_EQ(GetElementInt(1001, 0), 7);
    EXPECT_EQ(GetElementInt(1001, 11), 12);
    EXPECT_EQ(GetElementInt(1000, 0), 23);
    EXPECT_STREQ(GetElementString(1002, 0), "ab");
    EXPECT_STREQ(GetElementString(1002, 1), "abcd");
    EXPECT_DOUBLE_EQ(GetElementDouble(1005, 0), 1.0);
    EXPECT_EQ(GetElementInt(1003, 0), 4);  // size of dimension 2
    EXPECT_STREQ(GetElementString(1004, 0), "main.txt");
}

}  // namespace
