// The commands that declare, assign and inspect variables, run on one-command scripts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "expression_test_support.h"
#include "engine/command_handlers.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

namespace {

// Each test gets a freshly created variable table and the normal expression opcode and
// element-assignment tables. TearDown puts back every global a test here can change (quit flag,
// command lists, script source list, system-variable hooks), so hooks and file lists installed by
// one test cannot reach the next.
class VariableCommandTest : public testing::Test {
protected:
    void SetUp() override {
        // Asserting in SetUp stops the test before any handler runs on a table that failed to be
        // created.
        ASSERT_EQ(CreateVariableTable(1100), 0);
        FillExprOpcodeTable(kExprTableNormal);
        FillElementAssignTable();
        ResetSystemVariableHooks();
    }
    void TearDown() override {
        gQuitRequested = 0;
        gCommandListTables.commands.clear();
        gScriptSourceList = ScriptSourceList{};
        ResetSystemVariableHooks();
    }
    // Runs a declaration command: target expression, then the initial value.
    static int8_t Declare(int8_t (*handler)(), uint32_t command, const Code& target, uint8_t valueType,
                          const Code& value) {
        // Both arguments are in code mode. Argument 0 is the target expression, always typed as
        // integer, and argument 1 carries the caller's value type. The tests pass command 36 for
        // integers, 20 for floats and 75 for texts.
        CommandRunner run(command, {kArgumentModeCode, kArgumentModeCode});
        run.Arg(0, kExprInteger, target).Arg(1, valueType, value);
        return run.Run(handler);
    }
    static int8_t Assign(const Code& target, uint8_t op, uint8_t valueType, const Code& value) {
        // The operator rides on the target argument. The tests show 0 sets, 1 adds or appends
        // text, 3 multiplies, 4 divides (by 0 leaves the element as it was) and 5 takes the
        // remainder, while 2 on a text and 9 on a number are refused.
        CommandRunner run(39);
        run.Arg(0, kExprInteger, target, op).Arg(1, valueType, value);
        return run.Run(CmdAssignVariable);
    }
};

TEST_F(VariableCommandTest, DeclarationsShapeAndFillTheVariable) {
    // A 3 x 4 shape gives 12 elements, all set to 5, with index 11 the last one. The dimensions
    // left unused read back as size 0.
    ASSERT_EQ(Declare(CmdDeclareIntVariable, 36, Code().Element(1000, {3, 4}), kExprInteger, Code().Int(5)), 0);
    const VariableRecord* r = FindVariableRecord(1000);
    EXPECT_EQ(r->type, kVariableInt);
    EXPECT_EQ(r->dimensionCount, 2);
    EXPECT_EQ(r->sizes[0], 3u);
    EXPECT_EQ(r->sizes[1], 4u);
    EXPECT_EQ(r->sizes[2], 0u);
    EXPECT_EQ(r->elementCount, 12);
    EXPECT_EQ(GetElementInt(1000, 11), 5);
    // Declaring again re-creates it; sizes may come from other variables.
    SetElementInt(1000, 0, 2);
    // The size is read from 1000[0,0] (set to 2 above) before the variable is re-created, so the
    // new shape has one dimension of 2. The pointer r from before is read again afterwards and
    // shows the new count.
    ASSERT_EQ(Declare(CmdDeclareIntVariable, 36, Code().Open(1000).Element(1000, {0, 0}).Close(), kExprInteger,
                      Code().Int(1)),
              0);
    EXPECT_EQ(r->elementCount, 2);
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_EQ(GetElementInt(1000, 1), 1);

    // Float declarations read integer arithmetic for types 1 and 3.
    Code half = Code().Int(7).Int(2).Op('/');
    // 7 / 2 typed as integer gives 3 before it is stored as 3.0, and typed as float it gives 3.5.
    // A target with no index declares a variable with 0 dimensions.
    ASSERT_EQ(Declare(CmdDeclareFloatVariable, 20, Code().Load(1001), kExprInteger, half), 0);
    EXPECT_EQ(GetElementDouble(1001, 0), 3.0);
    ASSERT_EQ(Declare(CmdDeclareFloatVariable, 20, Code().Load(1001), kExprFloat, half), 0);
    EXPECT_EQ(GetElementDouble(1001, 0), 3.5);
    EXPECT_EQ(FindVariableRecord(1001)->dimensionCount, 0);

    // Every element receives the initial text, and redeclaring with an empty text clears them all
    // again.
    ASSERT_EQ(Declare(CmdDeclareStringVariable, 75, Code().Element(1002, {2}), kExprTextInteger, Code().Text("ab")),
              0);
    EXPECT_STREQ(GetElementString(1002, 0), "ab");
    EXPECT_STREQ(GetElementString(1002, 1), "ab");
    ASSERT_EQ(Declare(CmdDeclareStringVariable, 75, Code().Element(1002, {2}), kExprTextInteger, Code().Text("")),
              0);
    EXPECT_STREQ(GetElementString(1002, 1), "");
}

// The element limit lies between 2000 x 2000 = 4,000,000 (allowed) and 2001 x 2000 = 4,002,000
// (refused). A size of 2^32 is refused as too many rather than treated as 0, and a zero or
// negative size in any dimension is refused as no elements.
TEST_F(VariableCommandTest, DeclarationSizeErrors) {
    struct {
        const char* name;
        Code target;
        int expected;
    } cases[] = {
        {"2000 x 2000", Code().Element(1000, {2000, 2000}), 0},
        {"2001 x 2000", Code().Element(1000, {2001, 2000}), kErrorTooManyElements},
        {"a size beyond 32 bits", Code().Element(1000, {1LL << 32}), kErrorTooManyElements},
        {"a size of 0", Code().Element(1000, {0}), kErrorNoElements},
        {"a negative size", Code().Element(1000, {-2, 3}), kErrorNoElements},
        {"a target that is no variable", Code().Int(5), kErrorNoSuchVariable},
    };
    for (auto& c : cases) {
        // ReportWatch is made anew for each case, so it holds only the code that case reports.
        ReportWatch watch;
        int8_t result = Declare(CmdDeclareIntVariable, 36, c.target, kExprInteger, Code().Int(0));
        EXPECT_EQ(watch.Code(), c.expected) << c.name;
        EXPECT_EQ(result, c.expected ? kCommandFailed : kCommandContinue) << c.name;
    }
}

TEST_F(VariableCommandTest, AssignmentAppliesTheTargetsOperator) {
    // Elements are laid out row by row: in a 2 x 3 variable, [1,2] is flat index 1*3+2 = 5, which
    // the check of index 4 below confirms by showing its neighbour untouched.
    Declare(CmdDeclareIntVariable, 36, Code().Element(1000, {2, 3}), kExprInteger, Code().Int(0));
    Declare(CmdDeclareFloatVariable, 20, Code().Load(1001), kExprFloat, Code().Float(0));
    Code target = Code().Element(1000, {1, 2});
    ASSERT_EQ(Assign(target, 0, kExprInteger, Code().Int(7)), 0);
    EXPECT_EQ(GetElementInt(1000, 5), 7);
    ASSERT_EQ(Assign(target, 3, kExprInteger, Code().Int(6)), 0);
    EXPECT_EQ(GetElementInt(1000, 5), 42);
    ASSERT_EQ(Assign(target, 4, kExprInteger, Code().Int(0)), 0);  // divide by 0: unchanged
    EXPECT_EQ(GetElementInt(1000, 5), 42);
    // The float 5.9 is cut to 5 for an integer element: 42 % 5 = 2, whereas 42 % 6 would give 0.
    ASSERT_EQ(Assign(target, 5, kExprFloat, Code().Float(5.9)), 0);  // float value, integer element
    EXPECT_EQ(GetElementInt(1000, 5), 2);
    EXPECT_EQ(GetElementInt(1000, 4), 0);

    // Float targets take float arithmetic whatever the value's type.
    ASSERT_EQ(Assign(Code().Load(1001), 0, kExprInteger, Code().Int(7).Int(2).Op('/')), 0);
    EXPECT_EQ(GetElementDouble(1001, 0), 3.5);
    ASSERT_EQ(Assign(Code().Load(1001), 0, kExprInteger, Code().Float(7.9)), 0);
    // The remainder uses whole parts: 7.9 and 2.5 give 7 % 2 = 1, not the 0.4 that fmod would
    // return.
    ASSERT_EQ(Assign(Code().Load(1001), 5, kExprInteger, Code().Float(2.5)), 0);
    EXPECT_EQ(GetElementDouble(1001, 0), 1.0);  // 7 remainder 2
}

TEST_F(VariableCommandTest, TextAssignmentSetsOrAppends) {
    Declare(CmdDeclareStringVariable, 75, Code().Element(1002, {2}), kExprTextInteger, Code().Text(""));
    Code target = Code().Element(1002, {1});
    ASSERT_EQ(Assign(target, 0, kExprTextInteger, Code().Text("ab")), 0);
    ASSERT_EQ(Assign(target, 1, kExprTextInteger, Code().Text("cd")), 0);
    EXPECT_STREQ(GetElementString(1002, 1), "abcd");
    // Operator 's' turns 0.5 into "0.500000", six decimals, before the text is appended.
    ASSERT_EQ(Assign(target, 1, kExprTextFloat, Code().Float(0.5).Op('s')), 0);
    EXPECT_STREQ(GetElementString(1002, 1), "abcd0.500000");
    {
        ReportWatch watch;
        EXPECT_EQ(Assign(target, 2, kExprTextInteger, Code().Text("x")), kCommandFailed);
        EXPECT_EQ(watch.Code(), kErrorWrongValueType);
        EXPECT_STREQ(GetElementString(1002, 1), "abcd0.500000");
    }
    // The joined text must fit the text buffers: up to 4095 bytes it is stored,
    // beyond it the assignment is refused and the element keeps its text.
    std::string long4000(4000, 'a');
    ASSERT_EQ(Assign(target, 0, kExprTextInteger, Code().Text(long4000)), 0);
    ASSERT_EQ(Assign(target, 1, kExprTextInteger, Code().Text(std::string(95, 'b'))), 0);
    EXPECT_EQ(std::string(GetElementString(1002, 1)), long4000 + std::string(95, 'b'));
    ReportWatch watch;
    EXPECT_EQ(Assign(target, 1, kExprTextInteger, Code().Text("c")), kCommandFailed);
    EXPECT_EQ(watch.Code(), kErrorExprTextTooLong);
    EXPECT_EQ(GetElementStringLength(1002, 1), 4095u);
}

TEST_F(VariableCommandTest, AssignmentErrors) {
    struct {
        const char* name;
        Code target;
        int expected;
    } cases[] = {
        {"an undeclared user variable", Code().Load(1003), kErrorWrongValueType},
        {"a literal target", Code().Int(1), kErrorNoSuchVariable},
        {"an index outside the variable", Code().Element(1000, {3}), kErrorIndexOutOfRange},
    };
    Declare(CmdDeclareIntVariable, 36, Code().Element(1000, {3}), kExprInteger, Code().Int(0));
    for (auto& c : cases) {
        ReportWatch watch;
        EXPECT_EQ(Assign(c.target, 0, kExprInteger, Code().Int(1)), kCommandFailed) << c.name;
        EXPECT_EQ(watch.Code(), c.expected) << c.name;
    }
    ReportWatch watch;
    EXPECT_EQ(Assign(Code().Load(1000), 9, kExprInteger, Code().Int(1)), kCommandFailed);
    EXPECT_EQ(watch.Code(), kErrorWrongValueType);
}

// Records each call the hooks receive. The hook lambdas capture nothing, so they reach the records
// only through the global vector.
struct SystemWrite {
    uint32_t number;
    int64_t element;
    int64_t value;
    std::string text;
};
std::vector<SystemWrite> gSystemWrites;

TEST_F(VariableCommandTest, SystemVariablesAreWrittenThroughTheHooksWithoutTheOperator) {
    // Variables 15, 122, 106, 10 and 2 get shapes and storage first so the assignment can resolve
    // them. Variable 122 has one dimension of 1024, which makes element 65 a valid target.
    uint32_t sizes[1] = {1024};
    SetVariableShape(15, kVariableInt, 0, sizes);
    AllocIntVariable(15, 0);
    SetVariableShape(122, kVariableInt, 1, sizes);
    AllocIntVariable(122, 0);
    SetVariableShape(106, kVariableText, 0, sizes);
    AllocStringVariable(106, "", 0);
    SetVariableShape(10, kVariableDouble, 0, sizes);
    AllocFloatVariable(10, 0);
    SetVariableShape(2, kVariableInt, 0, sizes);
    AllocIntVariable(2, 0);
    gSystemWrites.clear();
    // A return of -1 makes the handler report the variable as read-only. A return of -2 fails the
    // command with no further report, which is why the watch at the end holds a single code for
    // two failures.
    gSystemVariableHooks.setInt = [](uint32_t n, int64_t e, int64_t v) {
        if (n == 2) return -1;  // not writable
        if (v == 999) return -2;  // refused, and said why
        gSystemWrites.push_back({n, e, v, ""});
        return 0;
    };
    gSystemVariableHooks.setString = [](uint32_t n, int64_t e, const char* t, size_t length) {
        gSystemWrites.push_back({n, e, 0, std::string(t, length)});
        return 0;
    };
    EXPECT_EQ(Assign(Code().Load(15), 1, kExprInteger, Code().Int(3)), 0);  // add: not applied
    EXPECT_EQ(Assign(Code().Element(122, {65}), 0, kExprInteger, Code().Int(-5)), 0);
    EXPECT_EQ(Assign(Code().Load(106), 0, kExprTextInteger, Code().Text("W0/menu")), 0);
    // Assigning to a float system variable calls no hook yet still succeeds, so only three writes
    // are recorded.
    EXPECT_EQ(Assign(Code().Load(10), 0, kExprFloat, Code().Float(1.0)), 0);  // float: nothing
    ASSERT_EQ(gSystemWrites.size(), 3u);
    EXPECT_EQ(gSystemWrites[0].number, 15u);
    EXPECT_EQ(gSystemWrites[0].value, 3);
    EXPECT_EQ(gSystemWrites[1].element, 65);
    EXPECT_EQ(gSystemWrites[1].value, -5);
    EXPECT_EQ(gSystemWrites[2].text, "W0/menu");
    ReportWatch watch;
    EXPECT_EQ(Assign(Code().Load(2), 0, kExprInteger, Code().Int(1)), kCommandFailed);
    EXPECT_EQ(Assign(Code().Load(15), 0, kExprInteger, Code().Int(999)), kCommandFailed);
    EXPECT_EQ(watch.Codes(), std::vector<int>{kErrorSystemVariableReadOnly});
}

// Selectors 1, 2 and 0 ask for the file count, a per-file value and a name. Argument 3 is a
// 1-based index: index 2 gives perFileValues[1] = 20 and index 3 gives "end.txt". An index of 0 or
// past the end yields 0 or "", overwriting the old value. Output 1000 is not reset between cases,
// so the later expectations of 0 may also be met by a value left from an earlier case.
TEST_F(VariableCommandTest, ScriptFileInformation) {
    gScriptSourceList.fileCount = 3;
    gScriptSourceList.names = {"main.txt", "", "end.txt"};
    gScriptSourceList.perFileValues = {10, 20, 30};
    Declare(CmdDeclareIntVariable, 36, Code().Load(1000), kExprInteger, Code().Int(-1));
    Declare(CmdDeclareStringVariable, 75, Code().Load(1002), kExprTextInteger, Code().Text("old"));
    struct {
        const char* name;
        std::vector<uint8_t> flags;  // ids 0..2 that are present
        int64_t index;               // argument 3, 0 for absent
        bool textOutput;
        int64_t expectedInt;
        const char* expectedText;
    } cases[] = {
        {"count", {1}, 0, false, 3, nullptr},
        {"count wins over the others", {0, 1, 2}, 2, false, 3, nullptr},
        {"per-file value", {2}, 2, false, 20, nullptr},
        {"per-file value past the end", {2}, 4, false, 0, nullptr},
        {"per-file value without index", {2}, 0, false, 0, nullptr},
        {"name", {0}, 3, true, 0, "end.txt"},
        {"name out of range", {0}, 0, true, 0, ""},
        {"file without a name", {0}, 2, false, 0, nullptr},
        {"nothing asked", {}, 1, false, 0, nullptr},
    };
    for (auto& c : cases) {
        // Five argument slots, all in mode 0. Only the selectors a case names are supplied, and
        // argument 4 is the output variable.
        CommandRunner run(77, {0, 0, 0, 0, 0});
        for (uint8_t id : c.flags) run.Arg(id, kExprInteger, Code().Int(1));
        if (c.index) run.Arg(3, kExprInteger, Code().Int(c.index));
        run.Arg(4, kExprInteger, Code().Load(c.textOutput ? 1002 : 1000));
        ReportWatch watch;
        EXPECT_EQ(run.Run(CmdGetScriptFileInfo), kCommandContinue) << c.name;
        EXPECT_EQ(watch.Code(), 0) << c.name;
        if (c.textOutput) {
            EXPECT_STREQ(GetElementString(1002, 0), c.expectedText) << c.name;
        } else {
            EXPECT_EQ(GetElementInt(1000, 0), c.expectedInt) << c.name;
        }
    }
}

// Runs the variable information command with argument 0 naming `named`, the
// output in variable 1050 and the selector arguments given.
int8_t VariableInfo(const Code& named, std::vector<std::pair<uint8_t, Code>> selectors) {
    // There are 19 argument slots, and only slot 17, the search text, is in mode 1. Argument 0
    // names the variable to inspect and argument 1 receives the answer.
    std::vector<uint8_t> modes(19, 0);
    modes[17] = 1;
    CommandRunner run(86, modes);
    run.Arg(0, kExprInteger, named).Arg(1, kExprInteger, Code().Load(1050));
    for (auto& [id, code] : selectors) run.Arg(id, id == 17 ? kExprTextInteger : kExprInteger, code);
    return run.Run(CmdGetVariableInfo);
}

// In 1000 (3 x 4, values e % 5), selector 2 gives the type (1 for integer, 3 for text) and takes
// precedence over a selector listed before it. Selector 4 gives the dimension count, and selector
// 5+k gives the size of dimension k (6 gives 4, 12 gives 0). Selector 3 gives the byte width of
// the first character, and selector 13 counts characters, so the three bytes of 0x82 0xA0 'z'
// count as 2.
TEST_F(VariableCommandTest, VariableInformation) {
    Declare(CmdDeclareIntVariable, 36, Code().Load(1050), kExprInteger, Code().Int(-99));
    Declare(CmdDeclareIntVariable, 36, Code().Element(1000, {3, 4}), kExprInteger, Code().Int(0));
    for (int e = 0; e < 12; ++e) SetElementInt(1000, e, e % 5);  // 0 1 2 3 4 0 1 2 3 4 0 1
    Declare(CmdDeclareStringVariable, 75, Code().Element(1002, {3}), kExprTextInteger, Code().Text(""));
    SetElementString(1002, 0, "\x82\xa0z");  // a two-byte character, then z
    SetElementString(1002, 1, "ab");
    Code one = Code().Int(1);
    struct {
        const char* name;
        Code named;
        std::vector<std::pair<uint8_t, Code>> selectors;
        int64_t expected;
    } cases[] = {
        {"type", Code().Element(1000, {0, 0}), {{2, one}}, 1},
        {"type wins over later selectors", Code().Load(1002), {{4, one}, {2, one}}, 3},
        {"dimension count", Code().Element(1000, {0, 0}), {{4, one}}, 2},
        {"size of dimension 2", Code().Element(1000, {0, 0}), {{6, one}}, 4},
        {"size of dimension 8", Code().Element(1000, {0, 0}), {{12, one}}, 0},
        {"width of a two-byte character", Code().Element(1002, {0}), {{3, one}}, 2},
        {"width of a letter", Code().Element(1002, {1}), {{3, one}}, 1},
        {"characters", Code().Element(1002, {0}), {{13, one}}, 2},
        {"search looks at dimension 1 only", Code().Element(1000, {0, 0}), {{14, one}, {15, Code().Int(4)}}, -1},
        {"search finds", Code().Element(1000, {0, 0}), {{14, one}, {15, Code().Int(2)}}, 2},
        {"search from a start", Code().Element(1000, {0, 0}), {{14, one}, {15, Code().Int(1)}, {18, Code().Int(2)}},
         -1},
        {"search from a negative start", Code().Element(1000, {0, 0}),
         {{14, one}, {15, Code().Int(0)}, {18, Code().Int(-5)}}, 0},
        {"search of a text", Code().Element(1002, {0}), {{14, one}, {17, Code().Text("ab")}}, 1},
    };
    for (auto& c : cases) {
        // The output is reset to -99 before each case, so a case that writes nothing cannot pass
        // on an earlier result.
        SetElementInt(1050, 0, -99);
        ReportWatch watch;
        EXPECT_EQ(VariableInfo(c.named, c.selectors), kCommandContinue) << c.name;
        EXPECT_EQ(watch.Code(), 0) << c.name;
        EXPECT_EQ(GetElementInt(1050, 0), c.expected) << c.name;
    }
    // No selector: nothing written.
    SetElementInt(1050, 0, -99);
    EXPECT_EQ(VariableInfo(Code().Load(1000), {}), kCommandContinue);
    EXPECT_EQ(GetElementInt(1050, 0), -99);

    struct {
        const char* name;
        Code named;
        uint8_t selector;
        int expected;
    } errors[] = {
        {"width of an empty text", Code().Element(1002, {2}), 3, kErrorEmptyText},
        {"characters of a number", Code().Element(1000, {0, 0}), 13, kErrorNotTextVariable},
        {"width of a number", Code().Element(1000, {0, 0}), 3, kErrorNotTextVariable},
        {"no variable named", Code().Int(0), 2, kErrorNoSuchVariable},
    };
    for (auto& e : errors) {
        ReportWatch watch;
        EXPECT_EQ(VariableInfo(e.named, {{e.selector, one}}), kCommandFailed) << e.name;
        EXPECT_EQ(watch.Code(), e.expected) << e.name;
    }
}

}  // namespace
