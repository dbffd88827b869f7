/*
 * Tests how a command's compiled argument records become argument slots. CommandFixture builds a
 * definition with one mode and range type per argument id, appends each argument's byte code to
 * one shared pool, and evaluates the records through EvaluateArgumentRecords; the tests then read
 * gArgumentSlots, FindArgument and HasArgument. The slots are global and outlive a command, so
 * several tests evaluate one command first and check what the next one clears, keeps or leaves
 * untouched. The range test calls CheckArgumentRange directly, with a local window record as
 * window 0 for the game size.
 */
#include "core/error_codes.h"
#include "script/command_arguments.h"

#include "engine/engine_windows.h"
#include "engine/command_handlers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expression_test_support.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace {

// One command as the command list defines it and as a compiled script holds it.
struct CommandFixture {
    // Names, modes and range types are indexed by argument id, while records hold arguments in the
    // order the script gives them.
    CommandDefinition definition;
    // Each record points into pool by offset and length, so records and pool must grow together
    // through Arg, or through Raw for hand-made offsets.
    std::vector<ArgumentRecord> records;
    std::vector<uint8_t> pool;

    // Defines argument ids 0..n-1 with one mode and range type each.
    CommandFixture(std::vector<uint8_t> modes, std::vector<uint8_t> rangeTypes = {}) {
        // Missing range types become 0, which passes every value: six modes with no range types
        // give six zeros.
        rangeTypes.resize(modes.size(), 0);
        definition.name = "cmd";
        // Names repeat every four ids (a, b, c, d, a, ...); only the count of names is needed.
        for (size_t k = 0; k < modes.size(); ++k) definition.argumentNames.push_back(kNames[k % 4]);
        definition.argumentModes = std::move(modes);
        definition.argumentRangeTypes = std::move(rangeTypes);
    }
    CommandFixture& Arg(uint8_t id, uint8_t type, const Code& code, uint8_t assignOperator = 0) {
        // The offset is the pool size before this code is appended: after a 4-byte code, the next
        // argument starts at 4.
        const uint32_t offset = static_cast<uint32_t>(pool.size());
        pool.insert(pool.end(), code.bytes.begin(), code.bytes.end());
        return Raw(id, type, assignOperator, code.size(), offset);
    }
    CommandFixture& Raw(uint8_t id, uint8_t type, uint8_t assignOperator, uint32_t length, uint32_t offset) {
        // The second field is always 0 here; only id, type, assign operator, length and offset
        // vary between tests.
        records.push_back(ArgumentRecord{id, 0, type, assignOperator, length, offset});
        return *this;
    }
    int Evaluate(bool call = false) const {
        // The view is rebuilt from the vectors on each call, so records added after an earlier
        // evaluation are seen.
        ArgumentRecordsView v{records.data(), static_cast<uint32_t>(records.size()), pool.data(),
                              static_cast<uint32_t>(pool.size())};
        return EvaluateArgumentRecords(definition, v, call);
    }
    static constexpr const char* kNames[4] = {"a", "b", "c", "d"};
};

class ArgumentTest : public testing::Test {
protected:
    void SetUp() override {
        // Variable 1000 must fit in the table, so 1100 entries are asked for.
        ASSERT_EQ(CreateVariableTable(1100), 0);
        FillExprOpcodeTable(kExprTableNormal);
        // Variable 1000 is an integer array of one dimension with five elements; the output test
        // reads 9 from its element 3.
        SetVariableShape(1000, kVariableInt, 1, std::vector<uint32_t>{5}.data());
        AllocIntVariable(1000, 9);
    }
    // Resets the global quit request so a failing command in one test cannot reach the next.
    void TearDown() override { gQuitRequested = 0; }
};

TEST_F(ArgumentTest, EveryModeFillsItsPosition) {
    // Id 5 has mode 0 but no record, so it stays absent while the five recorded ids fill positions
    // 1 to 5 in record order.
    CommandFixture c({0, 1, 1, 2, 3, 0});
    Code half = Code().Int(7).Int(2).Op('/');
    // With the trailing 's', the float result 3.5 is turned into text, giving "3.500000" for a
    // float type and "3" for an integer type.
    Code text = Code().Int(7).Int(2).Op('/').Op('s');
    // The ids are recorded out of order (2, 0, 1, 3, 4), so positionById must map id 0 to position
    // 2.
    c.Arg(2, kExprTextFloat, text)             // position 1, float arithmetic text
        .Arg(0, kExprFloat, half, 4)            // position 2, 3.5 truncated
        .Arg(1, kExprTextInteger, text)         // position 3
        .Arg(3, kExprInteger, half)             // position 4, kept as code
        .Arg(4, kExprInteger, Code().Op('Q'));  // position 5, never evaluated
    ReportWatch watch;
    ASSERT_EQ(c.Evaluate(), 0);
    EXPECT_EQ(watch.Code(), 0);
    EXPECT_EQ(gArgumentSlots.count, 5);
    EXPECT_STREQ(FindArgument(2)->text, "3.500000");
    EXPECT_STREQ(FindArgument(1)->text, "3");
    const ArgumentSlot* a0 = FindArgument(0);
    ASSERT_NE(a0, nullptr);
    EXPECT_EQ(a0->value, 3);
    EXPECT_EQ(a0->assignOperator, 4u);
    EXPECT_EQ(a0->expressionType, kExprFloat);
    EXPECT_EQ(a0->codeLength, half.size());
    // The text code went into the pool first, so id 0's code starts right after it.
    EXPECT_EQ(a0->codeOffset, text.size());
    EXPECT_EQ(gArgumentSlots.positionById[0], 2);
    // Mode 2 keeps the code unevaluated and points it into the pool itself.
    EXPECT_EQ(FindArgument(3)->code, c.pool.data() + FindArgument(3)->codeOffset);
    EXPECT_TRUE(HasArgument(4));
    EXPECT_FALSE(HasArgument(5));
    EXPECT_FALSE(HasArgument(99));
}

TEST_F(ArgumentTest, APositionShowsOnlyWhatItsOwnModeSets) {
    CommandFixture kept({2, 0});
    kept.Arg(0, kExprInteger, Code().Int(4)).Arg(1, kExprInteger, Code().Load(1000));
    ASSERT_EQ(kept.Evaluate(), 0);
    ASSERT_NE(gArgumentSlots.positions[1].code, nullptr);
    // The same positions now hold an integer and a text argument.
    CommandFixture next({0, 1});
    next.Arg(0, kExprInteger, Code().Int(6)).Arg(1, kExprTextInteger, Code().Text("t"));
    ASSERT_EQ(next.Evaluate(), 0);
    // The kept code from the earlier command must not show through once this position holds an
    // integer.
    EXPECT_EQ(FindArgument(0)->code, nullptr);
    EXPECT_EQ(FindArgument(0)->value, 6);
    EXPECT_EQ(FindArgument(1)->value, 0);
    // A text argument has no variable to write back to, even where the earlier position named
    // variable 1000.
    EXPECT_EQ(FindArgument(1)->variableNumber, kNoVariable);
}

TEST_F(ArgumentTest, ACommandWithoutArgumentsLeavesEveryArgumentAbsent) {
    CommandFixture full({0, 0});
    full.Arg(0, kExprInteger, Code().Int(1)).Arg(1, kExprInteger, Code().Int(2));
    ASSERT_EQ(full.Evaluate(), 0);
    CommandFixture none({0, 0});
    ASSERT_EQ(none.Evaluate(), 0);
    EXPECT_EQ(gArgumentSlots.count, 0);
    // Every id up to kArgumentIdCount is checked, so no slot of the earlier two-argument command
    // survives.
    for (uint32_t id = 0; id < kArgumentIdCount; ++id) EXPECT_FALSE(HasArgument(id)) << id;
}

TEST_F(ArgumentTest, ALaterRecordWithTheSameIdWins) {
    CommandFixture c({0});
    c.Arg(0, kExprInteger, Code().Int(1)).Arg(0, kExprInteger, Code().Int(2));
    ASSERT_EQ(c.Evaluate(), 0);
    EXPECT_EQ(FindArgument(0)->value, 2);
    // The second record takes position 2, and the id now maps there rather than to position 1.
    EXPECT_EQ(gArgumentSlots.positionById[0], 2);
}

TEST_F(ArgumentTest, OutputArgumentsCarryTheirVariableElement) {
    CommandFixture c({0, 1, 0});
    c.Arg(0, kExprInteger, Code().Element(1000, {3}))
        .Arg(1, kExprTextInteger, Code().Text("x"))
        .Arg(2, kExprInteger, Code().Whole(1000));
    ASSERT_EQ(c.Evaluate(), 0);
    EXPECT_EQ(FindArgument(0)->variableNumber, 1000u);
    EXPECT_EQ(FindArgument(0)->element, 3);
    EXPECT_EQ(FindArgument(0)->value, 9);
    // A literal text has no variable behind it, so it reports kNoVariable.
    EXPECT_EQ(FindArgument(1)->variableNumber, kNoVariable);  // not a variable: nowhere to write
    EXPECT_EQ(FindArgument(2)->wholeVariable, 1);
}

TEST_F(ArgumentTest, TextBuffersAreKeptAndNeverShowAnEarlierText) {
    CommandFixture first({1});
    first.Arg(0, kExprTextInteger, Code().Text("earlier"));
    ASSERT_EQ(first.Evaluate(), 0);
    const char* buffer = FindArgument(0)->text;
    CommandFixture numeric({1});
    numeric.Arg(0, kExprTextInteger, Code().Int(5));
    ASSERT_EQ(numeric.Evaluate(), 0);
    // The text buffer of the same position is reused, and an integer expression in text mode
    // leaves it empty rather than holding "earlier".
    EXPECT_EQ(FindArgument(0)->text, buffer);
    EXPECT_STREQ(FindArgument(0)->text, "");
}

TEST_F(ArgumentTest, CallArgumentsIgnoreTheTypeByte) {
    // The loader may have put a label number into the call record's type byte.
    CommandFixture c({1, 1});
    // Type 7 is not a valid expression type, yet a call evaluation takes the text as it is.
    c.Arg(0, 7, Code().Text("LABEL")).Arg(1, kExprTextFloat, Code().Int(7).Int(2).Op('/').Op('s'));
    ReportWatch watch;
    ASSERT_EQ(c.Evaluate(true), 0);
    EXPECT_EQ(watch.Code(), 0);
    EXPECT_STREQ(FindArgument(0)->text, "LABEL");
    EXPECT_STREQ(FindArgument(1)->text, "3");  // integer arithmetic whatever the type
    // The ordinary evaluation refuses the damaged type byte.
    ReportWatch watch2;
    // The same records in an ordinary evaluation fail on type 7 and report a bad byte code.
    EXPECT_EQ(c.Evaluate(false), -1);
    EXPECT_EQ(watch2.Code(), kErrorExprBadByteCode);
}

TEST(ArgumentRange, EveryRangeType) {
    WindowRecord window;
    window.gameWidth = 640;
    window.gameHeight = 480;
    // Window 0 is swapped for a local 640 by 480 record and put back at the end; only EXPECT
    // checks run in between, so it is always restored.
    WindowRecord* saved = gWindows[0];
    gWindows[0] = &window;
    struct {
        uint8_t type;
        int64_t value;
        int expected;
        int64_t minimum, maximum;
    } cases[] = {
        {0, INT64_MIN, 0, 0, 0},
        {29, -5, 0, 0, 0},
        {255, -5, 0, 0, 0},
        {1, 0, 0, 0, 0},
        {1, -1, kErrorArgumentBelowMinimum, 0, 0},
        {1, INT64_MIN, kErrorArgumentBelowMinimum, 0, 0},
        {2, 1, 0, 1, 0},
        {2, 0, kErrorArgumentBelowMinimum, 1, 0},
        {2, 0x100000000LL, 0, 1, 0},  // the full value counts for types 1 and 2
        {3, 1, 0, 0, 1},
        {3, 2, kErrorArgumentOutOfRange, 0, 1},
        {3, 0x100000001LL, 0, 0, 1},  // only the low 32 bits are tested
        {3, -1, kErrorArgumentOutOfRange, 0, 1},
        {6, 0, kErrorArgumentOutOfRange, 1, 3},
        {6, 3, 0, 1, 3},
        {11, 18, 0, 0, 18},
        {11, 19, kErrorArgumentOutOfRange, 0, 18},
        {13, 0, kErrorArgumentOutOfRange, 1, 256},
        {17, 127, kErrorArgumentOutOfRange, 128, 1024},
        {17, 128, 0, 128, 1024},
        {17, 1024, 0, 128, 1024},
        {17, 1025, kErrorArgumentOutOfRange, 128, 1024},
        {23, 8192, 0, 128, 8192},
        {23, 8193, kErrorArgumentOutOfRange, 128, 8192},
        {24, -1, 0, 0, 0},
        {24, 0xFFFFFF, 0, 0, 0},
        {24, -2, kErrorArgumentNotColourOrNone, 0, 0},
        {24, 0x1000000, kErrorArgumentNotColourOrNone, 0, 0},
        {25, 0xFFFFFF, 0, 0, 0},
        {25, -1, kErrorArgumentNotColour, 0, 0},
        {26, 639, 0, 0, 639},
        {26, 640, kErrorArgumentOutOfRange, 0, 639},
        {26, -1, kErrorArgumentOutOfRange, 0, 639},
        {27, 479, 0, 0, 479},
        {27, 480, kErrorArgumentOutOfRange, 0, 479},
        {28, 3, 0, 0, 3},
        {28, -1, kErrorArgumentNegative, 0, 3},
        {28, 4, kErrorArgumentAboveThree, 0, 3},
        {28, 0x100000000LL, kErrorArgumentAboveThree, 0, 3},
    };
    for (auto& c : cases) {
        // Minimum and maximum start at -99 so an unwritten bound shows; they are compared only for
        // errors that report them.
        int64_t minimum = -99, maximum = -99;
        EXPECT_EQ(CheckArgumentRange(c.type, c.value, &minimum, &maximum), c.expected)
            << "type " << int(c.type) << " value " << c.value;
        if (c.expected == kErrorArgumentOutOfRange || c.expected == kErrorArgumentBelowMinimum) {
            EXPECT_EQ(minimum, c.minimum) << "type " << int(c.type);
            if (c.expected == kErrorArgumentOutOfRange) {
                EXPECT_EQ(maximum, c.maximum) << "type " << int(c.type);
            }
        }
        if (c.expected == kErrorArgumentAboveThree) {
            EXPECT_EQ(maximum, 3);
        }
    }
    // Without window 0 no game size is known: every value passes.
    gWindows[0] = nullptr;
    int64_t minimum, maximum;
    EXPECT_EQ(CheckArgumentRange(26, 100000, &minimum, &maximum), 0);
    gWindows[0] = saved;
}

TEST_F(ArgumentTest, AFailingArgumentStopsTheEvaluation) {
    CommandFixture previous({0, 0});
    previous.Arg(0, kExprInteger, Code().Int(5)).Arg(1, kExprInteger, Code().Int(6));
    ASSERT_EQ(previous.Evaluate(), 0);

    CommandFixture ranged({0, 0}, {1, 0});
    // Id 0 has range type 1, which refuses -1 below its minimum of 0.
    ranged.Arg(0, kExprInteger, Code().Int(-1)).Arg(1, kExprInteger, Code().Int(9));
    {
        ReportWatch watch;
        EXPECT_EQ(ranged.Evaluate(), -1);
        EXPECT_EQ(watch.Code(), kErrorArgumentBelowMinimum);
    }
    // The later argument was not evaluated: its position keeps the earlier value.
    EXPECT_FALSE(HasArgument(1));
    // Positions are numbered from 1: position 2 still holds 6 from the earlier command, because
    // evaluation stopped at the first argument.
    EXPECT_EQ(gArgumentSlots.positions[2].value, 6);

    // An error inside an expression fails the evaluation as well, so the handler
    // never acts on the value the evaluator left.
    CommandFixture broken({0, 0});
    // Adding an integer to a text gives a type mismatch inside the expression.
    broken.Arg(0, kExprInteger, Code().Text("a").Int(1).Op('+')).Arg(1, kExprInteger, Code().Int(9));
    ReportWatch watch;
    EXPECT_EQ(broken.Evaluate(), -1);
    EXPECT_EQ(watch.Code(), kErrorExprTypeMismatch);
    EXPECT_FALSE(HasArgument(1));
}

TEST_F(ArgumentTest, OnlyIntegerArgumentsAreRangeChecked) {
    // An earlier integer left -1 in position 1; a text and a kept-code argument with
    // a range type must not be judged by it.
    CommandFixture previous({0});
    previous.Arg(0, kExprInteger, Code().Int(-1));
    ASSERT_EQ(previous.Evaluate(), 0);
    // Text mode for id 0 and kept-code mode for id 1 both have range type 1, yet neither is judged
    // against the earlier -1 in position 1.
    CommandFixture c({1, 2}, {1, 1});
    c.Arg(0, kExprTextInteger, Code().Text("x")).Arg(1, kExprInteger, Code().Int(1));
    ReportWatch watch;
    EXPECT_EQ(c.Evaluate(), 0);
    EXPECT_EQ(watch.Code(), 0);
}

TEST_F(ArgumentTest, ByteCodeOutsideTheDataPoolIsRefused) {
    CommandFixture c({0, 3});
    c.Arg(0, kExprInteger, Code().Int(1));
    // A flow record keeps a command index in its length field: harmless while its
    // mode evaluates nothing, refused when a mode would read it.
    c.Raw(1, kExprInteger, 0, 5000, 0);
    ReportWatch watch;
    EXPECT_EQ(c.Evaluate(), 0);
    // Switching id 1 to mode 0 makes the evaluation read the out-of-pool code and fail.
    c.definition.argumentModes[1] = 0;
    EXPECT_EQ(c.Evaluate(), -1);
    CommandFixture past({0});
    past.Raw(0, kExprInteger, 0, 0, 1);  // an offset beyond the (empty) pool
    EXPECT_EQ(past.Evaluate(), -1);
    // One watch collects both failures; the first evaluation returned 0 and reported nothing.
    EXPECT_EQ(watch.Codes(), (std::vector<int>{kErrorExprBadByteCode, kErrorExprBadByteCode}));
}

TEST_F(ArgumentTest, HandlersEvaluateTheCommandTheDispatcherRuns) {
    {
        // Command 0 with one integer argument of range type 3, which allows 0 to 1.
        CommandRunner run(0, {0}, {3});
        run.Arg(0, kExprInteger, Code().Int(2));
        ReportWatch watch;
        EXPECT_EQ(run.Run(CmdCheckArgumentsOnly0), kCommandFailed);  // 2 is outside 0..1
        EXPECT_EQ(watch.Code(), kErrorArgumentOutOfRange);
    }
    CommandRunner run(84, {0}, {4});  // 0..2
    run.Arg(0, kExprInteger, Code().Int(2));
    EXPECT_EQ(run.Run(CmdCheckArgumentsOnly84), kCommandContinue);
    EXPECT_EQ(FindArgument(0)->value, 2);
    // Without a command executing, the argument list is empty.
    EXPECT_EQ(EvaluateCommandArguments(84), 0);
    EXPECT_EQ(gArgumentSlots.count, 0);
    // Empties the command list tables so later tests do not find commands 0 and 84.
    gCommandListTables.commands.clear();
}

}  // namespace
