// The maths, depth projection and option commands, run on one-command scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <vector>

#include "core/error_codes.h"
#include "core/random_numbers.h"
#include "core/resource_files.h"
#include "expression_test_support.h"
#include "engine/command_handlers.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/option_flags.h"
#include "script/variables.h"

namespace math_command_tests {

// The output variables the maths tests write to, one of each variable type, so a test can see how
// a result is stored as a double, as an integer or refused by a text. All lie below the 1100
// entries that SetUp creates.
constexpr uint32_t kFloatOut = 1000;
constexpr uint32_t kIntOut = 1001;
constexpr uint32_t kTextOut = 1002;

// Each test gets a new 1100-entry variable table and the three output variables. TearDown undoes
// what the commands and runners change globally: a quit request left by a fatal report, the
// command definitions that CommandRunner writes, and the option flags that CmdSetOptionFlags sets.
class MathCommandTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateVariableTable(1100), 0);
        // Every argument in these tests reaches the handlers as expression byte code, so the
        // opcode table is filled before any command runs.
        FillExprOpcodeTable(kExprTableNormal);
        ResetSystemVariableHooks();
        Declare(kFloatOut, kVariableDouble, {});
        Declare(kIntOut, kVariableInt, {});
        Declare(kTextOut, kVariableText, {});
    }
    void TearDown() override {
        gQuitRequested = 0;
        // Clearing the definitions means the next CommandRunner resizes the list back to 256 empty
        // entries, so one test's argument modes or range types do not carry over to another.
        gCommandListTables.commands.clear();
        ResetOptionFlags();
    }
    // An empty sizes vector declares a variable with zero dimensions, used as a single element 0.
    // Any type other than int or double takes the text branch. The new variable starts at 0, 0.0
    // or the empty text, so its element 0 can be read straight after declaring it.
    static void Declare(uint32_t number, uint8_t type, std::vector<uint32_t> sizes) {
        SetVariableShape(number, type, static_cast<uint8_t>(sizes.size()), sizes.data());
        if (type == kVariableInt) AllocIntVariable(number, 0);
        else if (type == kVariableDouble) AllocFloatVariable(number, 0.0);
        else AllocStringVariable(number, "", 0);
    }
};

// One operand: its byte code and expression type.
struct Operand {
    Code code;
    // RunMath adds no argument record for a type-0 operand. The handler then sees that argument as
    // absent, and the "an absent operand is 0" case checks that it reads it as 0.
    uint8_t type = 0;  // 0: absent
};
Operand IntX(int64_t v) { return {Code().Int(v), kExprInteger}; }
Operand FloatX(double v) { return {Code().Float(v), kExprFloat}; }
// 1/2: 0 in integer arithmetic, 0.5 in float arithmetic.
Operand Half() { return {Code().Int(1).Int(2).Op('/'), kExprInteger}; }

// Runs the maths command with the output in `out`, the selectors present.
int8_t RunMath(uint32_t out, std::vector<uint8_t> selectors, const Operand& x, const Operand& y = {},
               const char* text = nullptr) {
    // The maths command (number 46) has argument ids 0 to 21. Id 0 names the output variable by
    // number through a load token. Ids 1 and 2 are the operands, in code mode. Id 3 is the text,
    // in text mode. Ids 4 to 21 are selectors, each given the literal 1 when present.
    std::vector<uint8_t> modes(22, 0);
    modes[1] = modes[2] = kArgumentModeCode;
    modes[3] = kArgumentModeText;
    CommandRunner run(46, modes);
    run.Arg(0, kExprInteger, Code().Load(static_cast<uint16_t>(out)));
    if (x.type) run.Arg(1, x.type, x.code);
    if (y.type) run.Arg(2, y.type, y.code);
    if (text) run.Arg(3, kExprTextInteger, Code().Text(text));
    for (uint8_t id : selectors) run.Arg(id, kExprInteger, Code().Int(1));
    return run.Run(CmdComputeMathFunction);
}

TEST_F(MathCommandTest, FunctionsAndTheirArithmetic) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Half() shows which functions switch to float arithmetic. Sine and cosine of 1/2 give
    // sin(0.5) and cos(0.5), while tangent gives tan(0) = 0 because the division stayed integer.
    // The absolute value of INT64_MIN is expected as 2^63 in a double, since that value has no
    // int64 form.
    struct {
        const char* name;
        uint8_t selector;
        Operand x, y;
        double expected;
    } cases[] = {
        {"sine in float arithmetic", 4, Half(), {}, std::sin(0.5)},
        {"cosine in float arithmetic", 7, Half(), {}, std::cos(0.5)},
        {"tangent in the expression's arithmetic", 10, Half(), {}, 0.0},
        {"tangent of a float", 10, FloatX(0.5), {}, std::tan(0.5)},
        {"arc sine", 5, FloatX(1.0), {}, std::numbers::pi / 2},
        {"arc cosine", 8, FloatX(-1.0), {}, std::numbers::pi},
        {"hyperbolic sine", 6, IntX(1), {}, std::sinh(1.0)},
        {"hyperbolic cosine", 9, IntX(0), {}, 1.0},
        {"hyperbolic tangent", 13, FloatX(0.5), {}, std::tanh(0.5)},
        {"arc tangent", 11, IntX(1), {}, std::numbers::pi / 4},
        {"two-argument arc tangent, second quadrant", 12, IntX(1), IntX(-1), 3 * std::numbers::pi / 4},
        {"two-argument arc tangent, y in float", 12, IntX(-1), FloatX(-0.0), -std::numbers::pi / 2},
        {"square root", 14, IntX(2), {}, std::sqrt(2.0)},
        {"absolute value of an integer", 15, IntX(-7), {}, 7.0},
        {"absolute value of a float", 15, FloatX(-2.5), {}, 2.5},
        {"absolute value of the lowest integer", 15, IntX(INT64_MIN), {}, 9223372036854775808.0},
        {"e to the power", 16, IntX(1), {}, std::numbers::e},
        {"natural logarithm", 17, FloatX(std::numbers::e), {}, 1.0},
        {"base-10 logarithm", 18, IntX(1000), {}, 3.0},
        {"power", 19, IntX(2), IntX(10), 1024.0},
        {"power with a float exponent", 19, IntX(4), FloatX(0.5), 2.0},
        {"an absent operand is 0", 7, {}, {}, 1.0},
        // Outside a function's domain the value is the maths library's own.
        {"square root of a negative number", 14, IntX(-1), {}, nan},
        {"arc sine of 2", 5, IntX(2), {}, nan},
        {"logarithm of 0", 17, IntX(0), {}, -inf},
        {"0 to the power -1", 19, IntX(0), IntX(-1), inf},
    };
    for (auto& c : cases) {
        // The output is preset to a value no case expects, so a handler that writes nothing fails
        // the comparison.
        SetElementDouble(kFloatOut, 0, -12345.0);
        ReportWatch watch;
        EXPECT_EQ(RunMath(kFloatOut, {c.selector}, c.x, c.y), kCommandContinue) << c.name;
        EXPECT_EQ(watch.Code(), 0) << c.name;
        const double got = GetElementDouble(kFloatOut, 0);
        // NaN never compares equal, so it is checked by kind. Infinities compare equal in
        // EXPECT_DOUBLE_EQ and take the other branch.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(got)) << c.name << ": " << got;
        } else {
            EXPECT_DOUBLE_EQ(got, c.expected) << c.name;
        }
    }
}

TEST_F(MathCommandTest, IntegerOutputsTruncateAndNeverTrap) {
    // Every double goes through the element setter: truncated toward zero, and
    // values without an integer (NaN, infinities) give the lowest integer, as the
    // processor's conversion does.
    struct {
        // Worked values: sqrt(10) = 3.16 gives 3, and sin(-1.0) = -0.84 gives 0, toward zero.
        // sqrt(-1) is NaN and log(0) is -inf, and both store as INT64_MIN.
        uint8_t selector;
        Operand x;
        int64_t expected;
    } cases[] = {
        {14, IntX(10), 3},
        {4, FloatX(-1.0), 0},
        {15, IntX(-5), 5},
        {14, IntX(-1), INT64_MIN},
        {17, IntX(0), INT64_MIN},
    };
    for (auto& c : cases) {
        EXPECT_EQ(RunMath(kIntOut, {c.selector}, c.x), kCommandContinue);
        EXPECT_EQ(GetElementInt(kIntOut, 0), c.expected) << int(c.selector);
    }
}

// With selectors 7 and 4, sine (4) is used. With 20 and 19, power (19) gives 3^2 = 9 instead of a
// random draw. With 21, 12 and 14, atan2(4, 1) beats CRC and square root. In each pair shown, the
// lower selector id is the one applied.
TEST_F(MathCommandTest, FirstSelectorInTheFixedOrderWins) {
    EXPECT_EQ(RunMath(kFloatOut, {7, 4}, FloatX(0.5)), kCommandContinue);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloatOut, 0), std::sin(0.5));
    EXPECT_EQ(RunMath(kFloatOut, {20, 19}, IntX(3), IntX(2)), kCommandContinue);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloatOut, 0), 9.0);
    EXPECT_EQ(RunMath(kFloatOut, {21, 12, 14}, IntX(4), IntX(1)), kCommandContinue);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloatOut, 0), std::atan2(4.0, 1.0));
    // No selector: nothing is written.
    SetElementDouble(kFloatOut, 0, 42.0);
    // With no selector the preset 42 survives, so the handler still returns continue but writes
    // nothing.
    EXPECT_EQ(RunMath(kFloatOut, {}, IntX(3)), kCommandContinue);
    EXPECT_EQ(GetElementDouble(kFloatOut, 0), 42.0);
}

TEST_F(MathCommandTest, RandomIntegersStayInTheirRange) {
    // With a fixed seed, 400 draws over bounds given as 10 then 3 stay within 3..10 and reach all
    // 8 values in that range.
    SeedRandom(5489);
    std::set<int64_t> seen;
    for (int k = 0; k < 400; ++k) {
        ASSERT_EQ(RunMath(kIntOut, {20}, IntX(10), IntX(3)), kCommandContinue);
        const int64_t v = GetElementInt(kIntOut, 0);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 10);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 8u);

    // Bounds in either order give the same value from the same draw; equal
    // bounds still use one draw.
    SeedRandom(7);
    RunMath(kIntOut, {20}, IntX(1), IntX(10));
    const int64_t first = GetElementInt(kIntOut, 0);
    // Equal bounds still consume one draw, even though the result can only be 5. The third call
    // therefore uses the seed's third draw.
    RunMath(kIntOut, {20}, IntX(5), IntX(5));
    EXPECT_EQ(GetElementInt(kIntOut, 0), 5);
    RunMath(kIntOut, {20}, IntX(1), IntX(10));
    const int64_t third = GetElementInt(kIntOut, 0);
    SeedRandom(7);
    // After reseeding, reversed bounds reproduce the first value. Calling GenerateRandom32
    // directly then uses up the draw that the equal-bounds call consumed, so the next call matches
    // the third.
    RunMath(kIntOut, {20}, IntX(10), IntX(1));
    EXPECT_EQ(GetElementInt(kIntOut, 0), first);
    GenerateRandom32();
    RunMath(kIntOut, {20}, IntX(10), IntX(1));
    EXPECT_EQ(GetElementInt(kIntOut, 0), third);

    // The whole 64-bit span and spans above 2^63 values are defined: the draw
    // added to the lower bound.
    SeedRandom(11);
    // The raw draw after seed 11 is read here, then the seed is reset. The spans of the next two
    // calls are too wide for a reduction into the range to change the draw, so each expected
    // result is the lower bound plus that same draw.
    const int64_t draw = GenerateRandom32();
    SeedRandom(11);
    EXPECT_EQ(RunMath(kIntOut, {20}, IntX(INT64_MAX), IntX(INT64_MIN)), kCommandContinue);
    EXPECT_EQ(GetElementInt(kIntOut, 0), INT64_MIN + draw);
    SeedRandom(11);
    EXPECT_EQ(RunMath(kIntOut, {20}, IntX(-2), IntX(INT64_MAX)), kCommandContinue);
    EXPECT_EQ(GetElementInt(kIntOut, 0), -2 + draw);
    // Float bounds are taken in integers.
    EXPECT_EQ(RunMath(kIntOut, {20}, FloatX(-5.9), FloatX(-3.2)), kCommandContinue);
    EXPECT_GE(GetElementInt(kIntOut, 0), -5);
    EXPECT_LE(GetElementInt(kIntOut, 0), -3);
}

TEST_F(MathCommandTest, Crc32OfTheText) {
    // 0xCBF43926 is the standard CRC-32 check value of "123456789". It lies above INT32_MAX, so
    // this also shows the 32-bit result is stored without sign extension.
    EXPECT_EQ(RunMath(kIntOut, {21}, {}, {}, "123456789"), kCommandContinue);
    EXPECT_EQ(GetElementInt(kIntOut, 0), 0xCBF43926LL);  // never negative
    EXPECT_EQ(RunMath(kIntOut, {21}, {}, {}, "\x82\xa0"), kCommandContinue);
    // Bytes above 0x7F are hashed as they stand, matching ComputeCrc32 over the same two bytes.
    EXPECT_EQ(GetElementInt(kIntOut, 0), ComputeCrc32("\x82\xa0", 2));
    SetElementInt(kIntOut, 0, 5);
    // The preset 5 shows that an absent text still writes a result: the CRC of zero bytes, which
    // is 0.
    EXPECT_EQ(RunMath(kIntOut, {21}, {}), kCommandContinue);  // no text: the empty one
    EXPECT_EQ(GetElementInt(kIntOut, 0), 0);
}

TEST_F(MathCommandTest, BadOutputsAndOperands) {
    {
        ReportWatch watch;
        // A text output is refused with a wrong-type report, but the command still returns
        // continue.
        EXPECT_EQ(RunMath(kTextOut, {14}, IntX(4)), kCommandContinue);
        EXPECT_EQ(watch.Code(), kErrorWrongValueType);
    }
    {
        // An output argument that names no variable computes nothing.
        ReportWatch watch;
        std::vector<uint8_t> modes(22, 0);
        modes[1] = kArgumentModeCode;
        CommandRunner run(46, modes);
        // Argument 0 here is the literal 3 rather than a load of variable 3. The handler reports
        // that no such variable exists, fails, and never evaluates the square root.
        run.Arg(0, kExprInteger, Code().Int(3)).Arg(1, kExprInteger, Code().Int(4)).Arg(14, kExprInteger, Code().Int(1));
        EXPECT_EQ(run.Run(CmdComputeMathFunction), kCommandFailed);
        EXPECT_EQ(watch.Code(), kErrorNoSuchVariable);
    }
    {
        // An operand that fails to evaluate writes nothing.
        Declare(1005, kVariableInt, {2});
        SetElementDouble(kFloatOut, 0, 42.0);
        ReportWatch watch;
        // Element 3 of a two-element array fails during operand evaluation. The command fails and
        // the preset 42 shows the output was not touched.
        EXPECT_EQ(RunMath(kFloatOut, {14}, {Code().Element(1005, {3}), kExprInteger}), kCommandFailed);
        EXPECT_EQ(watch.Code(), kErrorIndexOutOfRange);
        EXPECT_EQ(GetElementDouble(kFloatOut, 0), 42.0);
    }
}

// ---- Depth projection -------------------------------------------------------------

constexpr uint32_t kInts = 1010;
constexpr uint32_t kFloats = 1011;

// The projection command (number 47) takes two arrays by variable number: id 0 is the integer
// settings array and id 1 is the float array. Its results land in float elements 31 to 34.
int8_t RunProjection(bool withInts = true, bool withFloats = true) {
    CommandRunner run(47, {0, 0});
    if (withInts) run.Arg(0, kExprInteger, Code().Load(kInts));
    if (withFloats) run.Arg(1, kExprInteger, Code().Load(kFloats));
    return run.Run(CmdProjectDepthPosition);
}

TEST_F(MathCommandTest, ProjectionWithoutDepth) {
    Declare(kInts, kVariableInt, {8});
    Declare(kFloats, kVariableDouble, {35});
    // Integer element 7 set to 1 selects the case where no depth is applied. Outputs 33 and 34
    // come out equal to inputs 16 and 17 (50 and 30).
    SetElementInt(kInts, 7, 1);
    SetElementDouble(kFloats, 13, 100);
    SetElementDouble(kFloats, 14, 40);
    SetElementDouble(kFloats, 16, 50);
    SetElementDouble(kFloats, 17, 30);
    SetElementDouble(kFloats, 18, 20);
    SetElementDouble(kFloats, 19, 10);
    ASSERT_EQ(RunProjection(), kCommandContinue);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 31), 90.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 32), 37.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 33), 50.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 34), 30.0);
}

TEST_F(MathCommandTest, ProjectionWithDepth) {
    Declare(kInts, kVariableInt, {8});
    Declare(kFloats, kVariableDouble, {35});
    SetElementInt(kInts, 5, 640);
    SetElementInt(kInts, 6, 480);
    SetElementDouble(kFloats, 16, 100);
    SetElementDouble(kFloats, 17, 100);
    ASSERT_EQ(RunProjection(), kCommandContinue);
    // With depth 0 the position lands at the centre of the 640 by 480 screen set in integer
    // elements 5 and 6, and the size is the unscaled 100 by 100.
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 31), 320.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 32), 240.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 33), 100.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 34), 100.0);

    // 100 depth units further away halve the size; with separate layers and an
    // offset the third scale factor applies.
    SetElementDouble(kFloats, 15, 100);  // P2 = 1/2
    ASSERT_EQ(RunProjection(), kCommandContinue);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 33), 50.0);
    SetElementInt(kInts, 1, 1);
    SetElementInt(kInts, 4, 1);
    SetElementDouble(kFloats, 24, -100);  // P3 = 2
    SetElementDouble(kFloats, 13, 10);
    SetElementDouble(kFloats, 20, 100);   // r20 = 1
    SetElementDouble(kFloats, 22, 5);
    SetElementDouble(kFloats, 25, 3);
    ASSERT_EQ(RunProjection(), kCommandContinue);
    // X0 = 320 + 0 + (0 - 0 - 1 * 0) * 1; Tx = 0 + ((10 + 5) * 1 - 0 - 3) * 2 = 24.
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 31), 344.0);
    // The size doubles because P3 = 2 replaces the earlier factor of 1/2 once the separate-layer
    // and offset switches (integer elements 1 and 4) are on.
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 33), 200.0);
    // Without the offset: Tx = (10 * 1 - 0) * P2 = 5.
    SetElementInt(kInts, 4, 0);
    ASSERT_EQ(RunProjection(), kCommandContinue);
    // 320 + 5, and the size is back to 100 * P2 = 50.
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 31), 325.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 33), 50.0);
}

TEST_F(MathCommandTest, ProjectionOutputsAndMissingArrays) {
    // A 33-element float array receives x and y only; short integer arrays read 0.
    Declare(kInts, kVariableInt, {7});
    // The float array has only 33 elements, so only the x and y results (31 and 32) are written.
    // The integer array lacks element 7, which reads as 0 and takes the depth path.
    Declare(kFloats, kVariableDouble, {33});
    SetElementInt(kInts, 5, 640);
    SetElementInt(kInts, 6, 480);
    SetElementDouble(kFloats, 16, 100);
    ASSERT_EQ(RunProjection(), kCommandContinue);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 31), 320.0);
    EXPECT_DOUBLE_EQ(GetElementDouble(kFloats, 32), 240.0);

    // An integer array as output receives truncated values.
    Declare(1012, kVariableInt, {35});
    SetElementInt(1012, 16, 3);
    SetElementInt(1012, 18, 10);
    {
        CommandRunner run(47, {0, 0});
        run.Arg(0, kExprInteger, Code().Load(kInts)).Arg(1, kExprInteger, Code().Load(1012));
        EXPECT_EQ(run.Run(CmdProjectDepthPosition), kCommandContinue);
    }
    EXPECT_EQ(GetElementInt(1012, 31), 329);  // 320 + (100 - 3) * 10 / 100 = 329.7
    // The size from element 16 (3) is stored truncated into the integer array.
    EXPECT_EQ(GetElementInt(1012, 33), 3);

    // A text array: each of the four stores is reported, the command still ends well.
    Declare(1013, kVariableText, {35});
    {
        ReportWatch watch;
        CommandRunner run(47, {0, 0});
        run.Arg(0, kExprInteger, Code().Load(kInts)).Arg(1, kExprInteger, Code().Load(1013));
        EXPECT_EQ(run.Run(CmdProjectDepthPosition), kCommandContinue);
        // The four results are stored one by one. Each store into the text array is reported, and
        // none of them stops the command.
        EXPECT_EQ(watch.Codes(), std::vector<int>(4, kErrorWrongValueType));
    }

    // Without either array nothing happens.
    SetElementDouble(kFloats, 31, -1);
    EXPECT_EQ(RunProjection(false, true), kCommandContinue);
    EXPECT_EQ(RunProjection(true, false), kCommandContinue);
    EXPECT_EQ(GetElementDouble(kFloats, 31), -1.0);
}

// ---- Option flags ---------------------------------------------------------------------

TEST_F(MathCommandTest, OptionFlagsTakeTheLowByteOfPresentArguments) {
    ResetOptionFlags();
    // After a reset every flag holds 1, so a flag that differs from 1 is one the command wrote.
    for (int f = 0; f < kOptionFlagCount; ++f) ASSERT_EQ(gOptionFlags[f], 1) << f;
    CommandRunner run(13, std::vector<uint8_t>(106, 0));
    // Argument id k sets flag k-1. Id 2 sets flag 1 to 0, id 10 sets flag 9 to the low byte of
    // 0x1FF (0xFF), and id 105 sets flag 104 to 7. Flags with no argument keep 1.
    run.Arg(2, kExprInteger, Code().Int(0)).Arg(10, kExprInteger, Code().Int(0x1FF)).Arg(105, kExprInteger,
                                                                                          Code().Int(7));
    EXPECT_EQ(run.Run(CmdSetOptionFlags), kCommandContinue);
    EXPECT_EQ(gOptionFlags[1], 0);
    EXPECT_EQ(gOptionFlags[9], 0xFF);
    EXPECT_EQ(gOptionFlags[104], 7);
    for (int f : {0, 2, 8, 10, 103, 105, 127}) EXPECT_EQ(gOptionFlags[f], 1) << f;

    // A failing argument changes nothing.
    CommandRunner bad(13, std::vector<uint8_t>(4, 0), {0, 0, 0, 3});
    bad.Arg(2, kExprInteger, Code().Int(5)).Arg(3, kExprInteger, Code().Int(9));
    ReportWatch watch;
    EXPECT_EQ(bad.Run(CmdSetOptionFlags), kCommandFailed);
    EXPECT_EQ(gOptionFlags[1], 0);
}

// ---- Commands that only check their arguments ------------------------------------------

TEST_F(MathCommandTest, ArgumentOnlyCommandsCheckTheirOwnDefinition) {
    struct {
        uint32_t command;
        int8_t (*handler)();
    } commands[] = {
        {14, CmdCheckArgumentsOnly14}, {52, CmdCheckArgumentsOnly52}, {53, CmdCheckArgumentsOnly53},
        {54, CmdCheckArgumentsOnly54}, {59, CmdCheckArgumentsOnly59}, {71, CmdCheckArgumentsOnly71},
    };
    for (auto& c : commands) {
        // Argument 0 must be at least 1 (range type 2) in this command's own definition.
        for (int64_t value : {1, 0}) {
            // Each handler is run under its own command number with a fresh definition. A handler
            // that checked a different command's definition would then find no range rule, and
            // would accept the 0.
            CommandRunner run(c.command, {0}, {2});
            run.Arg(0, kExprInteger, Code().Int(value));
            ReportWatch watch;
            EXPECT_EQ(run.Run(c.handler), value ? kCommandContinue : kCommandFailed) << c.command;
            // A rejected value fails the command with the single report 101010. An accepted one
            // reports nothing.
            EXPECT_EQ(watch.Code(), value ? 0 : 101010) << c.command;
        }
    }
}

}  // namespace math_command_tests
