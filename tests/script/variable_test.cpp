/*
 * Unit tests for the variable table, each starting from a freshly created table of kHighest + 1
 * zeroed records. Declare writes a record's type and sizes the way a declaration does and then
 * calls the matching allocator; the tests then check the element getters and setters, compound
 * assignment, resizing and two helpers. Failures show up as a -1 result, and the reported error
 * code is read through ReportWatch. System variable hooks are swapped in under RestoreOnExit, so
 * each test leaves them as it found them.
 */
#include "core/error_codes.h"
#include "core/shift_jis.h"
#include "script/variables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "expression_test_support.h"
#include "tests/support/restore_on_exit.h"

namespace variable_tests {

// The highest valid variable number. The table holds kHighest + 1 records, so 0..1020 are valid
// and 1021 is the first number above the table.
constexpr uint32_t kHighest = 1020;

// Declares variable `number` with the given sizes, where an empty list makes a scalar. Int
// elements start at 7, double elements at 0.5, and any other type at copies of `text`. The sizes
// are stored before the allocation, so a failed allocation leaves the new sizes in the record; the
// redeclaration test relies on this. `number` must be inside the table, because the record pointer
// is used without a check.
int Declare(uint32_t number, uint8_t type, std::vector<uint32_t> sizes, const char* text = "") {
    VariableRecord* r = FindVariableRecord(number);
    r->type = type;
    r->dimensionCount = static_cast<int8_t>(sizes.size());
    // Zeroes every size slot, so a record that had more dimensions before keeps no stale trailing
    // sizes.
    std::memset(r->sizes, 0, sizeof r->sizes);
    for (size_t k = 0; k < sizes.size(); ++k) r->sizes[k] = sizes[k];
    switch (type) {
    case kVariableInt: return AllocIntVariable(number, 7);
    case kVariableDouble: return AllocFloatVariable(number, 0.5);
    default: return AllocStringVariable(number, text, std::strlen(text));
    }
}

class VariableTest : public testing::Test {
protected:
    void SetUp() override {
        // Recreating the table before each test means no declaration carries over. The hooks are
        // reset and FillElementAssignTable runs before any test calls ApplyElementAssignInt or
        // ApplyElementAssignDouble.
        ASSERT_EQ(CreateVariableTable(kHighest + 1), 0);
        ResetSystemVariableHooks();
        FillElementAssignTable();
    }
    // Clears gQuitRequested, so a test that set it does not affect the next one.
    void TearDown() override { gQuitRequested = 0; }
};

// After creation the table has exactly kHighest + 1 records, number kHighest + 1 finds none, and a
// record starts undeclared with no elements.
TEST_F(VariableTest, TableHoldsZeroedRecordsForEveryNumber) {
    ASSERT_EQ(gVariableTable.records.size(), kHighest + 1);
    EXPECT_NE(FindVariableRecord(kHighest), nullptr);
    EXPECT_EQ(FindVariableRecord(kHighest + 1), nullptr);
    const VariableRecord* r = FindVariableRecord(1000);
    EXPECT_EQ(r->type, kVariableUndeclared);
    EXPECT_EQ(r->elementCount, 0);
}

// The element limit is 4,000,000. 2000 × 2000 reaches it exactly, while 2001 × 2000 = 4,002,000
// exceeds it. Five sizes of 65536 multiply to 2^80, which must be reported as too many rather than
// wrap. A zero size reports kErrorNoElements even after a 5,000,000 dimension.
TEST_F(VariableTest, DeclarationSizesAndElementLimit) {
    struct {
        const char* name;
        std::vector<uint32_t> sizes;
        int expectedCode;
        int64_t expectedCount;
    } cases[] = {
        {"scalar", {}, 0, 1},
        {"2000 x 2000", {2000, 2000}, 0, 4000000},
        {"eight dimensions", {2, 2, 2, 2, 2, 2, 2, 2}, 0, 256},
        {"2001 x 2000", {2001, 2000}, kErrorTooManyElements, 0},
        {"4,000,001", {4000001}, kErrorTooManyElements, 0},
        {"products past 64 bits", {65536, 65536, 65536, 65536, 65536}, kErrorTooManyElements, 0},
        {"a size of 0", {3, 0}, kErrorNoElements, 0},
        {"a size of 0 after a huge one", {5000000, 0}, kErrorNoElements, 0},
    };
    for (auto& c : cases) {
        // Each case gets a new table, so every declaration starts from an undeclared record.
        ASSERT_EQ(CreateVariableTable(kHighest + 1), 0);
        ReportWatch watch;
        int result = Declare(1000, kVariableInt, c.sizes);
        EXPECT_EQ(watch.Code(), c.expectedCode) << c.name;
        EXPECT_EQ(result, c.expectedCode ? -1 : 0) << c.name;
        if (!c.expectedCode) {
            EXPECT_EQ(FindVariableRecord(1000)->elementCount, c.expectedCount) << c.name;
            // The last element, for example index 3,999,999 for 2000 × 2000, holds the allocator's
            // initial 7.
            EXPECT_EQ(GetElementInt(1000, c.expectedCount - 1), 7) << c.name;
        }
    }
}

// After the failed redeclaration the record's sizes say 2001 × 2000, but the ten old elements are
// still the storage. Element 9 keeps its 7, and index 3,000,000 is refused because accesses are
// checked against the storage.
TEST_F(VariableTest, FailedRedeclarationLeavesNothingReadablePastTheStorage) {
    ASSERT_EQ(Declare(1000, kVariableInt, {10}), 0);
    ReportWatch watch;
    EXPECT_EQ(Declare(1000, kVariableInt, {2001, 2000}), -1);
    EXPECT_EQ(watch.Code(), kErrorTooManyElements);
    // The sizes now describe 4,002,000 elements that do not exist: element
    // accesses beyond the old storage are refused, not performed.
    EXPECT_EQ(SetElementInt(1000, 3000000, 1), -1);
    EXPECT_EQ(GetElementInt(1000, 3000000), 0);
    EXPECT_EQ(GetElementInt(1000, 9), 7);
}

// Writing -2.7 into an int truncates toward zero to -2, and 2^53 fits a double exactly. Reading a
// double as an int gives 2 for 2.75, and a text read as a number gives 0. Indexes 10, -1 and 2^40
// fall outside ten elements: setters return -1, getters return 0 or nullptr, and no error code is
// reported.
TEST_F(VariableTest, SettersConvertByTypeAndIgnoreIndexesOutside) {
    Declare(1000, kVariableInt, {10});
    Declare(1001, kVariableDouble, {10});
    Declare(1002, kVariableText, {10});
    ReportWatch watch;
    EXPECT_EQ(SetElementDouble(1000, 1, -2.7), 0);
    EXPECT_EQ(GetElementInt(1000, 1), -2);
    EXPECT_EQ(SetElementInt(1001, 1, 1LL << 53), 0);
    EXPECT_EQ(GetElementDouble(1001, 1), 9007199254740992.0);
    EXPECT_EQ(SetElementDouble(1001, 2, 2.75), 0);
    // Reads convert between the numeric types instead of reading the wrong array.
    EXPECT_EQ(GetElementInt(1001, 2), 2);
    EXPECT_EQ(GetElementDouble(1000, 1), -2.0);
    EXPECT_EQ(GetElementInt(1002, 0), 0);
    EXPECT_EQ(GetElementDouble(1002, 0), 0.0);
    // Indexes outside the variable: nothing stored, nothing reported.
    for (int64_t e : {int64_t(10), int64_t(-1), int64_t(1) << 40}) {
        EXPECT_EQ(SetElementInt(1000, e, 5), -1);
        EXPECT_EQ(SetElementDouble(1001, e, 5), -1);
        EXPECT_EQ(SetElementString(1002, e, "x"), -1);
        EXPECT_EQ(GetElementInt(1000, e), 0);
        EXPECT_EQ(GetElementDouble(1001, e), 0.0);
        EXPECT_EQ(GetElementString(1002, e), nullptr);
    }
    EXPECT_EQ(watch.Code(), 0);
    EXPECT_EQ(GetElementInt(1000, 9), 7);
}

// An undeclared number such as 1003 counts as the wrong value type, and only numbers above the
// table report kErrorNoSuchVariable. The capture-less lambdas convert to the plain function
// pointer `write`.
TEST_F(VariableTest, WrongTypesAndMissingVariablesAreReportedAsFailures) {
    Declare(1000, kVariableInt, {});
    Declare(1002, kVariableText, {});
    struct {
        const char* name;
        int (*write)();
        int expectedCode;
    } cases[] = {
        {"integer into text", [] { return SetElementInt(1002, 0, 1); }, kErrorWrongValueType},
        {"double into text", [] { return SetElementDouble(1002, 0, 1.0); }, kErrorWrongValueType},
        {"text into integer", [] { return SetElementString(1000, 0, "1"); }, kErrorWrongValueType},
        {"integer into undeclared", [] { return SetElementInt(1003, 0, 1); }, kErrorWrongValueType},
        {"integer above the table", [] { return SetElementInt(kHighest + 1, 0, 1); }, kErrorNoSuchVariable},
        {"text above the table", [] { return SetElementString(kHighest + 1, 0, "x"); }, kErrorNoSuchVariable},
    };
    for (auto& c : cases) {
        ReportWatch watch;
        EXPECT_EQ(c.write(), -1) << c.name;
        EXPECT_EQ(watch.Code(), c.expectedCode) << c.name;
    }
    EXPECT_EQ(GetElementString(1000, 0), nullptr);
    EXPECT_EQ(GetElementString(kHighest + 1, 0), nullptr);
}

// A shorter text reuses the element's buffer, so the pointer read before stays the same.
// SetElementStringN stores only its first 3 bytes, "abc", and a 70,000-byte text is read back
// whole.
TEST_F(VariableTest, TextElementsKeepTheirBufferAndHoldLongTexts) {
    Declare(1002, kVariableText, {2, 2}, "init");
    EXPECT_STREQ(GetElementString(1002, 3), "init");
    ASSERT_EQ(SetElementString(1002, 1, "a longer text than before"), 0);
    const char* buffer = GetElementString(1002, 1);
    ASSERT_EQ(SetElementString(1002, 1, "short"), 0);
    EXPECT_EQ(GetElementString(1002, 1), buffer);  // shorter text: same buffer
    EXPECT_STREQ(GetElementString(1002, 1), "short");
    ASSERT_EQ(SetElementStringN(1002, 2, "abcdef", 3), 0);
    EXPECT_STREQ(GetElementString(1002, 2), "abc");
    EXPECT_EQ(GetElementStringLength(1002, 2), 3u);
    // Texts longer than 64 KB (save data can hold them) are stored whole.
    std::string big(70000, 'z');
    ASSERT_EQ(SetElementString(1002, 0, big.c_str()), 0);
    EXPECT_EQ(std::string(GetElementString(1002, 0)), big);
}

// Counts the calls, so each read of the hooked text yields a new value: the first read of element
// 1 gives "call1.1".
int gSystemTextCalls = 0;
void CountingSystemString(uint32_t, int64_t element, char* out) {
    std::snprintf(out, kScriptTextCapacity, "call%d.%lld", ++gSystemTextCalls, static_cast<long long>(element));
}
void OverlongSystemString(uint32_t, int64_t, char* out) {
    // Fills all kScriptTextCapacity bytes, so the reader itself must supply the terminator.
    std::memset(out, 'q', kScriptTextCapacity);  // no terminator within the buffer
}

// With no getString hook, text variable 12 reads as "". Once hooked, every read calls the hook
// again, so a second read of element 1 gives "call2.1". Element 9 is outside the nine elements and
// int variable 99 is not text, so both read as nullptr.
TEST_F(VariableTest, TextSystemVariableIsReadIntoItsOwnElement) {
    Declare(12, kVariableText, {9});
    Declare(99, kVariableInt, {});
    EXPECT_STREQ(GetElementString(12, 1), "");
    const RestoreOnExit hooks(gSystemVariableHooks);
    gSystemVariableHooks.getString = CountingSystemString;
    gSystemTextCalls = 0;
    const char* first = GetElementString(12, 1);
    ASSERT_NE(first, nullptr);
    std::string seen = first;
    EXPECT_EQ(seen, "call1.1");
    // The returned text stays as it was until the next read.
    EXPECT_STREQ(first, "call1.1");
    EXPECT_STREQ(GetElementString(12, 1), "call2.1");
    EXPECT_EQ(GetElementString(12, 9), nullptr);
    EXPECT_EQ(GetElementString(99, 0), nullptr);
    // A getter that fills its whole buffer is cut to 4095 bytes.
    gSystemVariableHooks.getString = OverlongSystemString;
    EXPECT_EQ(std::strlen(GetElementString(12, 0)), kScriptTextCapacity - 1);
}

// Numbers 86 and 10 are not declared here: they read 0 without hooks and the hook values once set.
// getInt receives the element index, so (122, 65) returns 65.
TEST_F(VariableTest, SystemNumbersReadThroughTheHooks) {
    EXPECT_EQ(GetElementInt(86, 0), 0);
    EXPECT_EQ(GetElementDouble(10, 0), 0.0);
    const RestoreOnExit hooks(gSystemVariableHooks);
    gSystemVariableHooks.getInt = [](uint32_t n, int64_t e) -> int64_t { return n == 86 ? 474 : e; };
    gSystemVariableHooks.getDouble = [](uint32_t, int64_t) { return 3.141592653589793; };
    EXPECT_EQ(GetElementInt(86, 0), 474);
    EXPECT_EQ(GetElementInt(122, 65), 65);
    EXPECT_EQ(GetElementDouble(10, 0), 3.141592653589793);
}

// The cases pin down the operators. 0 assigns, and 1, 2 and 3 add, subtract and multiply with
// wrap-around: INT64_MAX + 1 gives INT64_MIN and INT64_MAX × 2 gives -2. 4 divides toward zero (-7
// / 2 = -3), and 5 takes the remainder with the dividend's sign (-7 % 2 = -1). A zero divisor
// leaves the value, INT64_MIN / -1 stays INT64_MIN, and INT64_MIN % -1 gives 0. 6, 7 and 8 give 2,
// 7 and 5 for 6 and 3, as and, or and xor would.
TEST_F(VariableTest, IntegerCompoundAssignment) {
    Declare(1000, kVariableInt, {3});
    struct {
        uint8_t op;
        int64_t start, value, expected;
    } cases[] = {
        {0, 7, 2, 2},   {1, 7, 2, 9},   {2, 7, 2, 5},     {3, 7, 2, 14},   {4, 7, 2, 3},
        {4, -7, 2, -3}, {4, 7, 0, 7},   {5, 7, 2, 1},     {5, -7, 2, -1},  {5, 7, 0, 7},
        {6, 6, 3, 2},   {7, 6, 3, 7},   {8, 6, 3, 5},
        {1, INT64_MAX, 1, INT64_MIN},   {3, INT64_MAX, 2, -2},
        {4, INT64_MIN, -1, INT64_MIN},  {5, INT64_MIN, -1, 0},
    };
    for (auto& c : cases) {
        SetElementInt(1000, 1, c.start);
        EXPECT_EQ(ApplyElementAssignInt(1000, 1, c.op, c.value), 0);
        EXPECT_EQ(GetElementInt(1000, 1), c.expected) << int(c.op) << " " << c.start << " " << c.value;
    }
    // Outside the variable nothing happens; unknown operators and types are refused.
    EXPECT_EQ(ApplyElementAssignInt(1000, 3, 0, 99), 0);
    EXPECT_EQ(ApplyElementAssignInt(1000, -1, 1, 99), 0);
    EXPECT_EQ(ApplyElementAssignInt(1000, 1, 9, 99), -1);
    EXPECT_EQ(ApplyElementAssignDouble(1000, 1, 0, 1.0), -1);
    EXPECT_EQ(GetElementInt(1000, 0), 7);
    EXPECT_EQ(GetElementInt(1000, 2), 7);
}

// Division is real division, but a zero divisor leaves the value. The remainder truncates both
// sides first: 7.9 % 2.5 becomes 7 % 2 = 1, and 0.4 truncates to a zero divisor, which leaves 7.9.
// Operators 6 to 8 truncate as well, so 6.9 and 3.2 act as 6 and 3.
TEST_F(VariableTest, FloatCompoundAssignment) {
    Declare(1001, kVariableDouble, {2});
    struct {
        uint8_t op;
        double start, value, expected;
    } cases[] = {
        {0, 7.5, 2.0, 2.0},  {1, 7.5, 2.0, 9.5},  {2, 7.5, 2.0, 5.5}, {3, 7.5, 2.0, 15.0},
        {4, 7.5, 2.0, 3.75}, {4, 7.5, 0.0, 7.5},
        {5, 7.9, 2.5, 1.0},   // 7 remainder 2
        {5, -7.9, 2.5, -1.0},
        {5, 7.9, 0.0, 7.9},   // a zero divisor
        {5, 7.9, 0.4, 7.9},   // a divisor that truncates to 0
        {6, 6.9, 3.2, 2.0},  {7, 6.9, 3.2, 7.0},  {8, 6.9, 3.2, 5.0},
    };
    for (auto& c : cases) {
        SetElementDouble(1001, 1, c.start);
        EXPECT_EQ(ApplyElementAssignDouble(1001, 1, c.op, c.value), 0);
        EXPECT_DOUBLE_EQ(GetElementDouble(1001, 1), c.expected) << int(c.op) << " " << c.start << " " << c.value;
    }
    // Index 2 is outside the two elements: 0 is returned and element 0 keeps its initial 0.5.
    EXPECT_EQ(ApplyElementAssignDouble(1001, 2, 0, 1.0), 0);
    EXPECT_EQ(GetElementDouble(1001, 0), 0.5);
}

// Redeclaring allocates new storage, so the 99 is gone and all five elements hold 7. Redeclaring
// as text makes an int write a type error.
TEST_F(VariableTest, RedeclarationReplacesEveryElement) {
    Declare(1000, kVariableInt, {3});
    SetElementInt(1000, 2, 99);
    Declare(1000, kVariableInt, {5});
    for (int e = 0; e < 5; ++e) EXPECT_EQ(GetElementInt(1000, e), 7);
    Declare(1000, kVariableText, {2}, "");
    EXPECT_STREQ(GetElementString(1000, 1), "");
    ReportWatch watch;
    EXPECT_EQ(SetElementInt(1000, 0, 1), -1);
    EXPECT_EQ(watch.Code(), kErrorWrongValueType);
}

// Resizing changes the first size and the element count, keeps the leading elements, and starts
// new ones at 0 or "". Shrinking to 2 makes index 2 refused. Sizes 0 and 4,000,001 are refused, in
// that order of codes, with the three texts kept.
TEST_F(VariableTest, ResizeKeepsTheFirstElements) {
    Declare(1000, kVariableInt, {3});
    SetElementInt(1000, 2, 30);
    ASSERT_EQ(ResizeVariableStorage(1000, 6), 0);
    EXPECT_EQ(FindVariableRecord(1000)->sizes[0], 6u);
    EXPECT_EQ(FindVariableRecord(1000)->elementCount, 6);
    EXPECT_EQ(GetElementInt(1000, 2), 30);
    EXPECT_EQ(GetElementInt(1000, 5), 0);
    ASSERT_EQ(ResizeVariableStorage(1000, 2), 0);
    EXPECT_EQ(SetElementInt(1000, 2, 1), -1);

    Declare(1002, kVariableText, {1}, "kept");
    ASSERT_EQ(ResizeVariableStorage(1002, 3), 0);
    EXPECT_STREQ(GetElementString(1002, 0), "kept");
    EXPECT_STREQ(GetElementString(1002, 2), "");

    // A size of 0 is refused before anything is lost.
    ReportWatch watch;
    EXPECT_EQ(ResizeVariableStorage(1002, 0), -1);
    EXPECT_EQ(ResizeVariableStorage(1002, 4000001), -1);
    EXPECT_EQ(watch.Codes(), (std::vector<int>{kErrorNoElements, kErrorTooManyElements}));
    EXPECT_STREQ(GetElementString(1002, 0), "kept");
    EXPECT_EQ(FindVariableRecord(1002)->elementCount, 3);
}

// A 0x83 or 0x82 byte starts a two-byte character, so its trail byte is skipped even when it is a
// lowercase letter, as with 0x61. A lead byte at the very end is left as it is.
TEST(VariableHelpers, UppercaseStepsOverTwoByteCharacters) {
    std::string s = "ab\x83\x61z\x82\xa0q";  // 0x83 0x61 is one character whose trail byte is 'a'
    UppercaseAsciiInPlace(s.data());
    EXPECT_EQ(s, "AB\x83\x61Z\x82\xa0Q");
    std::string lone = "a\x83";
    UppercaseAsciiInPlace(lone.data());
    EXPECT_EQ(lone, "A\x83");
}

// Truncation goes toward zero. -2^63 converts exactly, while 2^63, NaN and -infinity, whose plain
// cast to int64_t is undefined in C++, all give INT64_MIN.
TEST(VariableHelpers, TruncationIsDefinedForEveryDouble) {
    EXPECT_EQ(TruncateToInt64(-2.7), -2);
    EXPECT_EQ(TruncateToInt64(2.7), 2);
    EXPECT_EQ(TruncateToInt64(-9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(TruncateToInt64(9223372036854775808.0), INT64_MIN);
    EXPECT_EQ(TruncateToInt64(std::nan("")), INT64_MIN);
    EXPECT_EQ(TruncateToInt64(-INFINITY), INT64_MIN);
}

}  // namespace variable_tests
