// The writer's byte code run by the engine's evaluator: what a script author writes
// in the text form is what the engine computes.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"
#include "script_test_support.h"
#include "tools/lib/expression_compiler.h"

namespace {

class WriterEvaluation : public testing::Test {
protected:
    // Builds a 2 x 3 integer grid at 1000 whose element e holds e * 10, a float 2.5 at 1001 and
    // the text "ab" at 1002. It also gives the compiler the alias grid and each variable's type;
    // the second argument of SetVariableShape matches the type recorded in names_.types.
    void SetUp() override {
        ASSERT_EQ(CreateVariableTable(1100), 0);
        FillExprOpcodeTable(kExprTableNormal);
        ResetSystemVariableHooks();
        gEvalDeclareMode = 0;
        const uint32_t grid[] = {2, 3};
        SetVariableShape(1000, 1, 2, grid);
        AllocIntVariable(1000, 0);
        for (int e = 0; e < 6; ++e) SetElementInt(1000, e, e * 10);
        SetVariableShape(1001, 2, 0, nullptr);
        AllocFloatVariable(1001, 2.5);
        SetVariableShape(1002, 3, 0, nullptr);
        AllocStringVariable(1002, "ab", 2);
        names_.aliases["grid"] = 1000;
        names_.types = {{1000, 1}, {1001, 2}, {1002, 3}};
    }
    void TearDown() override { gQuitRequested = 0; }

    // A compile failure is recorded as a test failure, and whatever was compiled is still
    // returned.
    CompiledExpression Compile(const char* source) {
        CompiledExpression out;
        std::string error;
        EXPECT_TRUE(CompileExpression(source, names_, &out, &error)) << source << ": " << error;
        return out;
    }

    VariableNames names_;
};

TEST_F(WriterEvaluation, NumbersComeOutAsWritten) {
    struct Case {
        const char* source;
        double expected;
    };
    // Elements are laid out row-major: $grid[1, 2] is element 1 * 3 + 2 = 5, holding 50, and
    // $1000[0, 2] + $1000[1, 0] is 20 + 30. & binds tighter than ^, so 6 & 3 ^ 1 is 2 ^ 1 = 3.
    const Case cases[] = {
        {"1 + 2 * 3", 7},
        {"(1 + 2) * 3", 9},
        {"10 - 4 - 3", 3},
        {"-7 % 2", -1},
        {"7 / 2", 3},
        {"7 / 2.0", 3.5},
        {"-$1001", -2.5},
        {"$1001 * 2", 5},
        {"$grid[1, 2]", 50},
        {"$1000[0, 1 + 1] + $1000[1, 0]", 50},
        {"5000000000 * 2", 10000000000.0},
        {"-9223372036854775807 - 1 < 0", 1},
        {"0x10 | 1", 17},
        {"6 & 3 ^ 1", 3},
        {"1 < 2 && 3 >= 4 || 5 != 6", 1},
        {"2 <= 1", 0},
        {"\"ab\" == $1002", 1},
        {"\"ab\" != $1002", 0},
        {"num(\"0x1F\") + 1", 32},
        {"num(\"12.5\") * 2", 24},  // an integer expression: "i" truncates
    };
    for (const Case& c : cases) {
        CompiledExpression code = Compile(c.source);
        // Float expressions run through the real table and all others through the integer table.
        // The integer result is widened to double so one expected column serves both; integer
        // division and remainder truncate, as 7 / 2 = 3 and -7 % 2 = -1 show.
        double value = code.ExpressionType() == kExprFloat
                           ? gEvaluatorTables.real[kExprFloat](code.code.data(), static_cast<uint32_t>(code.code.size()))
                           : static_cast<double>(gEvaluatorTables.integer[code.ExpressionType()](
                                 code.code.data(), static_cast<uint32_t>(code.code.size())));
        EXPECT_EQ(value, c.expected) << c.source;
        EXPECT_EQ(gQuitRequested.load(), 0) << c.source;
    }
}

TEST_F(WriterEvaluation, TextsComeOutAsWritten) {
    struct Case {
        const char* source;
        const char* expected;
    };
    // An unknown escape keeps only the character after the backslash, so \q gives q.
    const Case cases[] = {
        {"\"ab\" + \"cd\"", "abcd"},
        {"$1002 + str(5 * 3)", "ab15"},
        {"str(1.5)", "1.500000"},
        {"\"say \\\"hi\\\"\"", "say \"hi\""},
        {"\"a\\\\b\"", "a\\b"},
        {"\"a\\nb\\tc\"", "a\nb\tc"},
        {"\"a\\qb\"", "aqb"},
        // ソ ends in a backslash byte; 表 likewise: they stay whole.
        {"\"ソ表\" + \"!\"", "\x83\x5C\x95\x5C!"},
        {"\"\\\"'`|~#\"", "\"'`|~#"},
    };
    for (const Case& c : cases) {
        CompiledExpression code = Compile(c.source);
        char out[kScriptTextCapacity] = {};
        gEvaluatorTables.text[code.ExpressionType()](out, code.code.data(), static_cast<uint32_t>(code.code.size()));
        EXPECT_STREQ(out, c.expected) << c.source;
        EXPECT_EQ(gQuitRequested.load(), 0) << c.source;
    }
}

// What the compiler accepts at its limits the engine runs: element references
// nested 128 deep, negations as deep, and 1024 values held at once.
TEST_F(WriterEvaluation, ExpressionsAtTheCompilersLimitsRun) {
    // $1003 is a one-element integer array holding 5. Each nested reference reads 5, minus 5
    // indexes element 0, and the outermost reference yields 5; the 128 negations cancel in pairs.
    const uint32_t one[] = {1};
    SetVariableShape(1003, 1, 1, one);
    AllocIntVariable(1003, 5);
    struct Case {
        const char* what;
        std::string source;
        int64_t expected;
    };
    const Case cases[] = {
        {"128 element references", "$1003[" + NestText(127, "$1003[", "0", "] - 5") + "]", 5},
        {"128 negations", NestText(128, "- ", "$1003", ""), 5},
        {"1024 values", ExpressionHoldingValues(1024), 1},
    };
    for (const Case& c : cases) {
        CompiledExpression code = Compile(c.source.c_str());
        EXPECT_EQ(EvalExprInt(code.code.data(), static_cast<uint32_t>(code.code.size())), c.expected) << c.what;
        EXPECT_EQ(gQuitRequested.load(), 0) << c.what;
    }
}

TEST_F(WriterEvaluation, TargetsNameTheirElement) {
    // After evaluation, gEvalVariableRef names the element reached: $grid[1, 1] is element 1 * 3 +
    // 1 = 4.
    CompiledExpression code = Compile("$grid[1, 1]");
    EXPECT_TRUE(code.namesElement);
    EvalExprInt(code.code.data(), static_cast<uint32_t>(code.code.size()));
    EXPECT_EQ(gEvalVariableRef.number, 1000u);
    EXPECT_EQ(gEvalVariableRef.element, 4);
    // whole(...) marks the whole variable rather than one element.
    code = Compile("whole($1002)");
    EvalExprInt(code.code.data(), static_cast<uint32_t>(code.code.size()));
    EXPECT_EQ(gEvalVariableRef.number, 1002u);
    EXPECT_EQ(gEvalVariableRef.wholeVariable, 1);
}

}  // namespace
