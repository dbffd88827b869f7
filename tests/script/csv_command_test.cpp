// The CSV reader and field counter on files in a game folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error_codes.h"
#include "expression_test_support.h"
#include "engine/command_handlers.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

namespace {

// Variable 1000 receives the fields. DeclareFields reshapes it for each case, and to three
// elements in the overflow test, so its size is not fixed.
constexpr uint32_t kFields = 1000;  // a text array of 10 elements
// Integer scalar that receives the field count. SetUp stores -1 in it, so a failing count can be
// seen to leave it untouched.
constexpr uint32_t kCount = 1001;

class CsvCommandTest : public testing::Test {
protected:
    // Each test writes its files into this folder, and Read and Count name them relative to it.
    GameFolder game{"csv"};
    void SetUp() override {
        // The table needs room for numbers 1000 to 1002, the highest variable used here.
        ASSERT_EQ(CreateVariableTable(1100), 0);
        FillExprOpcodeTable(kExprTableNormal);
        ResetSystemVariableHooks();
        // Every element starts as "unset", which Stored uses to find where the reader stopped
        // writing.
        DeclareFields(10);
        uint32_t none[1] = {0};
        SetVariableShape(kCount, kVariableInt, 0, none);
        // -1 is the untouched mark that FailuresStoreNothing checks after a failed count.
        AllocIntVariable(kCount, -1);
    }
    void TearDown() override {
        // Clears the quit flag and command list that command runs may leave set, so the next test
        // starts clean.
        gQuitRequested = 0;
        gCommandListTables.commands.clear();
    }
    // Reshapes the text variable to one dimension of `size` and fills each element with `initial`.
    // Calling it again resets values stored by an earlier case.
    static void DeclareFields(uint32_t size, const char* initial = "unset") {
        uint32_t sizes[1] = {size};
        SetVariableShape(kFields, kVariableText, 1, sizes);
        AllocStringVariable(kFields, initial, static_cast<uint32_t>(std::strlen(initial)));
    }
    // Runs command 7 with the file name as argument 0 and the receiving variable, loaded by
    // number, as argument 1. It returns the command's status.
    static int8_t Read(const std::string& name, uint32_t variable = kFields) {
        CommandRunner run(7, {kArgumentModeText, 0});
        run.Arg(0, kExprTextInteger, Code().Text(name)).Arg(1, kExprInteger, Code().Load(variable));
        return run.Run(CmdReadCsvFile);
    }
    // Runs command 8. Argument 1 is the switch that makes the counter act, and argument 2 receives
    // the count. With withSwitch false, argument 1 is left out.
    static int8_t Count(const std::string& name, bool withSwitch = true) {
        CommandRunner run(8, {kArgumentModeText, 0, 0});
        run.Arg(0, kExprTextInteger, Code().Text(name)).Arg(2, kExprInteger, Code().Load(kCount));
        if (withSwitch) run.Arg(1, kExprInteger, Code().Int(1));
        return run.Run(CmdCountCsvFields);
    }
    // The stored elements up to the first one the reader left alone.
    static std::vector<std::string> Stored() {
        std::vector<std::string> out;
        // Stops at ten elements or at the first "unset", so a case that expects {""} means one
        // empty field was stored. A field whose text is "unset" would also end the list.
        for (int e = 0; e < 10 && std::string(GetElementString(kFields, e)) != "unset"; ++e)
            out.push_back(GetElementString(kFields, e));
        return out;
    }
};

using Fields = std::vector<std::string>;

// Stored elements and the count differ. For example, "a,b\r\n" stores a, b and an empty third
// element but counts 2, while the empty line "\r\n" stores two empty elements and counts 0.
TEST_F(CsvCommandTest, FieldsAndCounts) {
    struct {
        const char* name;
        std::string file;
        Fields fields;
        int64_t count;
    } cases[] = {
        {"one line, CR LF", "a,b\r\n", {"a", "b", ""}, 2},
        {"one line, no line end", "a,b", {"a", "b"}, 1},
        {"a line without a comma", "abc\r\n", {""}, 1},
        {"an empty line", "\r\n", {"", ""}, 0},
        {"an empty file", "", {""}, 0},
        {"an empty field in the middle", "x,,y", {"x", "", "y"}, 2},
        {"a trailing comma", "x,", {"x", ""}, 1},
        {"a leading comma", ",a", {"", "a"}, 1},
        {"two lines", "a,b\nc,d\n", {"a", "b", "c", "d", ""}, 4},
        {"lone CR line ends", "a,b\rc,d", {"a", "b", "c", "d"}, 3},
        {"a quoted comma", "x, \"a,b\"", {"x", "\"a,b\""}, 1},
        {"leading blanks and quotes dropped, trailing kept", "\t \"\" x ,y", {"x ", "y"}, 1},
        {"a double quote ends at the line end", "\"a,b\nc,d", {"c", "d"}, 2},
        {"a single quote spans lines", "'a,b\nc,d'\ne,f", {"e", "f"}, 3},
        {"a line of blanks and quotes is empty", " \t''\r\nx,y", {"", "x", "y"}, 1},
        {"two-byte characters step over their trail byte",
         "\x82,a,\x82\x9f", {"\x82,a", "\x82\x9f"}, 1},
        {"a NUL cuts the field", std::string("ab\0c,d", 6), {"ab", "d"}, 1},
        {"a final CR counts as a line end", "a,b\r", {"a", "b", ""}, 2},
    };
    // Every case rewrites the same file and redeclares the fields, so values from the previous
    // case cannot appear in this one.
    for (auto& c : cases) {
        game.Write("data.csv", c.file);
        DeclareFields(10);
        ReportWatch watch;
        EXPECT_EQ(Read("data.csv"), kCommandContinue) << c.name;
        EXPECT_EQ(Stored(), c.fields) << c.name;
        EXPECT_EQ(Count("data.csv"), kCommandContinue) << c.name;
        EXPECT_EQ(GetElementInt(kCount, 0), c.count) << c.name;
        // Zero means neither command raised a report.
        EXPECT_EQ(watch.Code(), 0) << c.name;
    }
}

TEST_F(CsvCommandTest, NamesAreLowerCasedWithBackslashes) {
    game.Write("tables/list.csv", "p,q");
    // The mixed-case name must still find the file written in lower case.
    EXPECT_EQ(Read("Tables/LIST.csv"), kCommandContinue);
    EXPECT_EQ(Stored(), (Fields{"p", "q"}));
    // In source the literal holds two backslash characters. The counter must still reach
    // tables/list.csv and count one separator.
    EXPECT_EQ(Count("TABLES\\\\list.CSV"), kCommandContinue);
    EXPECT_EQ(GetElementInt(kCount, 0), 1);
}

TEST_F(CsvCommandTest, FieldsBeyondTheVariableAreDropped) {
    game.Write("data.csv", "1,2,3,4,5");
    // Five fields go into three elements.
    DeclareFields(3);
    ReportWatch watch;
    EXPECT_EQ(Read("data.csv"), kCommandContinue);
    EXPECT_EQ(watch.Code(), 0);
    // The third field lands in the last element, and the rest are dropped without a report.
    EXPECT_STREQ(GetElementString(kFields, 2), "3");
    // The element count stays 3, so the reader never grows the receiving variable.
    EXPECT_EQ(FindVariableRecord(kFields)->elementCount, 3);
}

// Both cases report the missing-file code. This includes a 304-byte name, which is never looked up
// as such.
TEST_F(CsvCommandTest, FailuresStoreNothing) {
    struct {
        const char* name;
        std::string fileName;
        int expected;
    } cases[] = {
        {"a missing file", "missing.csv", kErrorFileMissing},
        {"a name beyond 263 bytes", std::string(300, 'n') + ".csv", kErrorFileMissing},
    };
    for (auto& c : cases) {
        {
            ReportWatch watch;
            EXPECT_EQ(Read(c.fileName), kCommandFailed) << c.name;
            EXPECT_EQ(watch.Code(), c.expected) << c.name;
        }
        // Empty means element 0 still holds "unset".
        EXPECT_EQ(Stored(), Fields{}) << c.name;
        ReportWatch watch;
        EXPECT_EQ(Count(c.fileName), kCommandFailed) << c.name;
        EXPECT_EQ(watch.Code(), c.expected) << c.name;
        // Still the -1 that SetUp stored.
        EXPECT_EQ(GetElementInt(kCount, 0), -1) << c.name;
    }
    // Without argument 1 the counter does nothing, not even look for the file.
    ReportWatch watch;
    EXPECT_EQ(Count("missing.csv", false), kCommandContinue);
    EXPECT_EQ(watch.Code(), 0);
}

TEST_F(CsvCommandTest, LongFields) {
    // 4095 bytes fit; a longer field is refused with a numbered error after the
    // fields before it were stored.
    const std::string fits(4095, 'f');
    // The fields are a, 4095 f bytes, 5000 g bytes, then z. The reader stops at the g field, so z
    // is never stored.
    game.Write("data.csv", "a," + fits + "," + std::string(5000, 'g') + ",z");
    ReportWatch watch;
    EXPECT_EQ(Read("data.csv"), kCommandFailed);
    EXPECT_EQ(watch.Code(), kErrorExprTextTooLong);
    EXPECT_EQ(Stored(), (Fields{"a", fits}));
    // The counter has no field buffer: it counts long fields like any other.
    EXPECT_EQ(Count("data.csv"), kCommandContinue);
    // Three separators, the same as any four-field line with no line end.
    EXPECT_EQ(GetElementInt(kCount, 0), 3);
}

// The receiver is an integer array of three elements, so each of the two text fields is refused on
// its own.
TEST_F(CsvCommandTest, ReceivingVariableOfAnotherType) {
    game.Write("data.csv", "a,b");
    uint32_t sizes[1] = {3};
    SetVariableShape(1002, kVariableInt, 1, sizes);
    AllocIntVariable(1002, 0);
    {
        ReportWatch watch;  // a report for each field; the reader goes on
        EXPECT_EQ(Read("data.csv", 1002), kCommandContinue);
        EXPECT_EQ(watch.Codes(), std::vector<int>(2, kErrorWrongValueType));
    }
    ReportWatch watch;
    CommandRunner run(7, {kArgumentModeText, 0});
    // The literal 4 is passed where a variable reference is expected, and the reader fails instead
    // of storing.
    run.Arg(0, kExprTextInteger, Code().Text("data.csv")).Arg(1, kExprInteger, Code().Int(4));
    EXPECT_EQ(run.Run(CmdReadCsvFile), kCommandFailed);
    EXPECT_EQ(watch.Code(), kErrorNoSuchVariable);
}

}  // namespace
