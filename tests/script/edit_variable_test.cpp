// The variable edit command: conversions, substrings and deletions, width and
// case conversions, and the one-dimensional array edits.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "expression_test_support.h"
#include "platform/dialogs.h"
#include "engine/command_handlers.h"
#include "script/expression_evaluator.h"
#include "script/variables.h"

namespace edit_variable_tests {

// Variable numbers that SetUp declares fresh for every test. The scalars are kText, kTarget, kInt
// and kFloat, the three arrays hold three elements each, and kTable is the only two-dimensional
// one.
constexpr uint16_t kText = 1000;
constexpr uint16_t kTarget = 1001;
constexpr uint16_t kInt = 1002;
constexpr uint16_t kFloat = 1003;
constexpr uint16_t kIntArray = 1004;
constexpr uint16_t kTextArray = 1005;
constexpr uint16_t kFloatArray = 1006;
constexpr uint16_t kTable = 1007;  // 2 x 3

// 変更後の配列サイズが不正です。
const std::string kInvalidSizeBox =
    "\x95\xCF\x8DX\x8C\xE3\x82\xCC\x94z\x97\xF1\x83T\x83" "C\x83Y\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B";
// The start of the three "not a one-dimensional array" boxes: 配列サイズを変更, 配列挿入, 配列削除.
const std::string kResizeBoxStart = "\x94z\x97\xF1\x83T\x83" "C\x83Y\x82\xF0\x95\xCF\x8DX";
const std::string kInsertBoxStart = "\x94z\x97\xF1\x91}\x93\xFC";
const std::string kRemoveBoxStart = "\x94z\x97\xF1\x8D\xED\x8F\x9C";

// Records the type and sizes before allocating. An empty size list gives a scalar, and any type
// other than int or double is allocated as a text holding the empty string.
void Declare(uint32_t number, uint8_t type, std::vector<uint32_t> sizes) {
    SetVariableShape(number, type, static_cast<uint8_t>(sizes.size()), sizes.data());
    if (type == kVariableInt) AllocIntVariable(number, 0);
    else if (type == kVariableDouble) AllocFloatVariable(number, 0.0);
    else AllocStringVariable(number, "", 0);
}

// Rebuilds the whole variable state before each test, so cases in different tests never see each
// other's values.
class EditVariableTest : public testing::Test {
protected:
    void SetUp() override {
        // ASSERT here stops the test at once if the table cannot be built, before any Declare
        // touches it.
        ASSERT_EQ(CreateVariableTable(1100), 0);
        // The normal opcode table lets the argument code load variables; the constant table
        // refuses variable opcodes.
        FillExprOpcodeTable(kExprTableNormal);
        // Clears any system-variable hooks that an earlier test installed.
        ResetSystemVariableHooks();
        Declare(kText, kVariableText, {});
        Declare(kTarget, kVariableText, {});
        Declare(kInt, kVariableInt, {});
        Declare(kFloat, kVariableDouble, {});
        Declare(kIntArray, kVariableInt, {3});
        Declare(kTextArray, kVariableText, {3});
        Declare(kFloatArray, kVariableDouble, {3});
        Declare(kTable, kVariableInt, {2, 3});
        // Clearing after the declarations means MessageBoxes only ever sees boxes raised by the
        // test body.
        ClearRecordedDialogs();
    }
    void TearDown() override {
        // A reported error sets the quit flag, so it is reset here to keep it from leaking into
        // the next test.
        gQuitRequested = 0;
        gCommandListTables.commands.clear();
        ClearRecordedDialogs();
    }
};

// One edit: the source variable (element 0), an optional target, and the
// arguments by id with their values (and an assignment operator).
struct Edit {
    // Always passed as argument 0, loaded as a variable reference.
    uint16_t source;
    // When absent, argument 1 is not written at all and the source receives the result.
    std::optional<uint16_t> target;
    // Each pair becomes an integer literal argument under that id. As the tests show, 2 is
    // deletion, 3 substring, 4 start, 5 length, 6 number and text conversion, 7 to 10 case, 11 and
    // 12 width, 13 resize, 14 insert and 15 remove.
    std::vector<std::pair<uint8_t, int64_t>> arguments;
    // Read only for id 13. As the case names show, 0 sets the size, and 1 to 4 add, subtract,
    // multiply and divide.
    uint8_t resizeOperator = 0;
};

// Builds command 85 with a 16-byte zeroed body and runs it through CmdEditVariable. The return
// value is kCommandContinue on success and kCommandFailed on a refusal.
int8_t RunEdit(const Edit& e) {
    CommandRunner run(85, std::vector<uint8_t>(16, 0));
    run.Arg(0, kExprInteger, Code().Load(e.source));
    if (e.target) run.Arg(1, kExprInteger, Code().Load(*e.target));
    for (auto& [id, value] : e.arguments)
        run.Arg(id, kExprInteger, Code().Int(value), id == 13 ? e.resizeOperator : 0);
    return run.Run(CmdEditVariable);
}

// Reads element 0 by default, which is how scalar texts are checked.
std::string Text(uint32_t number, int64_t element = 0) { return GetElementString(number, element); }

// Each case resets the source and sets the target to "old". A failed edit can then be seen leaving
// the target alone, and a successful one never changes the source. Start and length count
// characters from 1. For example, "ABCDE" with start 2 and length 3 gives "BCD", and a deletion at
// 1 of 2 leaves "CDE".
TEST_F(EditVariableTest, SubstringAndDeletion) {
    const std::string kana = "\x82\xA0\x82\xA2\x82\xA4";  // あいう
    struct {
        const char* name;
        std::string source;
        uint8_t operation;  // 3 substring, 2 deletion
        std::optional<int64_t> start, count;
        std::string expected;
        int error;
    } cases[] = {
        {"substring", "ABCDE", 3, 2, 3, "BCD", 0},
        {"substring to the end", "ABCDE", 3, 4, 2, "DE", 0},
        {"start beyond the text", "ABCDE", 3, 6, 1, "", kErrorSubstringStart},
        {"length beyond the text", "ABCDE", 3, 4, 3, "", kErrorSubstringLength},
        {"start at or below 1 is the first character", "ABCDE", 3, -5, 2, "AB", 0},
        {"absent start and length", "ABCDE", 3, {}, {}, "", 0},
        {"a negative length takes nothing", "ABCDE", 3, 2, -1, "", 0},
        {"a huge start stops at the end", "ABCDE", 3, int64_t{1} << 62, 1, "", kErrorSubstringStart},
        {"two-byte characters count once", kana, 3, 2, 1, "\x82\xA2", 0},
        {"a lead byte at the end counts alone", "A\x82", 3, 2, 1, "\x82", 0},
        {"nothing to take from the empty text", "", 3, 1, 1, "", kErrorSubstringLength},
        {"deletion", "ABCDE", 2, 1, 2, "CDE", 0},
        {"deletion of two-byte characters", kana, 2, 2, 2, "\x82\xA0", 0},
        {"deletion start beyond the text", "ABCDE", 2, 6, 1, "", kErrorDeletionStart},
        {"deletion length beyond the text", "ABCDE", 2, 4, 3, "", kErrorDeletionLength},
    };
    for (auto& c : cases) {
        SetElementString(kText, 0, c.source.c_str());
        SetElementString(kTarget, 0, "old");
        // The operation flag is passed with value 1. Start and length are added only when the case
        // has them.
        Edit edit{kText, kTarget, {{c.operation, 1}}};
        if (c.start) edit.arguments.push_back({4, *c.start});
        if (c.count) edit.arguments.push_back({5, *c.count});
        ReportWatch watch;
        // A case with an error code must fail the command, and the same code must be the one
        // reported.
        EXPECT_EQ(RunEdit(edit), c.error ? kCommandFailed : kCommandContinue) << c.name;
        EXPECT_EQ(watch.Code(), c.error) << c.name;
        // On error the target keeps "old", so nothing was written before the check failed.
        EXPECT_EQ(Text(kTarget), c.error ? "old" : c.expected) << c.name;
        EXPECT_EQ(Text(kText), c.source) << c.name;
    }
    // Without a target the source receives the result; substring wins over deletion.
    SetElementString(kText, 0, "ABCDE");
    // Substring from 2 taking 2 gives "BC", where deletion would have left "ADE", so only
    // substring ran.
    EXPECT_EQ(RunEdit({kText, {}, {{2, 1}, {3, 1}, {4, 2}, {5, 2}}}), kCommandContinue);
    EXPECT_EQ(Text(kText), "BC");
}

// Each edit pairs a text-only operation with a number variable: an int source, an int target, a
// float target, or an int source alone. Every one must be refused with kErrorNotTextVariable.
TEST_F(EditVariableTest, TextOperationsNeedTextVariables) {
    SetElementString(kText, 0, "abc");
    for (const Edit& e : {Edit{kInt, kTarget, {{3, 1}}}, Edit{kText, kInt, {{2, 1}}}, Edit{kText, kFloat, {{11, 1}}},
                          Edit{kInt, {}, {{7, 1}}}}) {
        ReportWatch watch;
        EXPECT_EQ(RunEdit(e), kCommandFailed);
        EXPECT_EQ(watch.Code(), kErrorNotTextVariable);
    }
    // The refused edits left the text source untouched.
    EXPECT_EQ(Text(kText), "abc");
    // A source that names no variable.
    ReportWatch watch;
    CommandRunner run(85, std::vector<uint8_t>(16, 0));
    // Argument 0 is a plain integer literal rather than a variable load, so the command finds no
    // variable to edit.
    run.Arg(0, kExprInteger, Code().Int(1)).Arg(7, kExprInteger, Code().Int(1));
    EXPECT_EQ(run.Run(CmdEditVariable), kCommandFailed);
    EXPECT_EQ(watch.Code(), kErrorNoSuchVariable);
}

// Operation 6 converts in either direction, chosen by which side is the text. Text read into an
// int truncates (3.75 gives 3), and sixteen hex digits wrap to -1. Number to text gives six
// decimals for floats, so 1.5 becomes "1.500000".
TEST_F(EditVariableTest, NumberTextConversion) {
    struct {
        const char* name;
        uint16_t source, target;
        std::string text;  // the source text, or its number's value below
        int64_t intValue;
        double floatValue;
        std::string expectedText;
        int64_t expectedInt;
        double expectedFloat;
        int error;
    } cases[] = {
        {"hexadecimal", kText, kInt, "0x10", 0, 0, "", 16, 0, 0},
        {"sixteen hexadecimal digits wrap", kText, kInt, "0xFFFFFFFFFFFFFFFF", 0, 0, "", -1, 0, 0},
        {"a float text into an integer truncates", kText, kInt, "3.75", 0, 0, "", 3, 0, 0},
        {"a float text into a float", kText, kFloat, "-3.75", 0, 0, "", 0, -3.75, 0},
        {"an integer text", kText, kInt, "-42", 0, 0, "", -42, 0, 0},
        {"an integer text into a float", kText, kFloat, "7", 0, 0, "", 0, 7.0, 0},
        {"the empty text is 0", kText, kInt, "", 0, 0, "", 0, 0, 0},
        {"a comma is no number", kText, kInt, "1,5", 0, 0, "", 99, 0, kErrorExprNotANumber},
        {"a blank is no number", kText, kInt, " 1", 0, 0, "", 99, 0, kErrorExprNotANumber},
        {"a two-byte digit is no number", kText, kInt, "\x82\x50", 0, 0, "", 99, 0, kErrorExprNotANumber},
        {"an integer", kInt, kTarget, "", 42, 0, "42", 0, 0, 0},
        {"a negative integer", kInt, kTarget, "", INT64_MIN, 0, "-9223372036854775808", 0, 0, 0},
        {"a float", kFloat, kTarget, "", 0, 1.5, "1.500000", 0, 0, 0},
        {"a huge float", kFloat, kTarget, "", 0, 1e20, "100000000000000000000.000000", 0, 0, 0},
        {"two numbers", kInt, kFloat, "", 0, 0, "", 0, 0, kErrorConversionTypes},
        {"two integers", kInt, kInt, "", 5, 0, "", 5, 0, kErrorConversionTypes},
        {"two texts", kText, kTarget, "x", 0, 0, "old", 0, 0, kErrorConversionTypes},
    };
    for (auto& c : cases) {
        SetElementString(kText, 0, c.text.c_str());
        SetElementString(kTarget, 0, "old");
        // 99 is a marker, so a refused conversion into kInt shows the old value unchanged.
        if (c.source == kInt) SetElementInt(kInt, 0, c.intValue);
        else SetElementInt(kInt, 0, 99);
        SetElementDouble(kFloat, 0, c.source == kFloat ? c.floatValue : 0.0);
        ReportWatch watch;
        EXPECT_EQ(RunEdit({c.source, c.target, {{6, 1}}}), c.error ? kCommandFailed : kCommandContinue) << c.name;
        EXPECT_EQ(watch.Code(), c.error) << c.name;
        // Only the target's own type is checked, and a float target is checked only on success.
        if (c.target == kTarget) {
            EXPECT_EQ(Text(kTarget), c.expectedText) << c.name;
        } else if (c.target == kInt) {
            EXPECT_EQ(GetElementInt(kInt, 0), c.expectedInt) << c.name;
        } else if (!c.error) {
            EXPECT_EQ(GetElementDouble(kFloat, 0), c.expectedFloat) << c.name;
        }
    }
    // Hexadecimal the conversion cannot read ends the task's turn without a
    // report or a quit, and leaves the target as it was.
    for (const char* hex : {"0x", "0xZZ", "0x11111111111111111"}) {
        SetElementString(kText, 0, hex);
        SetElementInt(kInt, 0, 99);
        ReportWatch watch;
        EXPECT_EQ(RunEdit({kText, kInt, {{6, 1}}}), kCommandFailed) << hex;
        EXPECT_EQ(watch.Code(), 0) << hex;
        EXPECT_EQ(gQuitRequested.load(), 0) << hex;
        EXPECT_EQ(GetElementInt(kInt, 0), 99) << hex;
    }
    // The conversion comes before every other operation.
    SetElementString(kText, 0, "12");
    // Substring and upper case are also requested, yet the command continues and kInt receives 12
    // from the conversion.
    EXPECT_EQ(RunEdit({kText, kInt, {{3, 1}, {6, 1}, {7, 1}}}), kCommandContinue);
    EXPECT_EQ(GetElementInt(kInt, 0), 12);
}

// The source mixes one-byte, two-byte and half-width characters. Id 11 widens and 12 narrows. Ids
// 7 and 9 change only ASCII case, while 8 and 10 also change two-byte letters. The source itself
// must stay as it was in every case.
TEST_F(EditVariableTest, WidthAndCaseConversions) {
    // aｚ｡ｶﾞ: an ASCII letter, a full-width letter and half-width katakana.
    const std::string source = "a\x82\x9a\xA1\xB6\xDE";
    struct {
        const char* name;
        uint8_t id;
        std::string expected;
    } cases[] = {
        {"full-width", 11, "\x82\x81\x82\x9a\x81" "B\x83K"},
        {"half-width", 12, "az\xA1\xB6\xDE"},
        {"ASCII upper case", 7, "A\x82\x9a\xA1\xB6\xDE"},
        {"upper case with two-byte letters", 8, "A\x82y\xA1\xB6\xDE"},
        {"ASCII lower case", 9, source},
        {"lower case with two-byte letters", 10, source},
    };
    for (auto& c : cases) {
        SetElementString(kText, 0, source.c_str());
        // ASSERT, because a failed conversion would make the target comparison meaningless.
        ASSERT_EQ(RunEdit({kText, kTarget, {{c.id, 1}}}), kCommandContinue) << c.name;
        EXPECT_EQ(Text(kTarget), c.expected) << c.name;
        EXPECT_EQ(Text(kText), source) << c.name;
    }
    SetElementString(kText, 0, "AB\x82`");  // ABＡ
    // Lower-case ASCII only, so the two-byte letter is kept as it was.
    ASSERT_EQ(RunEdit({kText, kTarget, {{9, 1}}}), kCommandContinue);
    EXPECT_EQ(Text(kTarget), "ab\x82`");
    // The two-byte lower case also converts the full-width letter.
    ASSERT_EQ(RunEdit({kText, kTarget, {{10, 1}}}), kCommandContinue);
    EXPECT_EQ(Text(kTarget), "ab\x82\x81");

    // With a target each conversion starts from the source: the last one wins.
    SetElementString(kText, 0, "ab");
    // The arguments list upper case before full-width, yet "AB" survives. The width conversion
    // therefore runs first and the case conversion, starting again from the source, overwrites it.
    ASSERT_EQ(RunEdit({kText, kTarget, {{7, 1}, {11, 1}}}), kCommandContinue);
    EXPECT_EQ(Text(kTarget), "AB");
    // Without one they build on each other: full-width, then upper case.
    ASSERT_EQ(RunEdit({kText, {}, {{8, 1}, {11, 1}}}), kCommandContinue);
    EXPECT_EQ(Text(kText), "\x82`\x82" "a");  // ＡＢ

    // Widening must stay within the text buffers.
    const std::string longText(2100, 'x');
    SetElementString(kText, 0, longText.c_str());
    SetElementString(kTarget, 0, "old");
    ReportWatch watch;
    EXPECT_EQ(RunEdit({kText, kTarget, {{11, 1}}}), kCommandFailed);
    EXPECT_EQ(watch.Code(), kErrorExprTextTooLong);
    // The failed widening leaves the target unchanged.
    EXPECT_EQ(Text(kTarget), "old");
}

// Walks the variable's flat elements up to the record's current elementCount, so it follows every
// resize.
std::vector<int64_t> Ints(uint32_t number) {
    std::vector<int64_t> v;
    for (int64_t e = 0; e < FindVariableRecord(number)->elementCount; ++e) v.push_back(GetElementInt(number, e));
    return v;
}
// The message boxes shown so far (error dialogs left out).
std::vector<DialogRecord> MessageBoxes() {
    std::vector<DialogRecord> boxes;
    for (DialogRecord& d : RecordedDialogs())
        if (d.kind == DialogRecord::kMessageBox) boxes.push_back(std::move(d));
    return boxes;
}
// Writes values into elements 0 upward in order, with no size check of its own.
void SetInts(uint32_t number, std::vector<int64_t> values) {
    for (size_t e = 0; e < values.size(); ++e) SetElementInt(number, static_cast<int64_t>(e), values[e]);
}

// The cases run in sequence on one array, each starting from the previous result. Kept elements
// keep their values and new ones are 0. Traced: 5 elements plus 3 is 8, minus 6 is 2, times 2 is
// 4, divided by 0 stays 4, divided by 4 is 1, and set to 2 is 2. After that, a size of 0, a size
// of 2 - 5 = -3 and overflowing or too-large sizes are all refused and the array stays {1, 0}.
TEST_F(EditVariableTest, ResizeArrays) {
    Declare(kIntArray, kVariableInt, {5});
    SetInts(kIntArray, {1, 2, 3, 4, 5});
    struct {
        const char* name;
        uint8_t op;
        int64_t value;
        std::vector<int64_t> expected;
        bool box;
        int error;
    } cases[] = {
        {"add 3", 1, 3, {1, 2, 3, 4, 5, 0, 0, 0}, false, 0},
        {"subtract 6", 2, 6, {1, 2}, false, 0},
        {"multiply by 2", 3, 2, {1, 2, 0, 0}, false, 0},
        {"divide by 0 keeps the size", 4, 0, {1, 2, 0, 0}, false, 0},
        {"divide by 4", 4, 4, {1}, false, 0},
        {"set 2", 0, 2, {1, 0}, false, 0},
        {"set 0", 0, 0, {1, 0}, true, 0},
        {"subtract below 1", 2, 5, {1, 0}, true, 0},
        {"an overflowing product", 3, INT64_MAX, {1, 0}, false, kErrorTooManyElements},
        {"too many elements", 0, 4000001, {1, 0}, false, kErrorTooManyElements},
    };
    for (auto& c : cases) {
        ClearRecordedDialogs();
        ReportWatch watch;
        Edit edit{kIntArray, {}, {{13, c.value}}, c.op};
        // A message box fails the command without any reported error code.
        EXPECT_EQ(RunEdit(edit), c.box || c.error ? kCommandFailed : kCommandContinue) << c.name;
        EXPECT_EQ(watch.Code(), c.error) << c.name;
        EXPECT_EQ(Ints(kIntArray), c.expected) << c.name;
        const auto boxes = MessageBoxes();
        // ASSERT, because boxes[0] is read next.
        ASSERT_EQ(boxes.size(), c.box ? 1u : 0u) << c.name;
        if (c.box) {
            EXPECT_EQ(boxes[0].text, kInvalidSizeBox);
            EXPECT_EQ(boxes[0].caption, "");
        }
    }
    // Texts keep theirs; new elements are empty.
    SetElementString(kTextArray, 2, "c");
    // Operator 1 adds one element to the three texts, so element 3 is new.
    ASSERT_EQ(RunEdit({kTextArray, {}, {{13, 1}}, 1}), kCommandContinue);
    EXPECT_EQ(Text(kTextArray, 2), "c");
    EXPECT_EQ(Text(kTextArray, 3), "");
}

// Each case starts from {1, 2, 3}, and the size never changes. Insertion shifts the elements from
// the index upward, drops the last one and puts 0 at the index. Removal shifts the later elements
// down and puts 0 at the end. An index past the array clears the last element when inserting and
// changes nothing when removing. Negative indexes are reported.
TEST_F(EditVariableTest, InsertAndRemove) {
    struct {
        const char* name;
        uint8_t id;  // 14 insert, 15 remove
        int64_t index;
        std::vector<int64_t> expected;
        int error;
    } cases[] = {
        {"insert at 1", 14, 1, {1, 0, 2}, 0},
        {"insert at 0", 14, 0, {0, 1, 2}, 0},
        {"insert at the last index", 14, 2, {1, 2, 0}, 0},
        {"insert beyond the array clears the last", 14, 9, {1, 2, 0}, 0},
        {"insert at a negative index", 14, -1, {1, 2, 3}, kErrorIndexOutOfRange},
        {"remove 0", 15, 0, {2, 3, 0}, 0},
        {"remove 1", 15, 1, {1, 3, 0}, 0},
        {"remove the last", 15, 2, {1, 2, 0}, 0},
        {"remove beyond the array", 15, 3, {1, 2, 3}, 0},
        {"remove at a negative index", 15, -3, {1, 2, 3}, kErrorIndexOutOfRange},
    };
    for (auto& c : cases) {
        SetInts(kIntArray, {1, 2, 3});
        ReportWatch watch;
        EXPECT_EQ(RunEdit({kIntArray, {}, {{c.id, c.index}}}), c.error ? kCommandFailed : kCommandContinue) << c.name;
        EXPECT_EQ(watch.Code(), c.error) << c.name;
        EXPECT_EQ(Ints(kIntArray), c.expected) << c.name;
    }
    // Texts and floats move the same way.
    for (int e = 0; e < 3; ++e) {
        SetElementString(kTextArray, e, std::string(1, static_cast<char>('a' + e)).c_str());
        SetElementDouble(kFloatArray, e, 0.5 + e);
    }
    // Inserting at 0 in the texts gives an empty first element and drops "c".
    ASSERT_EQ(RunEdit({kTextArray, {}, {{14, 0}}}), kCommandContinue);
    EXPECT_EQ(Text(kTextArray, 0) + "|" + Text(kTextArray, 1) + "|" + Text(kTextArray, 2), "|a|b");
    // Removing element 0 of {0.5, 1.5, 2.5} shifts the rest down and puts 0.0 at the end.
    ASSERT_EQ(RunEdit({kFloatArray, {}, {{15, 0}}}), kCommandContinue);
    EXPECT_EQ(GetElementDouble(kFloatArray, 0), 1.5);
    EXPECT_EQ(GetElementDouble(kFloatArray, 1), 2.5);
    EXPECT_EQ(GetElementDouble(kFloatArray, 2), 0.0);
    // Resize, insert and remove in one command run in that order.
    SetInts(kIntArray, {1, 2, 3});
    // From {1, 2, 3}: the resize to 4 gives {1, 2, 3, 0}, inserting at 0 gives {0, 1, 2, 3}, and
    // removing 0 gives {1, 2, 3, 0}. Any other order would end differently.
    ASSERT_EQ(RunEdit({kIntArray, {}, {{15, 0}, {14, 0}, {13, 1}}, 1}), kCommandContinue);
    EXPECT_EQ(Ints(kIntArray), (std::vector<int64_t>{1, 2, 3, 0}));
}

// Resize, insert and remove are each tried on the 2 x 3 table and on a scalar int. Every one must
// fail with a message box and no report code, and the table must keep its six elements and its
// last value.
TEST_F(EditVariableTest, ArrayEditsNeedOneDimension) {
    struct {
        uint16_t variable;
        uint8_t id;
        const std::string& box;
    } cases[] = {
        {kTable, 13, kResizeBoxStart}, {kTable, 14, kInsertBoxStart}, {kTable, 15, kRemoveBoxStart},
        {kInt, 13, kResizeBoxStart},   {kInt, 14, kInsertBoxStart},   {kInt, 15, kRemoveBoxStart},
    };
    // Element 5 is the table's last, so any reshaping would be seen in its value.
    SetElementInt(kTable, 5, 7);
    for (auto& c : cases) {
        ClearRecordedDialogs();
        ReportWatch watch;
        EXPECT_EQ(RunEdit({c.variable, {}, {{c.id, 1}}, 1}), kCommandFailed);
        EXPECT_EQ(watch.Code(), 0);
        const auto boxes = MessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        // Only the box text's start is compared, because the three boxes share that start but not
        // their endings.
        EXPECT_EQ(boxes[0].text.compare(0, c.box.size(), c.box), 0);
    }
    EXPECT_EQ(FindVariableRecord(kTable)->elementCount, 6);
    EXPECT_EQ(GetElementInt(kTable, 5), 7);
}

}  // namespace edit_variable_tests
