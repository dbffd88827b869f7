// System variables read and written by compiled scripts in a running engine.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "engine/engine_windows.h"
#include "engine/frame_loop.h"
#include "engine/key_state_table.h"
#include "core/tree_roots.h"
#include "platform/clock.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_folder.h"

namespace {

// The variables and keymap lines set the values that the $102 and $398 cases read back: 77, and 13
// for key slot 5.
const std::string kSystemVariablesConfig =
    "config width=128 height=64 shown=0 title=\"t\" sound=0\n"
    "variables value=77\n"
    "keymap 5=13\n";

struct VariablesRun {
    EngineSession session;
    // Same shape as the flow tests' runner, with three frames by default. A count of 0 only starts
    // the engine, leaving the test free to change state before the script's first frame.
    VariablesRun(const std::string& declarations, const std::string& body, int frames = 3)
        : session(kSystemVariablesConfig + declarations + ":SYSTEM_START\n" + body) {
        EXPECT_EQ(session.Start(), 0);
        session.RunFrames(frames);
    }
};

int64_t Int(uint32_t variable) { return GetElementInt(variable, 0); }
// A null string from the engine reads as "(none)", so an absent string never passes for an empty
// one.
std::string Text(uint32_t variable) {
    const char* text = GetElementString(variable, 0);
    return text ? text : "(none)";
}

TEST(SystemVariables, ReadsFromTheEngineState) {
    const LocalDateTime now = GetLocalDateTime();
    struct Case {
        const char* declaration;  // of the system variable
        const char* type;         // of the user variable that receives it
        const char* expression;
        std::string expected;     // as text
    };
    const std::vector<Case> cases = {
        {"int $49", "int", "$49", "999"},
        {"int $86", "int", "$86", "474"},
        {"int $2", "int", "$2", "255"},
        {"int $4", "int", "$4", "0"},            // sound off in the configuration
        {"int $13", "int", "$13", "0"},          // no command-line arguments
        {"int $15", "int", "$15", "0"},          // no dropped files
        {"int $102", "int", "$102", "77"},       // the variable count file's value
        {"int $104", "int", "$104", "2"},        // the empty-named task folder and "SYSTEM"
        {"int $0[16]", "int", "$0[3]", std::to_string(now.dayOfWeek)},
        {"int $0[16]", "int", "$0[0]", std::to_string(now.year)},
        {"int $0[16]", "int", "$0[11]", std::to_string(now.dayOfWeek)},  // of the start-up
        {"int $0[16]", "int", "$0[15] - $0[15]", "0"},
        {"int $5", "int", "$5 > 0", "1"},              // physical memory
        {"int $6", "int", "$6 >= 0 && $6 <= 100", "1"},  // memory load in percent
        {"int $7", "int", "$7 > 0 && $7 <= $5", "1"},
        {"int $9", "int", "$9", "0"},                  // the game folder is writable
        {"int $525[1024]", "int", "$525[33]", "425"},   // joystick 1, button 2
        {"int $525[1024]", "int", "$525[520]", "0"},    // no joystick 16
        {"int $521[16]", "int", "$521[1]", "420"},
        {"int $524[16]", "int", "$524[15]", "927"},
        {"int $398", "int", "$398", "13"},              // key slot 5 of the key map
        {"int $393", "int", "$393", "0"},
        {"int $122[1024]", "int", "$122[0]", "0"},
        {"int $92", "int", "$92", "32"},               // the null desktop
        {"int $93", "int", "$93", "1920"},
        {"int $94", "int", "$94", "1080"},
        {"int $111", "int", "$111", "12"},             // window 0's mouse
        {"int $112", "int", "$112", "12"},
        {"int $116", "int", "$116", "34"},
        {"int $113", "int", "$113", "0"},              // window 1 does not exist
        {"int $123", "int", "$123", "65"},
        {"int $124", "int", "$124", "2"},
        {"int $110", "int", "$110", "30001"},
        {"int $96", "int", "$96", "1"},
        {"float $10", "float", "$10", "3.14159"},
        {"str $12[9]", "str", "$12[0]", "qorvel"},
        {"str $12[9]", "str", "$12[1]", ""},
        {"str $103", "str", "$103", "SYSTEM"},
        {"str $105[256]", "str", "$105[65]", "A"},
        {"str $106", "str", "$106", "W0"},
        {"str $107", "str", "$107", "S0"},
        {"str $108", "str", "$108", ""},
        {"str $109", "str", "$109", "M0"},
        {"str $100", "str", "$100", ""},                // no message yet
    };
    // Builds one script for all cases. Each system variable is declared once even when several
    // cases read it, and case i writes into user variable $1000+i.
    std::set<std::string> declared;
    std::string declarations, body;
    for (size_t i = 0; i < cases.size(); ++i) {
        if (declared.insert(cases[i].declaration).second) declarations += std::string(cases[i].declaration) + "\n";
        const std::string user = "$" + std::to_string(1000 + i);
        // User variables start at -1 or "-", values no case expects, so an assignment that never
        // ran fails its check.
        declarations += std::string(cases[i].type) + " " + user + (std::string(cases[i].type) == "str" ? " = \"-\"\n" : " = -1\n");
        body += user + " = " + cases[i].expression + "\n";
    }
    // No frame has run yet. The assignments run in the single frame below, after the window and
    // event fields are set, and the long wait keeps the task from ending.
    VariablesRun run(declarations, body + "Wait frames=100\n", 0);
    // These are the values that the window 0 mouse and event cases expect: 12, 34, 65, 2 and
    // 30001.
    gWindows[0]->mouseX = 12;
    gWindows[0]->mouseY = 34;
    gWindowEvents.lastKey = 65;
    gWindowEvents.lastMouseButton = 2;
    gWindowEvents.menuCommand = 30001;
    gWindowEvents.minimiseRequest = 1;
    run.session.RunFrames(1);
    // Ints are compared as text, floats to within 1e-5, and strings through Text.
    for (size_t i = 0; i < cases.size(); ++i) {
        const uint32_t user = static_cast<uint32_t>(1000 + i);
        const std::string type = cases[i].type;
        if (type == "int") {
            EXPECT_EQ(std::to_string(Int(user)), cases[i].expected) << cases[i].expression;
        } else if (type == "float") {
            EXPECT_NEAR(GetElementDouble(user, 0), std::stod(cases[i].expected), 1e-5) << cases[i].expression;
        } else {
            EXPECT_EQ(Text(user), cases[i].expected) << cases[i].expression;
        }
    }
}

// The call's keys 1, 13 and 22 arrive as $50[1], $51[3] and $52[2]. $53 marks 1 and 2 as given and
// 4 as not, so 1*100+1*10+0 gives 110. After the return, $54[1] holds the 7, and $57 reads 1 and
// 0, giving 10.
TEST(SystemVariables, CallParametersReturnValuesAndLoopCounter) {
    VariablesRun run(
        "int $48\nint $50[11]\nint $53[11]\nint $54[11]\nint $57[11]\nfloat $51[11]\nstr $52[11]\n"
        "int $1000 = 0\nint $1001 = 0\nint $1002 = 0\nint $1003 = 0\nint $1004 = 0\nint $1005 = 0\n"
        "int $1006 = -1\nint $1007 = -1\nfloat $1008 = 0\nstr $1010 = \"\"\n",
        R"(
CallLabel label="SUB" 1=21 13=2.5 22="two"
$1002 = $54[1]
$1003 = $57[1] * 10 + $57[2]
JumpToLabel label="DONE"
:SUB
$1000 = $50[1]
$1001 = $53[1] * 100 + $53[2] * 10 + $53[4]
$1008 = $51[3]
$1010 = $52[2]
$1007 = $50[11 - 11]
ReturnFromCall 0=7
:DONE
loop 3
  $1005 += $48
end
$1006 = $48
EndProgram
)");
    EXPECT_EQ(Int(1000), 21);
    EXPECT_EQ(Int(1001), 110);  // parameters 1 and 2 given, 4 not
    EXPECT_DOUBLE_EQ(GetElementDouble(1008, 0), 2.5);
    EXPECT_EQ(Text(1010), "two");
    EXPECT_EQ(Int(1007), 0);    // parameter 0 does not exist
    EXPECT_EQ(Int(1002), 7);
    EXPECT_EQ(Int(1003), 10);
    EXPECT_EQ(Int(1005), 6);    // counters 1, 2, 3
    EXPECT_EQ(Int(1006), 0);    // outside any loop
}

// After SetSystemSettings 4=0, $1[1] reads the same before and after a three-frame wait, and $89
// matches it. Six frames cover the first frame, the wait and the frame that runs EndProgram.
TEST(SystemVariables, StoppedTimerAndFrameCounters) {
    VariablesRun run("int $1[5]\nint $89\nint $87\nint $88\n"
                  "int $1000 = 0\nint $1001 = 0\nint $1002 = 0\nint $1003 = 0\nint $1004 = 0\n", R"(
SetSystemSettings 4=0
$1000 = $1[1]
Wait frames=3
$1001 = $1[1]
$1002 = $89
$1003 = $87
$1004 = $88
EndProgram
)", 6);
    EXPECT_TRUE(run.session.QuitRequested());
    EXPECT_EQ(Int(1000), Int(1001));
    EXPECT_EQ(Int(1000), Int(1002));
    // Read in the frame that ended the run.
    EXPECT_EQ(static_cast<uint64_t>(Int(1003)), gFrameCounters.frameNumber.load());
    EXPECT_EQ(static_cast<uint64_t>(Int(1004)), gFrameCounters.scriptPass.load());
}

// Written values pass through the engine's own rules, as the reads back show. Key counters follow
// the key's sampled state, $95 keeps the low byte so 258 (0x102) reads back as 2, and $106 becomes
// gLayerBasePath.
TEST(SystemVariables, WritesChangeTheEngineState) {
    EngineSession session(kSystemVariablesConfig +
                          "int $122[1024]\nint $123\nint $95\nint $15\nint $259\nint $254[16]\nstr $106\nstr $109\nstr $100\nstr $101\n"
                          "int $1000 = 9\nint $1001 = 9\nint $1002 = 9\nint $1003 = 9\nint $1004 = 0\n"
                          "int $1005 = 0\nint $1006 = 0\nint $1007 = 0\nstr $1010 = \"\"\nstr $1011 = \"\"\n"
                          "str $1012 = \"\"\nstr $1013 = \"\"\n"
                          ":SYSTEM_START\n" R"(
$122[65] = -5
$1000 = $122[65]
$122[65] = 5
$1001 = $122[65]
$122[66] = 5
$1002 = $122[66]
$122[66] = -7
$1003 = $122[66]
$123 = 65
$1004 = $123
$95 = 258
$1005 = $95
$259 = 12
$1006 = $259
$254[2] = -3
$1007 = $254[2]
$106 = "W0/sub"
$1010 = $106
$109 = ":M0/a b"
$1011 = $109
$100 = "ab"
$101 = "11"
$1012 = $100
$1013 = $101
EndProgram
)");
    ASSERT_EQ(session.Start(), 0);
    // 'A' is held (sampled down) before the first frame; 'B' is not.
    gKeyStateTable.keys['A'].raw = kKeyDownBit;
    session.RunFrames(2);
    EXPECT_EQ(Int(1000), 0);   // a held key takes no negative counter
    EXPECT_EQ(Int(1001), 5);
    EXPECT_EQ(Int(1002), 0);   // a released key takes no positive counter
    EXPECT_EQ(Int(1003), -7);
    EXPECT_EQ(Int(1004), 65);
    EXPECT_EQ(Int(1005), 2);   // a request byte keeps the low byte
    EXPECT_EQ(Int(1006), 12);  // key slot 0's press count
    EXPECT_EQ(KeyPressCount(0), 12);
    EXPECT_EQ(Int(1007), -3);  // joystick 2's up key
    EXPECT_EQ(KeyFrameCounter(kFirstJoystickKey + 2 * kKeysPerJoystick), -3);
    EXPECT_EQ(Text(1010), "W0/sub");
    EXPECT_EQ(std::string(gLayerBasePath), "W0/sub");
    EXPECT_EQ(Text(1011), ":M0/a b");
    EXPECT_EQ(Text(1012), "ab");
    EXPECT_EQ(Text(1013), "11");
}

// One engine per case: each refusal ends its run.
struct RefusedScript {
    // Each case names what is refused, the declarations it needs, the body that should be refused
    // and the error number expected in the reports.
    const char* what;
    const char* declarations;
    const char* body;
    int code;
};

// Lets GoogleTest print a case by its description and error number instead of as raw bytes.
void PrintTo(const RefusedScript& refusal, std::ostream* out) {
    *out << refusal.what << ", error " << refusal.code;
}

class SystemVariableRefusal : public ::testing::TestWithParam<RefusedScript> {};

// The capture is made before the run, so any report raised during the start-up frames is
// collected. Each body ends with EndProgram, so it is the report check, not the quit alone, that
// shows the refusal happened.
TEST_P(SystemVariableRefusal, IsReportedAndEndsTheRun) {
    const RefusedScript& c = GetParam();
    ReportCapture reports;
    VariablesRun run(std::string(c.declarations), std::string(c.body) + "EndProgram\n");
    EXPECT_TRUE(reports.Has(c.code)) << c.body << reports.Text();
    EXPECT_TRUE(run.session.QuitRequested());
    // An over-long folder is not taken.
    EXPECT_EQ(std::string(gLayerBasePath), "W0");
}

// The last case appends ten characters thirty times, giving a 300-byte folder name for $106. The
// others read a dropped file when none exists and write the read-only $2 and $81.
INSTANTIATE_TEST_SUITE_P(
    SystemVariables, SystemVariableRefusal,
    ::testing::Values(
        RefusedScript{"dropped file 0 of none", "str $14[4]\nstr $1000 = \"\"\n", "$1000 = $14[0]\n", 107010},  // no dropped file
        RefusedScript{"writing $2", "int $2\n", "$2 = 1\n", 101150},                                 // read-only
        RefusedScript{"writing $81", "str $81\n", "$81 = \"x\"\n", 101150},
        RefusedScript{"300-byte layer folder", "str $106\nstr $1000 = \"\"\n", "loop 30\n$1000 += \"aaaaaaaaaa\"\nend\n$106 = $1000\n", 100245}));

}  // namespace
