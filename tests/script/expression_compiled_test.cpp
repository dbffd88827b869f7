// Expressions written in the script text form, compiled by the writer tool's
// expression compiler and run by the engine's evaluator: the two must agree on
// the byte code, the precedence it encodes and the expression types.
#include <gtest/gtest.h>

#include <string>

#include "expression_test_support.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"
#include "tools/lib/expression_compiler.h"

namespace {

// SetUp declares a 2 x 3 x 4 int array whose element e holds e, a float array of four elements set
// to 0.25, and a text scalar "name". It then registers the aliases and types that the compiler
// uses to turn $grid, $ratio and $who into variable numbers.
class CompiledExpressionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateVariableTable(1100), 0);
        FillExprOpcodeTable(kExprTableNormal);
        const uint32_t sizes[3] = {2, 3, 4};
        SetVariableShape(1000, kVariableInt, 3, sizes);
        AllocIntVariable(1000, 0);
        for (int e = 0; e < 24; ++e) SetElementInt(1000, e, e);
        const uint32_t four[1] = {4};
        SetVariableShape(1001, kVariableDouble, 1, four);
        AllocFloatVariable(1001, 0.25);
        // A dimension count of 0 makes a scalar, so the sizes array is not read for this variable.
        SetVariableShape(1002, kVariableText, 0, sizes);
        AllocStringVariable(1002, "name", 4);
        names.aliases["grid"] = 1000;
        names.aliases["ratio"] = 1001;
        names.aliases["who"] = 1002;
        names.types[1000] = kVariableInt;
        names.types[1001] = kVariableDouble;
        names.types[1002] = kVariableText;
    }
    void TearDown() override { gQuitRequested = 0; }

    // A compile failure is recorded by EXPECT rather than ASSERT, so the test goes on with
    // whatever the compiler left in c.
    CompiledExpression Compile(const std::string& source) {
        CompiledExpression c;
        std::string error;
        EXPECT_TRUE(CompileExpression(source, names, &c, &error)) << source << ": " << error;
        return c;
    }
    VariableNames names;
};

// Each expression is evaluated by the type the compiler reports, so these results also test the
// type it chose. For example, "7.0 % 2" is 7 because the float path keeps the left operand, and
// $grid[1, 2, 3] + 1 reads element 1*12 + 2*4 + 3 = 23, giving 24.
TEST_F(CompiledExpressionTest, NumbersByTheCompiledExpressionType) {
    struct {
        const char* source;
        double expected;
    } cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"2 * -3", -6},
        {"7 / 2", 3},
        {"-7 % 2", -1},
        {"7.0 / 2", 3.5},
        {"7.0 % 2", 7},
        {"1 < 2 && 3 >= 3", 1},
        {"0 || 2 > 1", 1},
        {"6 & 3 | 8", 10},
        {"6 ^ 3", 5},
        {"1 + 2 == 3", 1},
        {"1 != 1", 0},
        {"$grid[1, 2, 3] + 1", 24},
        {"$grid[$grid[0, 0, 1], 0, 0]", 12},
        {"$ratio[1 + 1] * 2", 0.5},
        {"num(\"0x1F\") + 1", 32},
        {"num(\"12.5\") * 2", 24},
        {"5 / 0", 0},
    };
    for (auto& c : cases) {
        CompiledExpression e = Compile(c.source);
        ReportWatch watch;
        const uint8_t type = e.ExpressionType();
        // Only needed for the non-integer check below; for integer types the integer table is
        // compared instead.
        const double value = gEvaluatorTables.realFloat[type](e.code.data(), static_cast<uint32_t>(e.code.size()));
        const double typed = gEvaluatorTables.real[type](e.code.data(), static_cast<uint32_t>(e.code.size()));
        EXPECT_EQ(typed, c.expected) << c.source;
        if (type == kExprInteger) {
            EXPECT_EQ(gEvaluatorTables.integer[type](e.code.data(), static_cast<uint32_t>(e.code.size())),
                      static_cast<int64_t>(c.expected))
                << c.source;
        } else {
            EXPECT_EQ(value, c.expected) << c.source;
        }
        EXPECT_EQ(watch.Code(), 0) << c.source;
    }
}

TEST_F(CompiledExpressionTest, Texts) {
    struct {
        const char* source;
        std::string expected;
    } cases[] = {
        {"\"ab\" + str(12)", "ab12"},
        {"\"x\" + str(1.5)", "x1.500000"},
        {"$who + \"!\"", "name!"},
        {"\"a\\\\b\\tc\"", "a\\b\tc"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"テキスト\"", "\x83\x65\x83\x4c\x83\x58\x83\x67"},  // テキスト in Shift-JIS
    };
    for (auto& c : cases) {
        CompiledExpression e = Compile(c.source);
        ReportWatch watch;
        char out[kScriptTextCapacity] = "";
        const uint32_t length =
            gEvaluatorTables.text[e.ExpressionType()](out, e.code.data(), static_cast<uint32_t>(e.code.size()));
        EXPECT_EQ(std::string(out, length), c.expected) << c.source;
        EXPECT_EQ(watch.Code(), 0) << c.source;
    }
}

}  // namespace
