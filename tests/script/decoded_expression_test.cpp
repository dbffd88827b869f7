// The decoded integer form against the byte-code evaluator it stands in for:
// every expression, hand-picked or drawn at random from a fixed seed, must give
// the same value, the same reports, the same failure flag and the same variable
// reference whether it runs decoded or as byte code.
#include "script/decoded_expression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "expression_test_support.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/script_loader.h"
#include "script/variables.h"
#include "tools/lib/in_memory_scripts.h"

namespace {

constexpr uint16_t kGrid = 1000;      // int [2][3][4], element e holds e * 10 - 50
constexpr uint16_t kFloats = 1001;    // double [4], element e holds e * 1.75 - 2
constexpr uint16_t kTexts = 1002;     // text [3]
constexpr uint16_t kScalar = 1003;    // int 42
// Never given a shape. The cases read it as 0, including as a zero divisor.
constexpr uint16_t kUndeclared = 1004;
constexpr uint16_t kExtreme = 1005;   // int [2]: INT64_MIN, INT64_MAX
constexpr uint16_t kHighest = 1010;   // the table holds 0..1010
// These numbers get only a type in SetUp; their values come from the hooks.
constexpr uint16_t kSystemInt = 5;    // system variables through the hooks
constexpr uint16_t kSystemFloat = 6;
constexpr uint16_t kSystemText = 7;

// Counts hook calls so Compare can check that both paths read system variables the same number of
// times.
int gSystemReads = 0;

// Reshapes a variable and fills every element with 0, 0.0 or the text "7". That text is what the
// comparison case checks against.
void Declare(uint32_t number, uint8_t type, std::initializer_list<uint32_t> sizes) {
    std::vector<uint32_t> s(sizes);
    SetVariableShape(number, type, static_cast<uint8_t>(s.size()), s.data());
    if (type == kVariableInt) AllocIntVariable(number, 0);
    if (type == kVariableDouble) AllocFloatVariable(number, 0.0);
    if (type == kVariableText) AllocStringVariable(number, "7", 1);
}

// Everything a run leaves for its caller to see.
struct Outcome {
    int64_t value;
    std::vector<int> reports;
    uint8_t failed;
    uint32_t number;
    int64_t element;
    uint8_t wholeVariable;
    uint8_t indexCount;
    int64_t indexes[kExprMaxIndexes];
    int systemReads;
};

// Compares all kExprMaxIndexes index slots, not only the first indexCount, so slots a run leaves
// unwritten must match too.
void ExpectSame(const Outcome& a, const Outcome& b, const std::string& what) {
    EXPECT_EQ(a.value, b.value) << what;
    EXPECT_EQ(a.reports, b.reports) << what;
    EXPECT_EQ(a.failed, b.failed) << what;
    EXPECT_EQ(a.number, b.number) << what;
    EXPECT_EQ(a.element, b.element) << what;
    EXPECT_EQ(a.wholeVariable, b.wholeVariable) << what;
    EXPECT_EQ(a.indexCount, b.indexCount) << what;
    for (int k = 0; k < kExprMaxIndexes; ++k) EXPECT_EQ(a.indexes[k], b.indexes[k]) << what << " index " << k;
    EXPECT_EQ(a.systemReads, b.systemReads) << what;
}

class DecodedExpressionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateVariableTable(kHighest + 1), 0);
        FillExprOpcodeTable(kExprTableNormal);
        ResetSystemVariableHooks();
        // Ordinary reads. DeclareModeRunsOnTheEvaluator is the only test that sets 1.
        gEvalDeclareMode = 0;
        Declare(kGrid, kVariableInt, {2, 3, 4});
        for (int e = 0; e < 24; ++e) SetElementInt(kGrid, e, e * 10 - 50);
        Declare(kFloats, kVariableDouble, {4});
        for (int e = 0; e < 4; ++e) SetElementDouble(kFloats, e, e * 1.75 - 2);
        Declare(kTexts, kVariableText, {3});
        Declare(kScalar, kVariableInt, {});
        SetElementInt(kScalar, 0, 42);
        Declare(kExtreme, kVariableInt, {2});
        SetElementInt(kExtreme, 0, std::numeric_limits<int64_t>::min());
        SetElementInt(kExtreme, 1, std::numeric_limits<int64_t>::max());
        // The system numbers have no shape. Setting the type is what lets expressions read them
        // through the hooks.
        FindVariableRecord(kSystemInt)->type = kVariableInt;
        FindVariableRecord(kSystemFloat)->type = kVariableDouble;
        FindVariableRecord(kSystemText)->type = kVariableText;
        // Returns n * 100 + e, so $5 element 0 reads 500.
        gSystemVariableHooks.getInt = [](uint32_t n, int64_t e) -> int64_t {
            ++gSystemReads;
            return static_cast<int64_t>(n) * 100 + e;
        };
        // Element 2 reads -4.5. Any truncation toward an integer is left to the evaluator.
        gSystemVariableHooks.getDouble = [](uint32_t, int64_t e) -> double {
            ++gSystemReads;
            return -2.5 - static_cast<double>(e);
        };
        // Writes the text "3" for every element.
        gSystemVariableHooks.getString = [](uint32_t, int64_t, char* out) {
            ++gSystemReads;
            std::strcpy(out, "3");
        };
    }
    void TearDown() override {
        // Drops the lambdas so a later fixture does not count reads into this test's counter.
        ResetSystemVariableHooks();
        gQuitRequested = 0;
    }

    // A run from a state that differs from every reset value, so that a run that
    // forgets to reset something is seen.
    template <class Run>
    Outcome Observe(Run run) {
        gEvalVariableRef.number = 777;
        gEvalVariableRef.element = 99;
        gEvalVariableRef.wholeVariable = 1;
        gEvalVariableRef.indexCount = 5;
        for (int k = 0; k < kExprMaxIndexes; ++k) gEvalVariableRef.indexes[k] = 1000 + k;
        // Set to 1 so that a successful run must clear it, not merely leave it alone.
        gEvalLastRunFailed = 1;
        gSystemReads = 0;
        // Zeroed, so a field a run does not set compares equal on both paths.
        Outcome o{};
        ReportWatch watch;
        o.value = run();
        o.reports = watch.Codes();
        o.failed = gEvalLastRunFailed;
        o.number = gEvalVariableRef.number;
        o.element = gEvalVariableRef.element;
        o.wholeVariable = gEvalVariableRef.wholeVariable;
        o.indexCount = gEvalVariableRef.indexCount;
        std::memcpy(o.indexes, gEvalVariableRef.indexes, sizeof o.indexes);
        o.systemReads = gSystemReads;
        return o;
    }

    // Runs `code` both ways and compares; returns whether it had a decoded form.
    bool Compare(const Code& code, const std::string& what) {
        // The byte-code evaluator is the reference.
        const Outcome reference = Observe([&] { return EvalExprInt(code.data(), code.size()); });
        std::vector<DecodedOp> ops;
        // When the decoder refuses, EvalDecodedInt gets no form, so the fallback path is compared
        // against the reference as well.
        const bool decoded = DecodeIntExpression(code.data(), code.size(), &ops);
        // A single form covering the whole op vector and the whole byte code.
        DecodedExpression form{0, static_cast<uint32_t>(ops.size()), 0, code.size()};
        const Outcome fast =
            Observe([&] { return EvalDecodedInt(decoded ? &form : nullptr, ops.data(), code.data(), code.size()); });
        ExpectSame(reference, fast, what);
        return decoded;
    }
};

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

TEST_F(DecodedExpressionTest, HandPickedExpressionsMatchTheEvaluator) {
    struct Case {
        const char* what;
        Code code;
        // Nine indexes are refused while eight are accepted, yet both cases must still match the
        // evaluator.
        bool decodes;  // whether the integer form covers it
    };
    const Case cases[] = {
        {"wrapping add", Code().Int(kMax).Int(1).Op('+'), true},
        {"wrapping multiply", Code().Int(kMin).Int(-1).Op('*'), true},
        {"min / -1 wraps", Code().Int(kMin).Int(-1).Op('/'), true},
        {"min % -1 is 0", Code().Load(kExtreme).Int(-1).Op('%'), true},
        {"variable / 0", Code().Load(kScalar).Int(0).Op('/'), true},
        {"variable % 0", Code().Load(kScalar).Int(0).Op('%'), true},
        {"0 divided by a zero variable", Code().Int(7).Element(kGrid, {0, 1, 1}).Op('/'), true},
        {"-7 % 2", Code().Int(-7).Int(2).Op('%'), true},
        {"negate min", Code().Load(kExtreme).Op('R'), true},
        {"float literal truncated", Code().Float(-2.9).Float(2.9).Op('-'), true},
        {"float literal beyond int64", Code().Float(1e300).Int(1).Op('+'), true},
        {"NaN literal", Code().Float(std::nan("")), true},
        {"float element truncated", Code().Element(kFloats, {3}).Element(kFloats, {0}).Op('*'), true},
        {"3-dimensional element", Code().Element(kGrid, {1, 2, 3}), true},
        {"index above the size", Code().Element(kGrid, {2, 0, 0}), true},
        {"negative index", Code().Element(kGrid, {0, -1, 0}), true},
        {"missing indexes count as 0", Code().Element(kGrid, {1}), true},
        {"too many indexes", Code().Element(kGrid, {1, 1, 1, 1, 1, 1, 1, 1}), true},
        {"nine indexes", Code().Element(kGrid, {1, 1, 1, 1, 1, 1, 1, 1, 1}), false},
        {"computed index", Code().Open(kGrid).Int(1).Load(kScalar).Int(40).Op('-').Int(3).Op('+').Close(), true},
        {"nested reference", Code().Open(kFloats).Open(kGrid).Int(0).Int(0).Int(2).Close().Int(10).Op('/').Int(8).Op('+').Close(), true},
        {"nested reference out of range", Code().Open(kFloats).Element(kGrid, {1, 2, 3}).Close(), true},
        {"scalar read as an array", Code().Element(kScalar, {5}).Load(kScalar).Op('+'), true},
        {"undeclared variable reads 0", Code().Load(kUndeclared).Int(3).Op('-'), true},
        {"variable beyond the table", Code().Int(1).Load(kHighest + 1).Op('+'), true},
        {"element of a variable beyond the table", Code().Element(kHighest + 5, {0}), true},
        {"text variable added to a number", Code().Element(kTexts, {1}).Int(1).Op('+'), true},
        {"text variable compared to a text", Code().Element(kTexts, {1}).Text("7").Op('='), false},
        {"text converted", Code().Element(kTexts, {0}).Op('i').Int(2).Op('*'), false},
        {"comparisons and logic",
         Code().Load(kScalar).Int(42).Op('=').Int(3).Int(4).Op('S').Op('&').Int(0).Op('|').Int(5).Int(5).Op('!').Op('|'),
         true},
        {"ordering", Code().Int(-1).Int(1).Op('>').Int(-1).Int(1).Op('<').Op('+').Int(2).Int(2).Op('Z').Op('+'), true},
        {"bitwise", Code().Load(kScalar).Int(0x0F).Op('A').Int(0x100).Op('O').Int(0x3).Op('^'), true},
        {"two values left: the first is the result", Code().Int(5).Load(kScalar), true},
        {"separators", Code().Op(',').Int(3).Op(',').Int(4).Op(',').Op('*'), true},
        {"system integer", Code().Load(kSystemInt).Int(1).Op('+'), true},
        {"system float truncated", Code().Element(kSystemFloat, {2}).Int(10).Op('*'), true},
        {"system text", Code().Load(kSystemText).Op('i'), false},
        {"user variable after a system read", Code().Load(kSystemInt).Load(kScalar).Op('+'), false},
        {"system read after a user variable", Code().Load(kScalar).Load(kSystemInt).Op('+'), true},
        {"whole variable", Code().Whole(kGrid), false},
        {"operator without operands", Code().Int(1).Op('+'), false},
        {"operator reaching into a reference", Code().Int(1).Open(kGrid).Op('+').Close(), false},
        {"unclosed reference", Code().Open(kGrid).Int(1), false},
        {"close without open", Code().Int(1).Close(), false},
        {"short literal", Code().Token('I', {1, 2}), false},
        {"short variable token", Code().Token('H', {0, 0xE8}), false},
        {"token longer than the code", Code().Token('B', {1}).Token('B', {}), false},
        {"unknown opcode", Code().Int(1).Op('?'), false},
        {"empty code", Code(), false},
    };
    for (const Case& c : cases) {
        Code code = c.code;
        // The array is const, so the copy is trimmed. Dropping the last byte cuts the second token
        // short, a case the builder cannot produce.
        if (std::string(c.what) == "token longer than the code") code.bytes.pop_back();
        // The result must match on every field, and the decoder's accept or refuse must also equal
        // the case's flag.
        EXPECT_EQ(Compare(code, c.what), c.decodes) << c.what;
    }
}

// Literals computed at decode time and user variables joined to their operator:
// each case must shrink to the given number of steps and still run exactly as
// the byte code does, failures and wrapping included.
TEST_F(DecodedExpressionTest, FoldedAndFusedStepsMatchTheEvaluator) {
    struct Case {
        const char* what;
        Code code;
        // Steps before the closing kEnd step.
        size_t steps;
    };
    // For example, "literals folded" reduces 6 * 7 - 2 to one literal step worth 40, and "variable
    // op literal" joins $1003 % 5 into one step.
    const Case cases[] = {
        {"literals folded", Code().Int(6).Int(7).Op('*').Int(2).Op('-'), 1},
        {"folded overflow wraps", Code().Int(kMax).Int(1).Op('+').Int(kMin).Op('*'), 1},
        {"folded min / -1", Code().Int(kMin).Int(-1).Op('/'), 1},
        {"folded division by 0", Code().Int(9).Int(0).Op('/').Int(4).Int(0).Op('%').Op('|'), 1},
        {"folded min % -1", Code().Int(kMin).Int(-1).Op('%'), 1},
        {"folded negation", Code().Int(kMin).Op('R').Int(3).Op('R').Op('+'), 1},
        {"folded comparisons and logic", Code().Int(3).Int(4).Op('<').Int(0).Op('&').Int(2).Op('|'), 1},
        {"folded across separators", Code().Int(3).Op(',').Int(4).Op(',').Op('^'), 1},
        {"folded literal beside a variable", Code().Load(kScalar).Int(2).Int(3).Op('*').Op('-'), 1},
        {"variable op literal", Code().Load(kScalar).Int(5).Op('%'), 1},
        {"variable op literal by 0", Code().Load(kScalar).Int(0).Op('/'), 1},
        {"variable op literal wraps", Code().Element(kExtreme, {1}).Load(kScalar).Int(kMax).Op('+').Op('+'), 5},
        {"literal op variable, swapped", Code().Int(4).Load(kScalar).Op('^').Int(3).Load(kScalar).Op('-').Op('*'), 4},
        {"literal op a zero variable", Code().Int(7).Load(kUndeclared).Op('/').Int(7).Load(kUndeclared).Op('%').Op('+'), 5},
        {"value op variable", Code().Element(kGrid, {1, 1, 1}).Load(kScalar).Op('*').Load(kScalar).Op('-'), 7},
        {"literal + and * variable wrap", Code().Int(kMax).Load(kScalar).Op('+').Int(kMin).Load(kScalar).Op('*').Op('^'), 3},
        {"literal bitwise variable", Code().Int(0xF0).Load(kScalar).Op('A').Int(1).Load(kScalar).Op('O').Op('^'), 3},
        {"literal logic variable", Code().Int(0).Load(kScalar).Op('|').Int(2).Load(kUndeclared).Op('&').Op('+'), 3},
        {"literal compares variable", Code().Int(42).Load(kScalar).Op('=').Int(41).Load(kScalar).Op('!').Op('+'), 3},
        {"literal orders variable",
         Code().Int(50).Load(kScalar).Op('>').Int(42).Load(kScalar).Op('<').Op('+').Int(42).Load(kScalar).Op('Z')
             .Op('+').Int(43).Load(kScalar).Op('S').Op('+'),
         7},
        {"literal orders a text variable", Code().Int(1).Load(kTexts).Op('<'), 1},
        {"float variable fused", Code().Int(10).Load(kFloats).Op('*').Load(kFloats).Int(3).Op('-').Op('+'), 3},
        {"text variable fused goes back", Code().Int(1).Load(kTexts).Op('+'), 1},
        {"text variable op literal goes back", Code().Load(kTexts).Int(1).Op('='), 1},
        {"variable beyond the table fused", Code().Int(1).Load(kHighest + 1).Op('*'), 1},
        {"system variable keeps its step", Code().Int(1).Load(kSystemInt).Op('+').Int(2).Op('*'), 4},
        {"folded index in range", Code().Open(kGrid).Int(0).Int(1).Int(1).Op('+').Int(3).Op('R').Int(6).Op('+').Close(), 5},
        {"folded index out of range", Code().Open(kGrid).Int(1).Int(1).Int(1).Op('+').Close(), 4},
        {"fused index out of range", Code().Open(kGrid).Int(0).Load(kScalar).Int(40).Op('-').Close().Int(1).Op('+'), 5},
        {"fused index negative", Code().Open(kGrid).Load(kScalar).Int(43).Op('-').Close(), 3},
        {"element then fused operator", Code().Element(kGrid, {1, 2, 3}).Load(kScalar).Op('-').Int(2).Op('*'), 7},
        {"two values left after folding", Code().Int(5).Int(1).Op('+').Load(kScalar).Int(1).Op('+'), 2},
    };
    for (const Case& c : cases) {
        std::vector<DecodedOp> ops;
        // Every case here must be accepted; a refusal would make the step count meaningless.
        ASSERT_TRUE(DecodeIntExpression(c.code.data(), c.code.size(), &ops)) << c.what;
        ASSERT_FALSE(ops.empty()) << c.what;
        // The closing step is always last, which is why the count subtracts one.
        EXPECT_EQ(ops.back().code, static_cast<uint8_t>(DecodedOpCode::kEnd)) << c.what;
        EXPECT_EQ(ops.size() - 1, c.steps) << c.what;
        // Folding must not change the outcome: wrapping, division by zero and reports must be the
        // same as the byte code.
        Compare(c.code, c.what);
    }
}

// A decoded form keeps the variable's number, never its value: a change
// between runs, in value or in type, shows in the next run.
TEST_F(DecodedExpressionTest, FusedVariablesAreReadAtEveryRun) {
    // 100 - $1003 + $1003 * 3, with both reads joined to their operators.
    const Code code = Code().Int(100).Load(kScalar).Op('-').Load(kScalar).Int(3).Op('*').Op('+');
    std::vector<DecodedOp> ops;
    ASSERT_TRUE(DecodeIntExpression(code.data(), code.size(), &ops));
    ASSERT_EQ(ops.size(), 4u + 1);  // and the closing step
    DecodedExpression form{0, static_cast<uint32_t>(ops.size()), 0, code.size()};
    const auto run = [&] { return EvalDecodedInt(&form, ops.data(), code.data(), code.size()); };
    // With 42 this gives 100 - 42 + 126 = 184.
    EXPECT_EQ(run(), 100 - 42 + 42 * 3);
    SetElementInt(kScalar, 0, -5);
    // With -5 it gives 100 + 5 - 15 = 90, read from the variable, not from a value kept at decode
    // time.
    EXPECT_EQ(run(), 100 + 5 - 15);
    Compare(code, "changed value");
    Declare(kScalar, kVariableDouble, {});
    SetElementDouble(kScalar, 0, 2.75);
    // 2.75 reads as 2 before each operator, so the product is 6, not 8.25.
    EXPECT_EQ(run(), 100 - 2 + 6);
    Compare(code, "redeclared as a float");
    // A text reading has no expected number. Only agreement with the evaluator is checked.
    Declare(kScalar, kVariableText, {});
    Compare(code, "redeclared as a text");
}

TEST_F(DecodedExpressionTest, DeclareModeRunsOnTheEvaluator) {
    // Indexes 4 and 5 are outside the [2][3][4] grid.
    const Code code = Code().Element(kGrid, {4, 5});
    std::vector<DecodedOp> ops;
    ASSERT_TRUE(DecodeIntExpression(code.data(), code.size(), &ops));
    DecodedExpression form{0, static_cast<uint32_t>(ops.size()), 0, code.size()};
    // Reset right after the run so the checks below and later runs read values again.
    gEvalDeclareMode = 1;
    EvalDecodedInt(&form, ops.data(), code.data(), code.size());
    gEvalDeclareMode = 0;
    EXPECT_EQ(gEvalVariableRef.number, kGrid);
    ASSERT_EQ(gEvalVariableRef.indexCount, 2);  // the dimension list, not an out-of-range read
    EXPECT_EQ(gEvalVariableRef.indexes[0], 4);
    EXPECT_EQ(gEvalVariableRef.indexes[1], 5);
    // Declare mode does not count out-of-range indexes as a failure.
    EXPECT_EQ(gEvalLastRunFailed, 0);
}

// Random token strings over the whole opcode set, with variables of every kind,
// odd payloads and stray bytes: whatever the decoder accepts must behave as the
// evaluator does, and whatever it refuses still runs on the evaluator.
TEST_F(DecodedExpressionTest, RandomByteCodeMatchesTheEvaluator) {
    // A fixed seed makes any failing expression reproducible by its number in the message.
    std::mt19937_64 random(0x5eed2026);
    // Variable kHighest + 3 is beyond the table, and the last three are read through the hooks.
    const uint16_t variables[] = {kGrid, kFloats, kTexts, kScalar, kUndeclared, kExtreme,
                                  kHighest + 3, kSystemInt, kSystemFloat, kSystemText};
    const char operators[] = "+-*/%AO^&|=!><ZSR,";
    // Includes both extremes and a value beyond 32 bits, to exercise wrapping and wide payloads.
    const int64_t literals[] = {0, 1, -1, 2, 3, 7, -7, 40, 255, 1 << 20, kMin, kMax, 0x100000001LL};
    int decodedCount = 0;
    const int total = 4000;
    for (int n = 0; n < total; ++n) {
        Code code;
        const int tokens = 1 + static_cast<int>(random() % 14);
        // A rough count of values the tokens so far leave on the stack. It steers the picks and
        // does not guarantee well-formed code.
        int depth = 0;
        for (int t = 0; t < tokens; ++t) {
            const unsigned pick = static_cast<unsigned>(random() % 100);
            // Lean towards well-formed code, so that most of it decodes.
            if (pick < 30 || depth < 2) {
                code.Int(literals[random() % std::size(literals)]);
                ++depth;
            } else if (pick < 42) {
                code.Load(variables[random() % std::size(variables)]);
                ++depth;
            } else if (pick < 50) {
                const uint16_t v = variables[random() % std::size(variables)];
                code.Open(v);
                const int indexes = static_cast<int>(random() % 4);
                // Indexes run from -1 to 3, so some fall outside each variable's size.
                for (int k = 0; k < indexes; ++k) code.Int(static_cast<int64_t>(random() % 5) - 1);
                code.Close();
                ++depth;
            } else if (pick < 88) {
                code.Op(operators[random() % (sizeof operators - 1)]);
                --depth;
            } else if (pick < 92) {
                code.Float(static_cast<double>(static_cast<int64_t>(random() % 2001) - 1000) / 8.0);
                ++depth;
            } else if (pick < 95) {
                // No close and no change to depth, so the reference may stay unclosed.
                code.Open(variables[random() % std::size(variables)]);  // may stay open
            } else if (pick < 97) {
                code.Op(')');
            } else if (pick < 98) {
                code.Text("12");
                ++depth;
            } else {
                // Any byte value as an opcode, including ones the evaluator does not know.
                code.Op(static_cast<char>(random() % 256));
            }
        }
        // One expression in fifty loses its last byte.
        if (random() % 50 == 0 && code.bytes.size() > 1) code.bytes.pop_back();  // a cut token
        if (Compare(code, "random expression " + std::to_string(n))) ++decodedCount;
        // Stops at the first mismatch, which keeps thousands of repeated messages out of the
        // output.
        if (HasFailure()) break;
    }
    // The comparison means something only if much of the set took the decoded path.
    EXPECT_GT(decodedCount, total / 4);
}

// A whole script run twice, once with its decoded forms and once with them
// dropped: the same variables and the same reports, location included.
struct ScriptRun {
    std::vector<int64_t> values;  // $1000, $1001[0..3], $1002
    double real = 0;              // $1003
    std::string text;             // $1002 when it is a text
    std::string reports;
    // Forms with at least one step, counted before any are dropped.
    size_t decodedForms = 0;
};

// Prepares the script and counts its decoded forms. Without keepDecoded it clears each file's
// decodedRecords, so every expression takes the byte-code path. It then runs one pass while
// capturing reports, reads the variables and releases the script.
ScriptRun RunScript(const std::string& script, bool keepDecoded) {
    ScriptRun run;
    std::string error;
    EXPECT_TRUE(PrepareSystemScript(script, &error)) << error;
    for (auto& file : gScriptFileTable) {
        if (!file) continue;
        for (const DecodedExpression& form : file->decodedExpressions) run.decodedForms += form.opCount ? 1 : 0;
        if (!keepDecoded) file->decodedRecords = nullptr;
    }
    {
        // Each run is a fresh start: the first fatal error of a session shows
        // its box, and a box shown by the run before would hide this one's.
        ResetErrorReports();
        ReportCapture capture;
        RunSystemScriptPass();
        run.reports = capture.Text();
    }
    // $1002 is read as an integer even when the script has made it a text.
    run.values = {GetElementInt(1000, 0), GetElementInt(1001, 0), GetElementInt(1001, 1), GetElementInt(1001, 2),
                  GetElementInt(1001, 3), GetElementInt(1002, 0)};
    run.real = GetElementDouble(1003, 0);
    const char* text = GetElementString(1002, 0);
    // A variable that is not a text gives no string, so a placeholder keeps the comparison
    // defined.
    run.text = text ? text : "<not a text>";
    gQuitRequested = 0;
    // Released so the second RunScript prepares the same script from scratch.
    ReleaseSystemScript();
    return run;
}

void ExpectSameRuns(const ScriptRun& decoded, const ScriptRun& reference) {
    // At least three forms, so the decoded run really used decoded code.
    EXPECT_GE(decoded.decodedForms, 3u);
    // Counting happens before dropping, so both runs must see the same number.
    EXPECT_EQ(reference.decodedForms, decoded.decodedForms);
    EXPECT_EQ(decoded.values, reference.values);
    EXPECT_EQ(decoded.real, reference.real);
    EXPECT_EQ(decoded.text, reference.text);
    EXPECT_EQ(decoded.reports, reference.reports);
}

TEST(DecodedScript, LoopRunsAlikeWithAndWithoutDecodedForms) {
    const std::string script = R"(
global int $1000 = 0
global int $1001[4] = 0
global int $1002 = 5
global float $1003 = 0.5
:SYSTEM_START
  loop 30
    $1000 += 1
    $1001[$1000 % 4] = $1001[$1000 % 4] * 3 - $1000 / 2
    $1002 *= 3
    $1002 %= 1000003
    $1003 += $1000 / 4
    if $1000 > 10 && $1001[1] != 7
      $1001[0] ^= $1000 - $1002 % 5
    end
  end
  $1002 = $1001[$1000 / 10]
  Wait frames=1
)";
    const ScriptRun decoded = RunScript(script, true);
    ExpectSameRuns(decoded, RunScript(script, false));
    // One increment per loop pass.
    EXPECT_EQ(decoded.values[0], 30);
    // After the loop $1000 is 30, and 30 / 10 picks $1001[3].
    EXPECT_EQ(decoded.values[5], decoded.values[4]);  // $1001[3]
    EXPECT_EQ(decoded.reports.find("error"), std::string::npos) << decoded.reports;
}

TEST(DecodedScript, ErrorsAndTheirLocationAreTheEvaluators) {
    const std::string script = R"(
global int $1000 = 3
global int $1001[4] = 0
global int $1002 = 0
:SYSTEM_START
  $1001[1] = 9
  $1002 = $1001[$1000 - 2] + 1
  $1000 = $1001[$1000 + 2] + 1
  Wait frames=1
)";
    const ScriptRun decoded = RunScript(script, true);
    ExpectSameRuns(decoded, RunScript(script, false));
    // $1001[3 - 2] is 9, plus 1.
    EXPECT_EQ(decoded.values[5], 10);
    // $1000 + 2 is 5, outside the four elements, so the read fails and $1000 keeps 3.
    EXPECT_EQ(decoded.values[0], 3);  // the failing assignment stored nothing
    EXPECT_NE(decoded.reports.find("107010"), std::string::npos) << decoded.reports;
}

TEST(DecodedScript, EveryAssignmentOperatorAndARedeclaredVariable) {
    const std::string script = R"(
global int $1000 = -9223372036854775807
global int $1001[4] = 0
global int $1002 = 77
:SYSTEM_START
  $1000 -= 2
  $1001[0] = $1000
  $1000 /= -1
  $1001[1] = $1000
  $1000 = 7
  $1000 /= 0
  $1000 %= 0
  $1000 %= -1
  $1001[2] = $1000
  $1000 = 45
  $1000 &= 13
  $1000 |= 64
  $1000 ^= 3
  $1000 *= -3
  $1001[3] = $1000
  str $1002 = "7"
  $1002 = 5
  Wait frames=1
)";
    const ScriptRun decoded = RunScript(script, true);
    ExpectSameRuns(decoded, RunScript(script, false));
    // -9223372036854775807 - 2 wraps to the largest value.
    EXPECT_EQ(decoded.values[1], std::numeric_limits<int64_t>::max());  // wrapped
    // Dividing that value by -1 gives min + 1.
    EXPECT_EQ(decoded.values[2], std::numeric_limits<int64_t>::min() + 1);
    // The result after /= 0, %= 0 and %= -1 starting from 7.
    EXPECT_EQ(decoded.values[3], 0);
    // (45 & 13) is 13, | 64 gives 77, ^ 3 gives 78, and times -3 gives -234.
    EXPECT_EQ(decoded.values[4], -(((45 & 13) | 64) ^ 3) * 3);
    // The variable is a text now, so its assignment takes the general path: a
    // numeric value gives the empty text.
    EXPECT_EQ(decoded.text, "");
    EXPECT_EQ(decoded.reports.find("error"), std::string::npos) << decoded.reports;
}

// Set, add and subtract of a plain variable have their own short path: a literal
// value and an expression value, wrapping at both ends of the range.
TEST(DecodedScript, SetAddAndSubtractWrapLikeTheGeneralPath) {
    const std::string script = R"(
global int $1000 = 9223372036854775807
global int $1001[4] = 0
global int $1002 = 3
:SYSTEM_START
  $1000 += 1
  $1001[0] = $1000
  $1000 -= 1
  $1001[1] = $1000
  $1000 += $1002 * 2
  $1001[2] = $1000
  $1000 -= $1002 - 10
  $1001[3] = $1000
  $1002 = $1002 + 40
  $1002 -= 2
  Wait frames=1
)";
    const ScriptRun decoded = RunScript(script, true);
    ExpectSameRuns(decoded, RunScript(script, false));
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
    // The largest value plus 1 wraps to the smallest.
    EXPECT_EQ(decoded.values[1], kMin);
    EXPECT_EQ(decoded.values[2], kMax);
    // The largest value + 3 * 2 wraps to min + 5.
    EXPECT_EQ(decoded.values[3], kMin + 5);
    // Subtracting 3 - 10 adds 7, giving min + 12.
    EXPECT_EQ(decoded.values[4], kMin + 12);
    // 3 + 40 - 2.
    EXPECT_EQ(decoded.values[5], 41);
    EXPECT_EQ(decoded.reports.find("error"), std::string::npos) << decoded.reports;
}

}  // namespace
