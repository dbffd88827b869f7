// Bad input: compiled files written by the writer and then damaged must give their
// numbered error and a failed start, never an over-read or a crash.
#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "script/loader_links.h"
#include "script/script_loader.h"
#include "script_test_support.h"

namespace {

// Each damage case starts from this game. File 0 holds three commands, Wait, JumpToLabel and
// EndProgram, at indexes 0 to 2, and SYSTEM_START is its first label. File 1 exists so that the
// script list has two entries, files 0 and 1.
constexpr const char* kGame = R"(
global int $1000 = 1
global str $1001 = "x"
file 0 "main.txt"
:SYSTEM_START
  Wait frames=1 ms=2
  JumpToLabel label="NEXT"
:NEXT
  EndProgram
file 1 "second.txt"
  Wait frames=1
)";

using Damage = std::function<void(ScriptDataRoot&, ScriptProject&)>;

// Keeps at most keep bytes. If keep is at least the file's size, the file is written back
// unchanged.
void Truncate(ScriptDataRoot& root, const std::string& name, size_t keep) {
    std::vector<uint8_t> bytes = root.ReadFile(name);
    bytes.resize(std::min(keep, bytes.size()));
    root.WriteFile(name, bytes);
}

// Reads the whole file, overwrites the four bytes at offset through SetU32, and writes the file
// back. The value lands exactly at the given byte offset.
void PokeU32(ScriptDataRoot& root, const std::string& name, size_t offset, uint32_t value) {
    std::vector<uint8_t> bytes = root.ReadFile(name);
    SetU32(bytes, offset, value);
    root.WriteFile(name, bytes);
}

// The change edits a copy of the project's command list, so project.scripts keeps the written
// commands. The file name follows the loader's pattern, so file 0 is rebuilt as qvt00000.qbn.
void RewriteScript(ScriptDataRoot& root, ScriptProject& project, int file,
                   const std::function<void(std::vector<CommandEntry>&)>& change) {
    std::vector<CommandEntry> commands = project.scripts[file];
    change(commands);
    char name[32];
    std::snprintf(name, sizeof name, "qvt%05d.qbn", file);
    root.WriteFile(name, BuildCompiledScriptFile(commands));
}

// what labels the failure through SCOPED_TRACE. damage runs after the game has been written.
struct DamageCase {
    const char* what;
    Damage damage;
    const char* code;  // the error code that must be reported
};

// Every case must make the start fail with result 1, print its code on stderr and request a quit.
TEST(ScriptLoaderDamage, EveryLieInTheFilesGivesItsNumberedError) {
    const DamageCase cases[] = {
        {"missing command list", [](auto& root, auto&) { std::filesystem::remove(root.qvbin() / "qvc.qbn"); }, "104060"},
        {"command list count beyond the file", [](auto& root, auto&) { PokeU32(root, "qvc.qbn", 8, 0x7FFFFFFF); }, "901050"},
        {"command list without its key map", [](auto& root, auto&) {
             // Cutting the last ten bytes leaves the command entries readable but the key map that
             // ends the file incomplete.
             Truncate(root, "qvc.qbn", root.ReadFile("qvc.qbn").size() - 10); }, "901050"},
        {"command with more than 100 arguments", [](auto& root, auto&) {
             // A single command with 101 arguments, one more than the limit the case names.
             std::vector<CommandDefinitionEntry> commands(1);
             commands[0].arguments.resize(101);
             uint8_t keyMap[256] = {};
             root.WriteFile("qvc.qbn", BuildCommandListFile(commands, DefaultErrnoTexts(), keyMap)); }, "901050"},
        {"wrong engine version", [](auto& root, auto&) { PokeU32(root, "qvt.qbn", 4, 473); }, "105000"},
        {"short variable count file", [](auto& root, auto&) { Truncate(root, "qvt.qbn", 10); }, "901050"},
        {"script list file number equal to the count", [](auto& root, auto&) {
             // Two entries allow only file numbers 0 and 1, so number 2 is out of range.
             root.WriteFile("qvt_list.qbn", BuildScriptListFile({{0, "a.txt"}, {2, "b.txt"}})); }, "901030"},
        {"negative script list file number", [](auto& root, auto&) {
             root.WriteFile("qvt_list.qbn", BuildScriptListFile({{-1, "a.txt"}, {1, "b.txt"}})); }, "901030"},
        {"script list name longer than the file", [](auto& root, auto&) { PokeU32(root, "qvt_list.qbn", 16, 5000); }, "901050"},
        {"script list count beyond the file", [](auto& root, auto&) { PokeU32(root, "qvt_list.qbn", 8, 1000000); }, "901050"},
        {"declaration above the highest variable", [](auto& root, auto& project) {
             // Rebuilding from project.declarations keeps the game's own declarations and adds one
             // more, so only the appended entry is at fault.
             project.declarations.push_back({1, 0, 1500, 1, {}, 3});
             root.WriteFile("qvv.qbn", BuildDeclarationFile(project.declarations)); }, "900070"},
        {"declaration with nine dimensions", [](auto& root, auto& project) {
             // All nine dimensions have size one, so the element count stays 1 and only the number
             // of dimensions is wrong.
             project.declarations.push_back({1, 0, 1000, 1, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 3});
             root.WriteFile("qvv.qbn", BuildDeclarationFile(project.declarations)); }, "901050"},
        {"declaration text longer than the file", [](auto& root, auto&) {
             Truncate(root, "qvv.qbn", root.ReadFile("qvv.qbn").size() - 2); }, "901050"},
        {"missing label file", [](auto& root, auto&) { std::filesystem::remove(root.qvbin() / "qvl.qbn"); }, "104060"},
        {"label count beyond the file", [](auto& root, auto&) { PokeU32(root, "qvl.qbn", 8, 1000); }, "901050"},
        {"label naming a file outside the list", [](auto& root, auto& project) {
             // The appended label names file 7, while the list holds only files 0 and 1.
             project.labels.push_back({"FAR", 0, 7});
             root.WriteFile("qvl.qbn", BuildLabelFile(project.labels)); }, "901050"},
        {"no SYSTEM_START", [](auto& root, auto& project) {
             // Removing the first label drops SYSTEM_START and leaves NEXT in place.
             project.labels.erase(project.labels.begin());
             root.WriteFile("qvl.qbn", BuildLabelFile(project.labels)); }, "108180"},
        {"SYSTEM_START past the last command", [](auto& root, auto& project) {
             // File 0 has three commands, so index 3 is one past the last.
             project.labels[0].commandIndex = 3;
             root.WriteFile("qvl.qbn", BuildLabelFile(project.labels)); }, "901050"},
        {"missing compiled script", [](auto& root, auto&) { std::filesystem::remove(root.qvbin() / "qvt00000.qbn"); }, "104060"},
        {"truncated compiled script", [](auto& root, auto&) {
             Truncate(root, "qvt00000.qbn", root.ReadFile("qvt00000.qbn").size() - 1); }, "901050"},
        {"short compiled script header", [](auto& root, auto&) { Truncate(root, "qvt00000.qbn", 20); }, "901050"},
        {"command section size not 4K", [](auto& root, auto&) {
             // Lowering the section size read at offset 8 by one is enough to take it off the
             // required size.
             std::vector<uint8_t> bytes = root.ReadFile("qvt00000.qbn");
             uint32_t k;
             std::memcpy(&k, bytes.data() + 8, 4);
             SetU32(bytes, 8, k - 1);
             root.WriteFile("qvt00000.qbn", bytes); }, "901050"},
        {"command number 120", [](auto& root, auto& project) {
             // Command 1 is JumpToLabel, and number 120 lies beyond the command table.
             RewriteScript(root, project, 0, [](auto& commands) { commands[1].commandNumber = 120; }); }, "901050"},
        {"argument count beyond the argument section", [](auto& root, auto& project) {
             // With command 2's arguments cleared its count is 0, so the XOR turns it into 5 (0 ^
             // 5), which points past its argument section.
             RewriteScript(root, project, 0, [](auto& commands) { commands[2].arguments.clear(); });
             std::vector<uint8_t> bytes = root.ReadFile("qvt00000.qbn");
             bytes[32 + 8 + 1] ^= 5;  // command 2's argument count (scrambled in place)
             root.WriteFile("qvt00000.qbn", bytes); }, "901050"},
        {"argument id 100", [](auto& root, auto& project) {
             // Command 0 is Wait. Its first argument, frames, gets id 100.
             RewriteScript(root, project, 0, [](auto& commands) { commands[0].arguments[0].argumentId = 100; }); }, "901050"},
        {"byte code beyond the data pool", [](auto& root, auto& project) {
             // Wait's second argument, ms, claims 4000 bytes of byte code, more than the data pool
             // holds.
             RewriteScript(root, project, 0, [](auto& commands) { commands[0].arguments[1].lengthOverride = 4000; }); }, "901050"},
    };
    // Each case gets a fresh root, so damage from one case never reaches the next.
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptDataRoot root("damage");
        ScriptProject project;
        root.Write(kGame, &project);
        c.damage(root, project);
        testing::internal::CaptureStderr();
        SystemScriptStart start;
        int result = LoadSystemScriptData(&start);
        std::string reported = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, 1);
        EXPECT_NE(reported.find(c.code), std::string::npos) << reported;
        EXPECT_EQ(gQuitRequested.load(), 1);
    }
}

// Only the system script file is needed to start, so removing file 1 does not stop
// LoadSystemScriptData.
TEST(ScriptLoaderDamage, AScriptThatCannotBeLoadedIsRefusedOnceAndNeverEntered) {
    ScriptDataRoot root("damage-once");
    root.Write(kGame);
    std::filesystem::remove(root.qvbin() / "qvt00001.qbn");
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    testing::internal::CaptureStderr();
    // The failed load still fills table entry 1, marking it loadFailed with no commands.
    // GetLoadedScriptFile then gives null for it.
    EXPECT_EQ(LoadScriptFile(1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("104060"), std::string::npos);
    EXPECT_EQ(GetLoadedScriptFile(1), nullptr);
    ASSERT_NE(gScriptFileTable[1], nullptr);
    EXPECT_EQ(gScriptFileTable[1]->loadFailed, 1);
    EXPECT_EQ(gScriptFileTable[1]->commandCount, 0u);
    // The file appearing later changes nothing: a script is read once.
    root.Write(kGame);
    // The load returns 0 even though the file exists again, because the loadFailed entry is kept.
    EXPECT_EQ(LoadScriptFile(1), 0);
    // A file number outside the script list touches nothing.
    gQuitRequested = 0;
    testing::internal::CaptureStderr();
    // Number 2 is outside a two-entry list. The call reports 901060 and adds no table entry.
    EXPECT_EQ(LoadScriptFile(2), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("901060"), std::string::npos);
    EXPECT_EQ(gScriptFileTable.size(), 2u);
}

// A count of 0xFFFFFFFE is held to 0x10000 (65536) variables, and the declared $1000 still reads
// 1.
TEST(ScriptLoaderDamage, AHugeVariableCountCostsNoMoreThanTheReachableNumbers) {
    ScriptDataRoot root("damage-huge-count");
    root.Write(kGame);
    PokeU32(root, "qvt.qbn", 8, 0xFFFFFFFE);
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    EXPECT_EQ(gVariableCount, 0x10000u);
    EXPECT_EQ(GetElementInt(1000, 0), 1);
}

// Both entries name file 0, so the later name, again.txt, replaces the first, file 1 stays marked
// unnamed, and the per-file values keep 3 and 4 in entry order.
TEST(ScriptLoaderDamage, AScriptListThatNamesANumberTwiceLeavesTheOtherUnnamed) {
    ScriptDataRoot root("damage-list-gap");
    root.Write(kGame);
    root.WriteFile("qvt_list.qbn", BuildScriptListFile({{0, "a.txt", 3}, {0, "again.txt", 4}}));
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    EXPECT_EQ(gScriptSourceList.names[0], "again.txt");
    EXPECT_EQ(gScriptSourceList.named, (std::vector<uint8_t>{1, 0}));
    EXPECT_EQ(gScriptSourceList.perFileValues, (std::vector<uint32_t>{3, 4}));
}

// loop is command 0, the ten CloseMovie commands are 1 to 10 and end is 11. So a flow record holds
// index 11, while the whole data pool is only 4 bytes.
TEST(ScriptLoaderDamage, RecordsThatHoldCommandIndexesAreNotCheckedAsByteCode) {
    ScriptDataRoot root("damage-flow");
    // The loop's end index (record 2) exceeds the tiny pool: that is not a fault.
    std::string text = ":SYSTEM_START\nloop 2\n";
    for (int i = 0; i < 10; ++i) text += "CloseMovie\n";
    root.Write(text + "end\nEndProgram\n");
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    EXPECT_EQ(start.file->dataPoolSize, 4u);
    // Record 1 of the first command keeps the end index 11 as its length. The loader accepts it
    // even though 11 is larger than the 4-byte pool.
    EXPECT_EQ(start.file->firstRecords[0][1].codeLength, 11u);
}

}  // namespace
