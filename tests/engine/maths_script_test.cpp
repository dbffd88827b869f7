// The maths, CSV, option and variable edit commands run by the engine from a
// compiled script, with the argument modes of the command list.
#include <gtest/gtest.h>

#include <cmath>

#include "script/option_flags.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"

namespace {

constexpr char kMathsGame[] = R"(config width=128 height=64 shown=0 title="t" sound=0
global str $1000[10] = "unset"
global int $1001 = 0
global float $1002[4] = 0
global int $1003[2] = 0
global str $1004 = "ab"
global str $1005 = ""
global int $1006[3] = 5
global str $1007 = ""
:SYSTEM_START
ReadCsvFile file="Data/Table.csv" out=$1000
CountCsvFields file="data/table.csv" count=1 out=$1001
ComputeMathFunction out=$1002[0] x=1/2 sin=1
ComputeMathFunction out=$1002[1] x=1/2 tan=1
ComputeMathFunction out=$1002[2] x=2 y=0.5 pow=1
ComputeMathFunction out=$1003[0] text="123456789" crc=1
ComputeMathFunction out=$1003[1] x=10 y=3 random=1
EditVariable source=$1004 target=$1005 wide=1 upper2=1
EditVariable source=$1006 insert=1
EditVariable source=$1006 resize+=2
EditVariable source=$1004 target=$1007 substring=1 start=2 count=1
SetOptionFlags flag1=0 flag5=9
# With flag 1 clear a layer command on a missing layer without an image does nothing.
SetLayer path="missing" x=10
EndProgram
)";

TEST(MathsScript, CommandsRunFromACompiledScript) {
    // Every command in the script runs in the first frames. EndProgram then asks the engine to
    // quit, so the variables can be read once the frames have run.
    EngineSession session(kMathsGame, "maths-script");
    // The script asks for "Data/Table.csv" and the game folder holds "data/table.csv", so a
    // successful read shows the lookup ignores case. The second field has a leading space and a
    // quoted comma.
    session.Game().Write("data/table.csv", "name, \"x,y\"\r\n7,8\r\n");
    ReportCapture reports;
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(3);
    EXPECT_TRUE(session.QuitRequested());
    const std::string text = reports.Text();

    // The line splits into "name" and the quoted "x,y": the space is dropped, the quotes are kept
    // and the inner comma does not split. Element 4 is emptied, and element 5 keeps its starting
    // "unset".
    EXPECT_STREQ(GetElementString(1000, 0), "name");
    EXPECT_STREQ(GetElementString(1000, 1), "\"x,y\"");
    EXPECT_STREQ(GetElementString(1000, 2), "7");
    EXPECT_STREQ(GetElementString(1000, 3), "8");
    EXPECT_STREQ(GetElementString(1000, 4), "");
    EXPECT_STREQ(GetElementString(1000, 5), "unset");
    EXPECT_EQ(GetElementInt(1001, 0), 4);

    EXPECT_DOUBLE_EQ(GetElementDouble(1002, 0), std::sin(0.5));  // float arithmetic
    EXPECT_DOUBLE_EQ(GetElementDouble(1002, 1), 0.0);            // integer arithmetic: tan(0)
    EXPECT_DOUBLE_EQ(GetElementDouble(1002, 2), std::sqrt(2.0));
    // 0xCBF43926 is the well-known CRC-32 check value of "123456789".
    EXPECT_EQ(GetElementInt(1003, 0), 0xCBF43926LL);
    // The bounds of the draw are 3 and 10, so only the range is checked.
    EXPECT_GE(GetElementInt(1003, 1), 3);
    EXPECT_LE(GetElementInt(1003, 1), 10);

    EXPECT_STREQ(GetElementString(1005, 0), "AB");  // each conversion starts from the source
    // Insert and resize+=2 leave $1006 with five elements. Element 1 is the inserted 0, and
    // element 4 is new from the resize.
    const VariableRecord* array = FindVariableRecord(1006);
    ASSERT_EQ(array->elementCount, 5);
    EXPECT_EQ(GetElementInt(1006, 0), 5);
    EXPECT_EQ(GetElementInt(1006, 1), 0);
    EXPECT_EQ(GetElementInt(1006, 2), 5);
    EXPECT_EQ(GetElementInt(1006, 4), 0);
    // Taking count=1 from start=2 of "ab" gives "b", so start counts from 1.
    EXPECT_STREQ(GetElementString(1007, 0), "b");
    EXPECT_EQ(gOptionFlags[1], 0);
    EXPECT_EQ(gOptionFlags[5], 9);
    EXPECT_EQ(gOptionFlags[2], 1);
    // The SetLayer on a missing layer must not report anything either.
    EXPECT_EQ(text.find("error"), std::string::npos) << text;
}

}  // namespace
