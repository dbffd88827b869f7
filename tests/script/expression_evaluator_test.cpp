/*
 * Drives the script expression evaluator with byte code assembled by Code. It covers integer,
 * float and text arithmetic, operator order as encoded in postfix sequence, variable and element
 * reads, the declare and constant modes, the system variable hooks, and the numbered errors for
 * malformed code and exceeded limits. Results are taken either from the named entry points or from
 * gEvaluatorTables, whose tables are indexed by expression type, and ReportWatch collects the
 * error codes each run reports. SetUp rebuilds a fixed variable table before each test, and
 * TearDown clears the quit flag that a reported error sets.
 */
#include "core/error_codes.h"
#include "script/expression_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "expression_test_support.h"
#include "script/variables.h"
#include "tests/support/restore_on_exit.h"

namespace expression_evaluator_tests {

constexpr uint16_t kInts = 1000;     // int [2][3][4], element e holds e * 10
constexpr uint16_t kFloats = 1001;   // double [4], element e holds e + 0.5
constexpr uint16_t kTexts = 1002;    // text [3], "t0" "t1" "t2"
constexpr uint16_t kScalar = 1003;   // int 42
constexpr uint16_t kUndeclared = 1004;
constexpr uint16_t kHighest = 1010;  // the table holds 0..1010

// Writes the record fields directly and zeroes every size slot first, so dimensions beyond the
// list read as 0. Storage is then allocated by type, and a type that is none of the three gets
// none.
void Declare(uint32_t number, uint8_t type, std::initializer_list<uint32_t> sizes) {
    VariableRecord* r = FindVariableRecord(number);
    r->type = type;
    r->dimensionCount = static_cast<int8_t>(sizes.size());
    std::memset(r->sizes, 0, sizeof r->sizes);
    int k = 0;
    for (uint32_t s : sizes) r->sizes[k++] = s;
    if (type == kVariableInt) AllocIntVariable(number, 0);
    if (type == kVariableDouble) AllocFloatVariable(number, 0.0);
    if (type == kVariableText) AllocStringVariable(number, "", 0);
}

class ExpressionTest : public testing::Test {
protected:
    void SetUp() override {
        // One more than kHighest makes 1010 the highest valid number, so kHighest + 1 serves as
        // "above the table" in the error cases.
        ASSERT_EQ(CreateVariableTable(kHighest + 1), 0);
        FillExprOpcodeTable(kExprTableNormal);
        ResetSystemVariableHooks();
        // Declare mode is global and one test turns it on, so every test starts with it off.
        gEvalDeclareMode = 0;
        Declare(kInts, kVariableInt, {2, 3, 4});
        for (int e = 0; e < 24; ++e) SetElementInt(kInts, e, e * 10);
        Declare(kFloats, kVariableDouble, {4});
        for (int e = 0; e < 4; ++e) SetElementDouble(kFloats, e, e + 0.5);
        Declare(kTexts, kVariableText, {3});
        SetElementString(kTexts, 0, "t0");
        SetElementString(kTexts, 1, "t1");
        SetElementString(kTexts, 2, "t2");
        Declare(kScalar, kVariableInt, {});
        SetElementInt(kScalar, 0, 42);
    }
    void TearDown() override { gQuitRequested = 0; }
};

// Prefills the buffer with a marker, so a run that writes nothing returns the marker itself.
// Otherwise the returned length must equal the written string's length.
std::string EvalText(const Code& c, uint8_t type = kExprTextInteger) {
    char out[kScriptTextCapacity];
    std::strcpy(out, "<untouched>");
    int n = gEvaluatorTables.text[type](out, c.data(), c.size());
    std::string s(out);
    if (s != "<untouched>") {
        EXPECT_EQ(static_cast<size_t>(n), s.size());
    }
    return s;
}

constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct IntCase {
    const char* name;
    Code code;
    int64_t expected;
};

// Code emits postfix order, so precedence is whatever the order encodes. For example, 2 3 4 * +
// gives 14 while 2 3 + 4 * gives 20. Integer division truncates toward zero, division or remainder
// by 0 gives 0, and overflow wraps. The logical and comparison operators give 1 or 0, and texts
// compare only for equality.
TEST_F(ExpressionTest, IntegerArithmeticOperatorsAndPrecedenceAsEncoded) {
    const IntCase cases[] = {
        {"2+3*4", Code().Int(2).Int(3).Int(4).Op('*').Op('+'), 14},
        {"(2+3)*4", Code().Int(2).Int(3).Op('+').Int(4).Op('*'), 20},
        {"10-4-3 left to right", Code().Int(10).Int(4).Op('-').Int(3).Op('-'), 3},
        {"7/2", Code().Int(7).Int(2).Op('/'), 3},
        {"-7/2 truncates", Code().Int(-7).Int(2).Op('/'), -3},
        {"-7%2 sign of left", Code().Int(-7).Int(2).Op('%'), -1},
        {"7%-2", Code().Int(7).Int(-2).Op('%'), 1},
        {"7/0", Code().Int(7).Int(0).Op('/'), 0},
        {"7%0", Code().Int(7).Int(0).Op('%'), 0},
        {"min/-1 wraps", Code().Int(kMin).Int(-1).Op('/'), kMin},
        {"min%-1", Code().Int(kMin).Int(-1).Op('%'), 0},
        {"max+1 wraps", Code().Int(kMax).Int(1).Op('+'), kMin},
        {"max*2 wraps", Code().Int(kMax).Int(2).Op('*'), -2},
        {"negate", Code().Int(5).Op('R'), -5},
        {"negate min", Code().Int(kMin).Op('R'), kMin},
        {"and", Code().Int(6).Int(3).Op('A'), 2},
        {"or", Code().Int(6).Int(3).Op('O'), 7},
        {"xor", Code().Int(6).Int(3).Op('^'), 5},
        {"and 64-bit", Code().Int(-1).Int(0x123456789ALL).Op('A'), 0x123456789ALL},
        {"logical and", Code().Int(2).Int(0).Op('&'), 0},
        {"logical and true", Code().Int(2).Int(-3).Op('&'), 1},
        {"logical or", Code().Int(2).Int(0).Op('|'), 1},
        {"logical or false", Code().Int(0).Int(0).Op('|'), 0},
        {"greater", Code().Int(3).Int(2).Op('>'), 1},
        {"greater false", Code().Int(2).Int(3).Op('>'), 0},
        {"less signed", Code().Int(-1).Int(0).Op('<'), 1},
        {"greater-equal", Code().Int(3).Int(3).Op('Z'), 1},
        {"less-equal false", Code().Int(3).Int(2).Op('S'), 0},
        {"equal", Code().Int(3).Int(3).Op('='), 1},
        {"not equal", Code().Int(3).Int(3).Op('!'), 0},
        {"float literal truncates", Code().Float(2.9), 2},
        {"negative float literal truncates", Code().Float(-2.9), -2},
        {"word literal", Code().Int(-300), -300},
        {"dword literal", Code().Int(-70000), -70000},
        {"qword literal", Code().Int(1LL << 40), 1LL << 40},
        {"separator", Code().Int(1).Op(',').Int(2).Op('+'), 3},
        {"text to number", Code().Text("-42").Op('i'), -42},
        {"decimal text truncates", Code().Text("12.5").Op('i'), 12},
        {"hex text", Code().Text("0x1F").Op('i'), 31},
        {"16 hex digits", Code().Text("0xFFFFFFFFFFFFFFFF").Op('i'), -1},
        {"empty text", Code().Text("").Op('i'), 0},
        {"text equality", Code().Text("ab").Text("ab").Op('='), 1},
        {"text inequality", Code().Text("ab").Text("abc").Op('!'), 1},
        {"texts are not ordered", Code().Text("b").Text("a").Op('>'), 0},
        {"empty code", Code(), 0},
    };
    // Every case runs through the kExprInteger integer table and must report nothing.
    for (const IntCase& c : cases) {
        ReportWatch watch;
        EXPECT_EQ(gEvaluatorTables.integer[kExprInteger](c.code.data(), c.code.size()), c.expected) << c.name;
        EXPECT_EQ(watch.Code(), 0) << c.name;
    }
}

struct DoubleCase {
    const char* name;
    Code code;
    double expected;
};

// On the float path, %, A, O and ^ keep the left operand. Division by 0.0 or -0.0 gives 0.0, NaN
// counts as false, and text conversion keeps the decimals.
TEST_F(ExpressionTest, FloatArithmetic) {
    const DoubleCase cases[] = {
        {"7/2", Code().Int(7).Int(2).Op('/'), 3.5},
        {"7%2 keeps the left", Code().Int(7).Int(2).Op('%'), 7.0},
        {"6A3 keeps the left", Code().Int(6).Int(3).Op('A'), 6.0},
        {"6O3 keeps the left", Code().Int(6).Int(3).Op('O'), 6.0},
        {"6^3 keeps the left", Code().Int(6).Int(3).Op('^'), 6.0},
        {"1.5+2", Code().Float(1.5).Int(2).Op('+'), 3.5},
        {"1.5*-2", Code().Float(1.5).Int(-2).Op('*'), -3.0},
        {"x/0.0", Code().Float(1.5).Float(0.0).Op('/'), 0.0},
        {"x/-0.0", Code().Float(1.5).Float(-0.0).Op('/'), 0.0},
        {"negate", Code().Float(2.25).Op('R'), -2.25},
        {"greater gives 1.0", Code().Float(2.5).Int(2).Op('>'), 1.0},
        {"less-equal gives 0.0", Code().Float(2.5).Int(2).Op('S'), 0.0},
        {"NaN counts as zero in and", Code().Float(std::nan("")).Int(1).Op('&'), 0.0},
        {"NaN counts as zero in or", Code().Float(std::nan("")).Int(0).Op('|'), 0.0},
        {"text to number keeps decimals", Code().Text("12.5").Op('i'), 12.5},
        {"negative decimal text", Code().Text("-0.25").Op('i'), -0.25},
        {"text comparison on the float path", Code().Text("a").Text("a").Op('='), 1.0},
        {"big integer literal", Code().Int(1LL << 53), 9007199254740992.0},
    };
    for (const DoubleCase& c : cases) {
        ReportWatch watch;
        EXPECT_EQ(gEvaluatorTables.realFloat[kExprInteger](c.code.data(), c.code.size()), c.expected) << c.name;
        EXPECT_EQ(watch.Code(), 0) << c.name;
    }
}

// -7 / 2 gives -3 on the integer path and -3.5 on the float path. EvalExprFloatToInt then
// truncates the -3.5 toward zero.
TEST_F(ExpressionTest, EntryPointsConvertBetweenIntegerAndFloat) {
    Code half = Code().Int(-7).Int(2).Op('/');
    EXPECT_EQ(EvalExprInt(half.data(), half.size()), -3);
    EXPECT_EQ(EvalExprFloatToInt(half.data(), half.size()), -3);  // -3.5 toward zero
    EXPECT_EQ(EvalExprIntToDouble(half.data(), half.size()), -3.0);
    EXPECT_EQ(EvalExprDouble(half.data(), half.size()), -3.5);
    // Types 2 and 4 read float arithmetic in the integer table; 1 and 3 integer.
    EXPECT_EQ(gEvaluatorTables.integer[kExprTextFloat](half.data(), half.size()), -3);
    EXPECT_EQ(gEvaluatorTables.real[kExprTextInteger](half.data(), half.size()), -3.0);
    EXPECT_EQ(gEvaluatorTables.real[kExprFloat](half.data(), half.size()), -3.5);
    // A float too large for an integer truncates to the processor's "indefinite" value.
    Code huge = Code().Float(1e300);
    EXPECT_EQ(EvalExprFloatToInt(huge.data(), huge.size()), kMin);
}

TEST_F(ExpressionTest, TextResultsAndConversions) {
    // Texts concatenate with '+', and 's' turns a number into text, using six decimals on float
    // paths and whole numbers on integer paths.
    EXPECT_EQ(EvalText(Code().Text("ab").Text("cd").Op('+')), "abcd");
    EXPECT_EQ(EvalText(Code().Float(1.5).Op('s'), kExprTextFloat), "1.500000");
    EXPECT_EQ(EvalText(Code().Int(7).Int(2).Op('/').Op('s'), kExprTextFloat), "3.500000");
    EXPECT_EQ(EvalText(Code().Int(7).Int(2).Op('/').Op('s'), kExprTextInteger), "3");
    EXPECT_EQ(EvalText(Code().Int(-15).Op('s')), "-15");
    EXPECT_EQ(EvalText(Code().Int(kMin).Op('s')), "-9223372036854775808");
    EXPECT_EQ(EvalText(Code().Text("x").Int(5).Op('s').Op('+')), "x5");
    // Types 1 and 2 take the text entry with integer arithmetic.
    EXPECT_EQ(EvalText(Code().Float(1.5).Op('s'), kExprFloat), "1");
    // A numeric result leaves the caller's buffer alone and gives length 0.
    char out[kScriptTextCapacity] = "keep";
    Code number = Code().Int(5);
    // The returned length is 0 and out still reads "keep".
    EXPECT_EQ(EvalExprString(out, number.data(), number.size()), 0);
    EXPECT_STREQ(out, "keep");
}

// Text(raw, delimiter) wraps raw in the delimiter. A backslash escapes the next byte, and an
// unknown escape keeps only that byte. A two-byte character's trail byte is copied as it is, even
// when it equals a backslash or the delimiter.
TEST_F(ExpressionTest, TextLiteralEscapesAndTwoByteCharacters) {
    struct {
        const char* name;
        std::string raw;
        std::string expected;
        char delimiter;
    } cases[] = {
        {"unknown escape drops the backslash", "a\\qb", "aqb", '"'},
        {"backslash escape", "a\\\\b", "a\\b", '"'},
        {"line feed", "a\\nb", "a\nb", '"'},
        {"tab", "a\\tb", "a\tb", '"'},
        {"escaped backslash then n", "\\\\n", "\\n", '"'},
        // A trail byte is never an escape or a delimiter.
        {"trail byte backslash", "\x83\x5C" "n", "\x83\x5C" "n", '"'},
        {"trail byte equal to the delimiter", "\x83\"x", "\x83\"x", '"'},
        {"other delimiter", "say \"hi\"", "say \"hi\"", '\''},
        {"empty", "", "", '"'},
    };
    for (const auto& c : cases) EXPECT_EQ(EvalText(Code().Text(c.raw, c.delimiter)), c.expected) << c.name;

    // A backslash before the delimiter does not escape it: the text ends there and
    // the bytes after it are not part of the text.
    Code early;
    // The payload is written raw: the second delimiter ends the text, and what follows it is not
    // read as text.
    early.Token('M', {'"', 'a', '\\', '"', 'b', '"'});
    EXPECT_EQ(EvalText(early), "a");
}

TEST_F(ExpressionTest, VariablesOfEveryTypeOnEveryPath) {
    // A scalar int reads the same on the integer and float paths.
    Code scalar = Code().Load(kScalar);
    EXPECT_EQ(EvalExprInt(scalar.data(), scalar.size()), 42);
    EXPECT_EQ(EvalExprDouble(scalar.data(), scalar.size()), 42.0);
    Code floats = Code().Element(kFloats, {3});
    EXPECT_EQ(EvalExprInt(floats.data(), floats.size()), 3);  // 3.5 truncated
    EXPECT_EQ(EvalExprDouble(floats.data(), floats.size()), 3.5);
    EXPECT_EQ(EvalText(Code().Element(kTexts, {1}).Text("!").Op('+')), "t1!");
    // "H" reads element 0; an undeclared variable reads 0.
    Code first = Code().Load(kTexts);
    EXPECT_EQ(EvalText(first), "t0");
    Code none = Code().Load(kUndeclared).Int(1).Op('+');
    EXPECT_EQ(EvalExprInt(none.data(), none.size()), 1);
    // A variable may hold a text longer than the evaluator's buffers: reading it is
    // an error, not an overrun.
    SetElementString(kTexts, 2, std::string(kScriptTextCapacity - 1, 'x').c_str());
    EXPECT_EQ(EvalText(Code().Element(kTexts, {2})).size(), kScriptTextCapacity - 1);
    SetElementString(kTexts, 2, std::string(5000, 'x').c_str());
    ReportWatch watch;
    Code tooLong = Code().Element(kTexts, {2});
    // EvalExpr gives -1 for a failed run.
    EXPECT_EQ(EvalExpr(tooLong.data(), tooLong.size()), -1);
    EXPECT_EQ(watch.Code(), kErrorExprTextTooLong);
}

// The flat element is found row-major from the sizes. gEvalVariableRef is left describing the
// variable, the flat element and the number of indexes given.
TEST_F(ExpressionTest, ElementReferencesAreRowMajorAndChecked) {
    Code last = Code().Element(kInts, {1, 2, 3});
    EXPECT_EQ(EvalExprInt(last.data(), last.size()), 230);  // element 1*12 + 2*4 + 3 = 23
    EXPECT_EQ(gEvalVariableRef.number, kInts);
    EXPECT_EQ(gEvalVariableRef.element, 23);
    EXPECT_EQ(gEvalVariableRef.indexCount, 3);
    // Missing indexes count as 0.
    Code partial = Code().Element(kInts, {1});
    // Index 1 alone is taken as [1, 0, 0], which is element 12, holding 120.
    EXPECT_EQ(EvalExprInt(partial.data(), partial.size()), 120);
    // Index expressions are integers even in float modes: a[1 + 1], a[1.9].
    Code sum = Code().Open(kFloats).Int(1).Int(1).Op('+').Close();
    // The index 1 + 1 is evaluated as an integer, giving element 2, which holds 2.5.
    EXPECT_EQ(gEvaluatorTables.realFloat[kExprTextFloat](sum.data(), sum.size()), 2.5);
    Code fraction = Code().Open(kFloats).Float(1.9).Close();
    // The index 1.9 truncates to 1, and element 1 holds 1.5.
    EXPECT_EQ(EvalExprDouble(fraction.data(), fraction.size()), 1.5);
    // A reference inside an index: a[b[1]] with b[1] = 2 (a value of 2.5 in kFloats truncated).
    Code nested = Code().Open(kFloats).Element(kFloats, {2}).Close();
    EXPECT_EQ(EvalExprDouble(nested.data(), nested.size()), 2.5);
    // Values after a reference continue on the float path.
    Code after = Code().Element(kFloats, {1}).Int(2).Op('/');
    // Element 1 is 1.5, and 1.5 / 2 on the float path gives 0.75.
    EXPECT_EQ(EvalExprDouble(after.data(), after.size()), 0.75);

    struct {
        const char* name;
        Code code;
    } bad[] = {
        {"first index at its size", Code().Element(kInts, {2, 0, 0})},
        {"last index at its size", Code().Element(kInts, {0, 0, 4})},
        {"negative index", Code().Element(kInts, {0, -1, 0})},
        {"index whose low 32 bits are in range", Code().Element(kInts, {0, 0, (1LL << 32) + 1})},
    };
    // Each bad index reports kErrorIndexOutOfRange and marks the run failed. The last case shows
    // the whole 64-bit index is checked, not just its low 32 bits.
    for (auto& c : bad) {
        ReportWatch watch;
        EvalExprInt(c.code.data(), c.code.size());
        EXPECT_EQ(watch.Code(), kErrorIndexOutOfRange) << c.name;
        EXPECT_EQ(gEvalLastRunFailed, 1) << c.name;
    }
    ReportWatch watch;
    // An index must be a number; a text index is a type mismatch.
    Code textIndex = Code().Open(kInts).Text("1").Close();
    EvalExprInt(textIndex.data(), textIndex.size());
    EXPECT_EQ(watch.Code(), kErrorExprTypeMismatch);
}

TEST_F(ExpressionTest, VariableReferenceDescribesTheLastVariableOfTheRun) {
    Code whole = Code().Whole(kInts);
    // A whole-variable reference evaluates to 0 and sets wholeVariable.
    EXPECT_EQ(EvalExprInt(whole.data(), whole.size()), 0);
    EXPECT_EQ(gEvalVariableRef.number, kInts);
    EXPECT_EQ(gEvalVariableRef.wholeVariable, 1);
    // A run that names no variable leaves no reference behind.
    Code literal = Code().Int(3);
    // A run without a variable clears the reference to kNoVariable instead of keeping the previous
    // one.
    EvalExprInt(literal.data(), literal.size());
    EXPECT_EQ(gEvalVariableRef.number, kNoVariable);
    EXPECT_EQ(gEvalVariableRef.wholeVariable, 0);
}

// In declare mode, a reference to an undeclared variable is not an error. Its indexes are
// collected as the dimension list, and they may be computed: Load(kScalar) supplies 42.
TEST_F(ExpressionTest, DeclareModeYieldsTheDimensionList) {
    gEvalDeclareMode = 1;
    Code scalar = Code().Load(kUndeclared);
    EvalExprInt(scalar.data(), scalar.size());
    EXPECT_EQ(gEvalVariableRef.number, kUndeclared);
    EXPECT_EQ(gEvalVariableRef.indexCount, 0);
    // Sizes beyond the undeclared variable's (empty) dimensions are no error, and an
    // index may be computed from another variable.
    ReportWatch watch;
    Code dims = Code().Open(kUndeclared).Int(5).Load(kScalar).Close();
    EvalExprInt(dims.data(), dims.size());
    EXPECT_EQ(watch.Code(), 0);
    // The mode is switched off before the checks, because gEvalVariableRef keeps what the run
    // left.
    gEvalDeclareMode = 0;
    EXPECT_EQ(gEvalVariableRef.number, kUndeclared);
    ASSERT_EQ(gEvalVariableRef.indexCount, 2);
    EXPECT_EQ(gEvalVariableRef.indexes[0], 5);
    EXPECT_EQ(gEvalVariableRef.indexes[1], 42);
}

// The constant table accepts a text literal and returns its length of 12. For each variable opcode
// H, V and v, the run fails with -1 and raises gExprNotConstant but reports no error. The flag is
// cleared after each one, and the normal table is restored so loads work again.
TEST_F(ExpressionTest, ConstantModeRefusesVariablesWithoutAReport) {
    FillExprOpcodeTable(kExprTableConstant);
    gExprNotConstant = 0;
    char out[kScriptTextCapacity] = "";
    Code label = Code().Text("SYSTEM_START");
    EXPECT_EQ(EvalExprString(out, label.data(), label.size()), 12);
    EXPECT_EQ(gExprNotConstant, 0);
    for (char op : {'H', 'V', 'v'}) {
        ReportWatch watch;
        Code computed = Code().Text("L").Var(op, kScalar).Op('s').Op('+');
        EXPECT_EQ(EvalExpr(computed.data(), computed.size()), -1) << op;
        EXPECT_EQ(gExprNotConstant, 1) << op;
        EXPECT_EQ(watch.Code(), 0) << op;
        gExprNotConstant = 0;
    }
    FillExprOpcodeTable(kExprTableNormal);
    Code load = Code().Load(kScalar);
    EXPECT_EQ(EvalExprInt(load.data(), load.size()), 42);
}

// These fakes encode the variable number and element in the result, so the checks show what was
// passed: element 3 of 50 gives 50003, and element 2 of 12 gives "sys12.2".
int64_t FakeSystemInt(uint32_t number, int64_t element) { return number * 1000 + element; }
double FakeSystemDouble(uint32_t number, int64_t element) { return number == 10 ? 3.141592653589793 : element + 0.25; }
void FakeSystemString(uint32_t number, int64_t element, char* out) {
    std::snprintf(out, kScriptTextCapacity, "sys%u.%lld", number, static_cast<long long>(element));
}

// The declared type of 50, 10 and 12 decides which hook a read goes through. Without hooks they
// read as 0 and the empty text.
TEST_F(ExpressionTest, SystemVariablesReadThroughTheHooksByDeclaredType) {
    Declare(50, kVariableInt, {11});
    Declare(10, kVariableDouble, {});
    Declare(12, kVariableText, {9});
    Code param = Code().Element(50, {3});
    Code pi = Code().Load(10);
    Code arg = Code().Element(12, {2});
    // Until the hooks are installed, system variables read as 0 and the empty text.
    EXPECT_EQ(EvalExprInt(param.data(), param.size()), 0);
    EXPECT_EQ(EvalText(arg), "");
    const RestoreOnExit hooks(gSystemVariableHooks);
    gSystemVariableHooks.getInt = FakeSystemInt;
    gSystemVariableHooks.getDouble = FakeSystemDouble;
    gSystemVariableHooks.getString = FakeSystemString;
    EXPECT_EQ(EvalExprInt(param.data(), param.size()), 50003);
    EXPECT_EQ(EvalExprDouble(pi.data(), pi.size()), 3.141592653589793);
    EXPECT_EQ(EvalExprInt(pi.data(), pi.size()), 3);
    EXPECT_EQ(EvalText(arg), "sys12.2");
}

struct ErrorCase {
    const char* name;
    Code code;
    int expected;
};

// Appends unit's bytes n times after start. The limit cases use it to build long stacks and chains
// with exact counts.
Code Repeat(int n, const Code& unit, const Code& start = Code()) {
    Code c = start;
    for (int k = 0; k < n; ++k) c.bytes.insert(c.bytes.end(), unit.bytes.begin(), unit.bytes.end());
    return c;
}

TEST_F(ExpressionTest, BadByteCodeAndLimitsGiveNumberedErrors) {
    Code truncatedHeader;
    truncatedHeader.bytes = {'B', 1};
    Code truncatedPayload;
    truncatedPayload.bytes = {'I', 4, 0, 1, 2};
    Code shortLiteral;
    shortLiteral.Token('I', {1, 2});
    Code unterminated;
    unterminated.Token('M', {'"', 'a', 'b'});
    Code splitCharacter;
    splitCharacter.Token('M', {'"', 'a', 0x83});
    Code shortVariable;
    shortVariable.Token('H', {0, 1});
    std::string long4096(4096, 'x');
    std::string long4000(4000, 'x');
    std::string long95(95, 'y');
    std::string long96(96, 'y');
    // Each limit case is one step past its limit. 1025 values exceed a 1024-value stack, and "a"
    // plus 1023 concatenations needs 1024 pool texts. 129 nested opens, nine indexes, a 4096-byte
    // literal and 4000 + 96 bytes of concatenation are each one over.
    const ErrorCase cases[] = {
        {"unknown opcode", Code().Int(1).Op('Q'), kErrorExprBadByteCode},
        {"token header cut off", truncatedHeader, kErrorExprBadByteCode},
        {"payload past the end", truncatedPayload, kErrorExprBadByteCode},
        {"literal shorter than its type", shortLiteral, kErrorExprBadByteCode},
        {"text literal without its closing delimiter", unterminated, kErrorExprBadByteCode},
        {"two-byte character cut by the end", splitCharacter, kErrorExprBadByteCode},
        {"variable token too short", shortVariable, kErrorExprBadByteCode},
        {"operator without operands", Code().Int(1).Op('+'), kErrorExprBadByteCode},
        {"unary operator on an empty stack", Code().Op('R'), kErrorExprBadByteCode},
        {"close without open", Code().Int(1).Close(), kErrorExprBadByteCode},
        {"open without close", Code().Open(kInts).Int(1), kErrorExprBadByteCode},
        {"text plus number", Code().Text("a").Int(1).Op('+'), kErrorExprTypeMismatch},
        {"number plus text", Code().Int(1).Text("a").Op('+'), kErrorExprTypeMismatch},
        {"text equals number", Code().Text("1").Int(1).Op('='), kErrorExprTypeMismatch},
        {"exponent is not a number", Code().Text("1e5").Op('i'), kErrorExprNotANumber},
        {"two-byte digit", Code().Text("\x82\x50").Op('i'), kErrorExprNotANumber},  // full-width 1
        {"variable above the table", Code().Load(kHighest + 1), kErrorNoSuchVariable},
        {"element of a variable above the table", Code().Element(kHighest + 1, {0}), kErrorNoSuchVariable},
        {"whole variable above the table", Code().Whole(60000), kErrorNoSuchVariable},
        {"stack of 1025 values", Repeat(1025, Code().Int(1)), kErrorExprTooComplex},
        {"1024 pool texts", Repeat(1023, Code().Text("b").Op('+'), Code().Text("a")), kErrorExprTooComplex},
        {"129 nested references", Repeat(129, Code().Open(kInts)), kErrorExprTooComplex},
        {"nine indexes", Code().Element(kInts, {0, 0, 0, 0, 0, 0, 0, 0, 0}), kErrorExprTooComplex},
        {"literal of 4096 bytes", Code().Text(long4096), kErrorExprTextTooLong},
        {"concatenation past 4095 bytes", Code().Text(long4000).Text(long96).Op('+'), kErrorExprTextTooLong},
    };
    // Each code runs twice, through EvalExpr and EvalExprString, and each run must report the
    // expected code exactly once, which gives two codes in all.
    for (const ErrorCase& c : cases) {
        ReportWatch watch;
        char out[kScriptTextCapacity];
        EXPECT_EQ(EvalExpr(c.code.data(), c.code.size()), -1) << c.name;
        EvalExprString(out, c.code.data(), c.code.size());
        std::vector<int> codes = watch.Codes();
        ASSERT_EQ(codes.size(), 2u) << c.name;
        EXPECT_EQ(codes[0], c.expected) << c.name;
        EXPECT_EQ(codes[1], c.expected) << c.name;
    }
    // Hexadecimal that cannot be read stops the run without a report or a quit,
    // and the run does not count as failed: the caller takes the value left
    // (here the 7 pushed before).
    for (const char* hex : {"0x", "0xG1", "0x11111111111111111"}) {
        ReportWatch watch;
        Code code = Code().Int(7).Text(hex).Op('i');
        EXPECT_EQ(EvalExpr(code.data(), code.size()), -1) << hex;
        // The run stops at the bad text and the 7 pushed earlier comes back as the value.
        EXPECT_EQ(EvalExprInt(code.data(), code.size()), 7) << hex;
        EXPECT_EQ(gEvalLastRunFailed, 0) << hex;
        EXPECT_TRUE(watch.Codes().empty()) << hex;
        EXPECT_EQ(gQuitRequested.load(), 0) << hex;
    }
    // Exactly at the limits is fine.
    ReportWatch watch;
    // 4000 + 95 = 4095 bytes is the longest text. 1024 values fill the stack, and "a" plus 1022
    // concatenations gives 1023 characters, all without a report.
    Code full = Code().Text(long4000).Text(long95).Op('+');
    EXPECT_EQ(EvalText(full).size(), 4095u);
    Code deep = Repeat(1024, Code().Int(1));
    EXPECT_EQ(EvalExpr(deep.data(), deep.size()), 0);
    Code pool = Repeat(1022, Code().Text("b").Op('+'), Code().Text("a"));
    EXPECT_EQ(EvalText(pool).size(), 1023u);
    EXPECT_EQ(watch.Code(), 0);
}

// A reported error sets the quit flag. Expression types 0, 5 and 255 are refused by all four
// tables, each returning zero, reporting bad byte code and leaving the text buffer unwritten.
TEST_F(ExpressionTest, ErrorsAreFatalAndInvalidExpressionTypesAreRefused) {
    {
        ReportWatch watch;
        Code bad = Code().Op('Q');
        EvalExprInt(bad.data(), bad.size());
        EXPECT_EQ(gQuitRequested, 1);
    }
    for (uint8_t type : {0, 5, 255}) {
        ReportWatch watch;
        Code one = Code().Int(1);
        char out[kScriptTextCapacity] = "keep";
        EXPECT_EQ(gEvaluatorTables.integer[type](one.data(), one.size()), 0);
        EXPECT_EQ(gEvaluatorTables.real[type](one.data(), one.size()), 0.0);
        EXPECT_EQ(gEvaluatorTables.realFloat[type](one.data(), one.size()), 0.0);
        EXPECT_EQ(gEvaluatorTables.text[type](out, one.data(), one.size()), 0);
        EXPECT_STREQ(out, "keep");
        EXPECT_EQ(watch.Codes(), std::vector<int>(4, kErrorExprBadByteCode)) << int(type);
    }
}

// Returns the count of input characters consumed and writes the decimal text. Reading stops at the
// first non-hex character, so "0xff rest" consumes 4. Sixteen digits are read as a signed 64-bit
// value. Missing digits, a bad first digit, seventeen digits or a missing "0x" give -1.
TEST(HexLiteral, ConvertsToDecimalText) {
    char out[32];
    EXPECT_EQ(ConvertHexLiteralToDecimal(out, "0x1F"), 4);
    EXPECT_STREQ(out, "31");
    EXPECT_EQ(ConvertHexLiteralToDecimal(out, "0xff rest"), 4);
    EXPECT_STREQ(out, "255");
    EXPECT_EQ(ConvertHexLiteralToDecimal(out, "0x8000000000000000"), 18);
    EXPECT_STREQ(out, "-9223372036854775808");
    EXPECT_EQ(ConvertHexLiteralToDecimal(out, "0x"), -1);
    EXPECT_EQ(ConvertHexLiteralToDecimal(out, "0xg"), -1);
    EXPECT_EQ(ConvertHexLiteralToDecimal(out, "0x10000000000000000"), -1);
    EXPECT_EQ(ConvertHexLiteralToDecimal(out, "1F"), -1);
}

}  // namespace expression_evaluator_tests
