// A text starting "0x" whose digits cannot be read ends the evaluation quietly:
// the statement or command goes on with whatever the evaluation left at the
// bottom of its stack, in the same pass, and nothing is reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/game_configs.h"

namespace {

struct HexCase {
    const char* what;
    const char* type;       // of the variable the case writes
    const char* statement;  // {V} stands for that variable, which holds 77, 2.5 or "keep" before
    const char* expected;   // the variable afterwards, as text
};

const std::vector<HexCase> kHexCases = {
    // Alone, the stopped conversion leaves its own text at the bottom: 0.
    {"seventeen digits", "int", "{V} = num(\"0x11111111111111111\")", "0"},
    {"no digit", "int", "{V} = num(\"0x\")", "0"},
    {"a letter that is no digit", "int", "{V} = num(\"0xG1\")", "0"},
    {"an assignment operator", "int", "{V} *= num(\"0x\")", "0"},
    {"an integer declaration's value", "int", "DeclareIntVariable target={V} value=num(\"0x\")", "0"},
    // The operators after it never run: the value below it is the result.
    {"a left operand below it", "int", "{V} = 5 + num(\"0x\")", "5"},
    {"a comparison after it", "int", "{V} = num(\"0x\") == 0", "0"},
    {"an element reference left open", "int", "{V} = 3 + $1099[num(\"0x\")]", "3"},
    {"readable digits still convert", "int", "{V} = num(\"0x1F\") + 1", "32"},
    {"a float target", "float", "{V} = num(\"0x\")", "0"},
    {"a float left operand", "float", "{V} = 1.5 + num(\"0x\")", "1.5"},
    // A text result is the text at the bottom: the conversion's own, or the one below it.
    {"a text target", "str", "{V} = str(num(\"0x\"))", "0x"},
    {"a text left operand", "str", "{V} = \"a\" + str(num(\"0x\"))", "a"},
    // Command arguments: the handler runs with 0, the later arguments are evaluated.
    {"a command argument", "int", "SetTextStyle slot=0 size=num(\"0x\") lineheight=30\nGetTextStyleInfo size=1 out={V}",
     "0"},
    {"the argument after it", "int", "SetTextStyle slot=0 size=num(\"0x\") lineheight=30\nGetTextStyleInfo lineheight=1 out={V}",
     "30"},
    {"a block's condition", "int", "if num(\"0x\") == 0\n  {V} = 1\nelse\n  {V} = 2\nend", "2"},
};

std::string WithVariable(std::string text, const std::string& variable) {
    for (size_t at = text.find("{V}"); at != std::string::npos; at = text.find("{V}", at)) text.replace(at, 3, variable);
    return text;
}

TEST(UnreadableHex, TheStatementGoesOnWithTheValueLeftInTheSamePass) {
    std::string declarations = "int $87\nint $1099[2] = 9\nint $1098 = -1\n";
    std::string body = "$1098 = $87\n";
    for (size_t i = 0; i < kHexCases.size(); ++i) {
        const std::string type = kHexCases[i].type;
        const std::string variable = "$" + std::to_string(1100 + i);
        const std::string before = type == "int" ? "77" : type == "float" ? "2.5" : "\"keep\"";
        declarations += type + " " + variable + " = " + (type == "str" ? "\"\"" : "0") + "\n";
        declarations += "int $" + std::to_string(1200 + i) + " = -1\n";
        // The frame number after the case: a case that cost the task its turn
        // shows a later frame than the one the run began in.
        body += variable + " = " + before + "\n" + WithVariable(kHexCases[i].statement, variable) + "\n$" +
                std::to_string(1200 + i) + " = $87\n";
    }
    EngineSession session(kSmallHiddenConfig + declarations + ":SYSTEM_START\n" + body + "Wait frames=1000\n",
                          "unreadable-hex");
    ReportCapture reports;
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(3);
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_FALSE(session.QuitRequested());

    const int64_t firstFrame = GetElementInt(1098, 0);
    EXPECT_GT(firstFrame, 0);
    for (size_t i = 0; i < kHexCases.size(); ++i) {
        const HexCase& c = kHexCases[i];
        SCOPED_TRACE(c.what);
        const uint32_t variable = static_cast<uint32_t>(1100 + i);
        const std::string type = c.type;
        if (type == "int") {
            EXPECT_EQ(std::to_string(GetElementInt(variable, 0)), c.expected);
        } else if (type == "float") {
            EXPECT_DOUBLE_EQ(GetElementDouble(variable, 0), std::stod(c.expected));
        } else {
            const char* text = GetElementString(variable, 0);
            EXPECT_STREQ(text ? text : "(none)", c.expected);
        }
        EXPECT_EQ(GetElementInt(1200 + static_cast<uint32_t>(i), 0), firstFrame);
    }
}

}  // namespace
