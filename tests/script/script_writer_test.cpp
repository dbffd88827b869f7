// The script text writer: expression byte code, the text form and the layouts of
// the files that only other parts of the engine read.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "core/resource_files.h"
#include "script_test_support.h"
#include "tests/support/bounded_child.h"
#include "tests/support/test_paths.h"
#include "tools/lib/command_definitions.h"
#include "tools/lib/expression_compiler.h"

namespace {

// An expression, its expected DescribeByteCode listing, and the ExpressionType the compiler must
// report.
struct ExpressionCase {
    const char* source;
    const char* code;
    uint8_t type;
};

TEST(ExpressionCompiler, EmitsPostfixByteCodeWithTheSmallestLiterals) {
    VariableNames names;
    names.aliases["score"] = 1000;
    names.types[1001] = 2;  // float
    names.types[1002] = 3;  // text
    const ExpressionCase cases[] = {
        {"5", "B5", 1},
        {"-5", "B-5", 1},
        {"300", "W300", 1},
        {"-70000", "I-70000", 1},
        {"5000000000", "L5000000000", 1},
        {"-9223372036854775808", "L-9223372036854775808", 1},
        {"0x1F", "B31", 1},
        {"1.5", "F1.5", 2},
        {"1 + 2 * 3", "B1 B2 B3 * +", 1},
        {"(1 + 2) * 3", "B1 B2 + B3 *", 1},
        {"10 - 4 - 3", "B10 B4 - B3 -", 1},
        {"7 % 2 / 1", "B7 B2 % B1 /", 1},
        {"-$1000", "H1000 R", 1},
        {"$score", "H1000", 1},
        {"$1001 + 1", "H1001 B1 +", 2},
        {"$1000[1 + 1, 2]", "V1000 B1 B1 + B2 )", 1},
        {"$1001[2]", "V1001 B2 )", 2},
        {"$1000[$1000[0]]", "V1000 V1000 B0 ) )", 1},
        {"whole($1000)", "v1000", 1},
        {"1 < 2 && 3 >= 4 || 5 != 6", "B1 B2 < B3 B4 Z & B5 B6 ! |", 1},
        {"1 <= 2 == 0", "B1 B2 S B0 =", 1},
        {"1 | 2 ^ 3 & 4", "B1 B2 B3 B4 A ^ O", 1},
        {"\"ab\" + \"cd\"", "M\"ab\" M\"cd\" +", 3},
        {"$1002 + str(1.5)", "H1002 F1.5 s +", 4},
        {"\"a\" == $1002", "M\"a\" H1002 =", 1},
        {"num(\"12\") + 1", "M\"12\" i B1 +", 1},
        {"\"say \\\"hi\\\"\"", "M'say \"hi\"'", 3},
        {"\"a\\\\b\\n\"", "M\"a\\\\b\\n\"", 3},
    };
    for (const ExpressionCase& c : cases) {
        CompiledExpression out;
        std::string error;
        ASSERT_TRUE(CompileExpression(c.source, names, &out, &error)) << c.source << ": " << error;
        EXPECT_EQ(DescribeByteCode(out.code), c.code) << c.source;
        EXPECT_EQ(out.ExpressionType(), c.type) << c.source;
    }
}

TEST(ExpressionCompiler, WritesTextAsShiftJisAndPicksADelimiterOutsideIt) {
    VariableNames names;
    CompiledExpression out;
    std::string error;
    // ソ is 0x83 0x5C: its trail byte is a backslash that must stay inside the character.
    ASSERT_TRUE(CompileExpression("\"ソ\"", names, &out, &error)) << error;
    // The size 4 counts both delimiters around the two bytes of the character.
    EXPECT_EQ(out.code, (std::vector<uint8_t>{'M', 4, 0, '"', 0x83, 0x5C, '"'}));
    // Every usual delimiter is taken: a free control byte is used.
    ASSERT_TRUE(CompileExpression(R"("\"'`|~#")", names, &out, &error)) << error;
    ASSERT_GT(out.code.size(), 4u);
    // The delimiter follows the three-byte header and also closes the literal. size - 5 leaves out
    // the header, the opening byte and the closing byte, and no interior byte may equal the
    // delimiter.
    uint8_t delimiter = out.code[3];
    EXPECT_EQ(out.code.back(), delimiter);
    EXPECT_EQ(std::memchr(out.code.data() + 4, delimiter, out.code.size() - 5), nullptr);
}

TEST(ExpressionCompiler, RefusesMixedOrMalformedExpressions) {
    VariableNames names;
    names.types[1002] = 3;
    // Mixed types, broken syntax, unknown names or functions, an out-of-range variable number and
    // a literal too large for 64 bits must each fail with a message.
    for (const char* source : {"1 + \"a\"", "\"a\" - \"b\"", "\"a\" < \"b\"", "-\"a\"", "\"open", "$1000[1",
                               "$nobody", "$1000[\"x\"]", "str(\"a\")", "num(1)", "1 +", "(1", "1 2",
                               "99999999999999999999", "sqrt(2)", "$70000", "$1002 * 2"}) {
        CompiledExpression out;
        std::string error;
        EXPECT_FALSE(CompileExpression(source, names, &out, &error)) << source;
        EXPECT_FALSE(error.empty()) << source;
    }
}

// The engine runs element references nested at most 128 deep and holds at most
// 1024 values: the compiler refuses deeper nesting of any kind and fuller
// stacks, with a message, and far deeper text never exhausts its own stack.
// (The far deeper texts are compiled in a child on an 8 MB stack: a broken
// limit fails this test, not the whole test program.)
TEST(ExpressionCompiler, RefusesNestingAndStacksTheEngineCannotRun) {
    struct Case {
        const char* what;
        std::string source;
        bool accepted;
    };
    // Every refusal must also carry 160020 in its message.
    auto check = [](const Case& c) {
        CompiledExpression out;
        std::string error;
        EXPECT_EQ(CompileExpression(c.source, VariableNames{}, &out, &error), c.accepted) << c.what << ": " << error;
        if (!c.accepted) {
            EXPECT_NE(error.find("160020"), std::string::npos) << c.what << ": " << error;
        }
    };
    const Case cases[] = {
        {"128 brackets", NestText(128, "(", "1", ")"), true},
        {"129 brackets", NestText(129, "(", "1", ")"), false},
        {"128 element references", NestText(128, "$1000[", "0", "]"), true},
        {"129 element references", NestText(129, "$1000[", "0", "]"), false},
        {"128 signs", NestText(128, "- ", "$1000", ""), true},
        {"129 signs", NestText(129, "- ", "$1000", ""), false},
        {"128 functions", NestText(64, "num(str(", "1", "))"), true},
        {"130 functions", NestText(65, "num(str(", "1", "))"), false},
        {"1024 values", ExpressionHoldingValues(1024), true},
        {"1025 values", ExpressionHoldingValues(1025), false},
    };
    for (const Case& c : cases) check(c);
    const Case farDeeper[] = {
        {"200000 brackets", NestText(200000, "(", "1", ")"), false},
        {"200000 right operands", NestText(200000, "1+(", "1", ")"), false},
        {"200000 element references", NestText(200000, "$1000[", "0", "]"), false},
        {"200000 signs", NestText(200000, "-", "$1000", ""), false},
    };
    for (const Case& c : farDeeper) {
        const ::testing::AssertionResult compiled = RunInBoundedChild([&] { check(c); });
        EXPECT_TRUE(compiled) << c.what;
    }
}

TEST(CommandDefinitions, CoverEverySlotWithArgumentsTheEngineCanIndex) {
    const auto& definitions = BuiltInCommandDefinitions();
    // There are 104 slots, numbered 0 to 103, the range the text form accepts for a numeric
    // command.
    ASSERT_EQ(definitions.size(), 104u);
    for (size_t slot = 0; slot < definitions.size(); ++slot) {
        EXPECT_FALSE(definitions[slot].name.empty()) << slot;
        EXPECT_LE(definitions[slot].arguments.size(), 100u) << slot;
        // Names must be unique within a command, or the text form could not tell them apart.
        std::set<std::string> seen;
        for (const ArgumentDefinitionEntry& argument : definitions[slot].arguments)
            EXPECT_TRUE(seen.insert(argument.name).second) << slot << " " << argument.name;
    }
    // Name lookup ignores case: setlayer finds SetLayer at slot 1.
    EXPECT_EQ(FindCommandByName("setlayer"), 1);
    EXPECT_EQ(FindArgumentByName(1, "file"), 29);
    // Arguments the generic evaluation must not touch: the flow indexes, the raw
    // message text, the declaration targets.
    EXPECT_EQ(definitions[41].arguments[1].mode, 3);
    EXPECT_EQ(definitions[30].arguments[2].mode, 3);
    EXPECT_EQ(definitions[91].arguments[0].mode, 2);
    EXPECT_EQ(definitions[36].arguments[0].mode, 3);
    EXPECT_EQ(definitions[69].arguments[1].rangeType, 16);
    EXPECT_EQ(definitions[72].arguments[2].mode, 1);
}

TEST(ScriptTextForm, RefusesBrokenStructureWithTheLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Only part of each message is matched, so the rest of the wording may change.
    const Case cases[] = {
        {"Frobnicate x=1", "line 1: unknown command"},
        {"Wait frames=1\nend", "line 2: end without"},
        {":A\nWait frames=1\n:A\nWait frames=1", "line 3: label A is defined twice"},
        {"if 1\nelse\nelif 2\nend", "line 3: elif after else"},
        {"if 1\nWait frames=1", "has no end"},
        {"loop 2\nelse\nend", "line 2: else outside an if block"},
        {"file 0 \"a.txt\"\nWait frames=1\nfile 2 \"b.txt\"\nWait frames=1", "numbered 0 to 1"},
        {"Wait frames=1\n:LAST", "stands after the last command"},
        {"Wait nosuch=1", "has no argument 'nosuch'"},
        {"Wait 0=1 0=", "has no value"},
        {"200 0=1", "not 0..103"},
        {"int $1000 = 1.5", "takes an integer"},
        {"int $1000[1,2,3,4,5,6,7,8,9] = 1", "at most 8 dimensions"},
        {"$1000 + 1 = 2", "must be a variable"},
        {"config width=abc", "needs a number"},
        // Declarations with nothing before the '=' or nothing at all.
        {"config\nstr = $r", "line 2: a declaration needs a variable number"},
        {"int = 5", "line 1: a declaration needs a variable number"},
        {"global str", "line 1: a declaration needs a variable number"},
    };
    for (const Case& c : cases) {
        ScriptProject project;
        std::string error;
        EXPECT_FALSE(CompileScriptText(c.text, &project, &error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " gave: " << error;
    }
}

// A configuration the engine would stop on at start-up (with only a generic
// "value out of range") is refused where it is written.
TEST(ScriptTextForm, ConfigurationValuesTheEngineRefusesAreRefusedWithTheLine) {
    struct Case {
        const char* config;
        bool accepted;
    };
    // Width must lie in 128..8192 and height in 16..8192, except that 0 by 0 is accepted; thread
    // takes 1 but not 2.
    const Case cases[] = {
        {"config width=100", false},
        {"config width=127 height=600", false},
        {"config width=800 height=8193", false},
        {"config width=8193 height=600", false},
        {"config width=640 height=15", false},
        {"config width=0 height=600", false},
        {"config width=-1", false},
        {"config thread=2", false},
        {"config width=0 height=0", true},
        {"config width=128 height=16", true},
        {"config width=8192 height=8192 thread=1", true},
    };
    for (const Case& c : cases) {
        ScriptProject project;
        std::string error;
        const std::string text = "# a game\n" + std::string(c.config) + "\n:SYSTEM_START\nWait frames=1\n";
        EXPECT_EQ(CompileScriptText(text, &project, &error), c.accepted) << c.config << " gave: " << error;
        if (!c.accepted) {
            EXPECT_EQ(error.rfind("line 2: ", 0), 0u) << c.config << " gave: " << error;
        }
    }
}

TEST(ScriptTextForm, CommandArgumentsTakeIdsNamesOperatorsTypesAndRawText) {
    ScriptProject project;
    std::string error;
    // The text opens with a UTF-8 byte order mark, which the compiler must skip. Arguments may be
    // named (path is id 0, x is 3, y is 4), numbered (5=1) or numbered with a type (2:f=3 gives
    // expression type 2), and += and -= become assignOperator 1 and 2.
    ASSERT_TRUE(CompileScriptText("\xEF\xBB\xBFSetLayer path=\"bg\" 5=1 x+=10 y-=$1000 2:f=3\n"
                                  "AppendMessageText text=@\"Hi\"\n"
                                  "EndMessageText\n",
                                  &project, &error))
        << error;
    const auto& script = project.scripts[0];
    ASSERT_EQ(script.size(), 3u);
    const auto& layer = script[0].arguments;
    ASSERT_EQ(layer.size(), 5u);
    EXPECT_EQ(layer[0].argumentId, 0);
    EXPECT_EQ(layer[0].expressionType, 3);
    EXPECT_EQ(layer[1].argumentId, 5);
    EXPECT_EQ(layer[2].argumentId, 3);
    EXPECT_EQ(layer[2].assignOperator, 1);
    EXPECT_EQ(layer[3].argumentId, 4);
    EXPECT_EQ(layer[3].assignOperator, 2);
    EXPECT_EQ(DescribeByteCode(layer[3].code), "H1000");
    EXPECT_EQ(layer[4].argumentId, 2);
    EXPECT_EQ(layer[4].expressionType, 2);
    // Raw @ text is stored as its bytes plus a terminating NUL, not as byte code.
    EXPECT_EQ(script[1].arguments[0].code, (std::vector<uint8_t>{'H', 'i', 0}));
    // The end of a message always carries one record.
    EXPECT_EQ(script[2].commandNumber, 64);
    EXPECT_EQ(script[2].arguments.size(), 1u);
}

TEST(CompiledFileLayouts, ConfigurationFileFieldsSitAtTheirOffsets) {
    ConfigFileFields config;
    config.width = 800;
    config.height = 600;
    config.gameThread = 1;
    config.debug = 1;
    config.title = "Demo";
    ByteBuffer file = BuildConfigFile(config);
    // The file holds 66 bytes of fixed fields followed by the 4-byte title, whose length is a
    // 16-bit value at offset 64.
    ASSERT_EQ(file.size(), 66u + 4u);
    auto u32 = [&](size_t offset) {
        uint32_t v;
        std::memcpy(&v, file.data() + offset, 4);
        return v;
    };
    EXPECT_EQ(u32(16), 800u);
    EXPECT_EQ(u32(20), 600u);
    EXPECT_EQ(u32(24), 1u);
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + 28, file.begin() + 32), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(file[36], 1);
    EXPECT_EQ(file[37], 2);
    EXPECT_EQ(u32(40), 1u);
    EXPECT_EQ(u32(44), 1u);
    EXPECT_EQ(u32(48), 1u);
    EXPECT_EQ(file[64] | file[65] << 8, 4);
    EXPECT_EQ(std::string(file.begin() + 66, file.end()), "Demo");
}

TEST(CompiledFileLayouts, ErrorTextFileHoldsCodeTextRecords) {
    ByteBuffer file = BuildErrorTextFile({{101000, "a %s"}, {900050, ""}});
    // Expected layout: eight zero bytes, the record count and a zero word, then each code followed
    // by its NUL-terminated text. An empty text still gets its NUL.
    ByteBuffer expected(8, 0);
    PutU32(expected, 2);
    PutU32(expected, 0);
    PutU32(expected, 101000);
    for (char c : std::string("a %s")) expected.push_back(static_cast<uint8_t>(c));
    expected.push_back(0);
    PutU32(expected, 900050);
    expected.push_back(0);
    EXPECT_EQ(file, expected);
    // The defaults stay within the table of 256 texts.
    EXPECT_LE(DefaultErrorTexts().size(), 256u);
}

TEST(CompiledFileLayouts, LabelIndexPointsAtTheFirstLabelOfEachTopByte) {
    std::vector<LabelEntry> labels;
    for (int i = 0; i < 40; ++i) labels.push_back({"L" + std::to_string(i), static_cast<uint32_t>(i)});
    ByteBuffer file = BuildLabelFile(labels);
    // The count sits at offset 8 and the 256-entry first index at offset 12, so records start at
    // 12 + 256 * 4 = 1036.
    uint32_t count, first[256];
    std::memcpy(&count, file.data() + 8, 4);
    std::memcpy(first, file.data() + 12, sizeof first);
    ASSERT_EQ(count, 40u);
    std::vector<uint32_t> crcs;
    size_t position = 1036;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t length = file[position];
        uint32_t crc;
        std::memcpy(&crc, file.data() + position + 1 + length, 4);
        EXPECT_EQ(crc, ComputeCrc32(file.data() + position + 1, length));
        crcs.push_back(crc);
        // A record is a length byte, the name, its CRC-32 and eight further bytes: 1 + length + 4
        // + 8 = 13 + length.
        position += 13 + length;
    }
    EXPECT_EQ(position, file.size());
    EXPECT_TRUE(std::is_sorted(crcs.begin(), crcs.end()));
    // first[top] must be the position of the first label whose CRC top byte is at least top. A top
    // byte that no label uses points at the next label, or at count when none follows.
    for (uint32_t top = 0; top < 256; ++top) {
        uint32_t expected = 0;
        while (expected < count && (crcs[expected] >> 24) < top) ++expected;
        EXPECT_EQ(first[top], expected) << top;
    }
}

TEST(QbcProgram, WritesTheFolderOrReportsTheLine) {
    std::filesystem::path dir = MakeTempDir("qbc");
    std::filesystem::path source = dir / "game.txt";
    {
        std::ofstream out(source);
        out << ":SYSTEM_START\nWait frames=1\nEndProgram\n";
    }
    auto quoted = [](const std::filesystem::path& path) { return "'" + path.string() + "'"; };
    // Paths are single-quoted so the shell passes a folder with spaces as one argument.
    std::string command = quoted(ToolPath("qv-qbc")) + " " + quoted(source) + " " + quoted(dir / "qvbin");
    // A good script makes the tool exit 0 and write each of the eight listed files.
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"qvc.qbn", "qvt.qbn", "qvt_list.qbn", "qvv.qbn", "qvl.qbn", "qve.qbn", "qvcfg.qbn",
                             "qvt00000.qbn"})
        EXPECT_TRUE(std::filesystem::exists(dir / "qvbin" / name)) << name;
    {
        std::ofstream out(source);
        out << "Wait frames=1\nend\n";
    }
    // Standard error goes to err.txt so the reported line can be checked.
    std::string failing = command + " 2>" + quoted(dir / "err.txt");
    EXPECT_NE(std::system(failing.c_str()), 0);
    std::ifstream err(dir / "err.txt");
    std::string message((std::istreambuf_iterator<char>(err)), {});
    EXPECT_NE(message.find("line 2"), std::string::npos) << message;

    // An expression nested far beyond what the engine runs is refused with its
    // line, like any other fault, and the program ends by itself.
    {
        std::ofstream out(source);
        out << ":SYSTEM_START\n$1000 = " << std::string(100000, '(') << "1" << std::string(100000, ')') << "\n";
    }
    const int status = std::system(failing.c_str());
    // WIFEXITED is true only for a normal exit, so a crash from deep nesting fails here rather
    // than passing as a nonzero status.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream deepErr(dir / "err.txt");
    message.assign(std::istreambuf_iterator<char>(deepErr), {});
    EXPECT_NE(message.find("line 2: expression nested more than 128 levels"), std::string::npos) << message;
    EXPECT_LT(message.size(), 400u) << "the message quotes only the start of the expression";
}

}  // namespace
