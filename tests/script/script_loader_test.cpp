// Round trips from the script text form through the compiled files to the loader.
#include <cstring>

#include <gtest/gtest.h>

#include "core/engine_state.h"
#include "core/resource_files.h"
#include "engine/command_handlers.h"
#include "script/loader_links.h"
#include "script/script_loader.h"
#include "script_test_support.h"

namespace {

constexpr const char* kLoaderGame = R"(
config width=800 height=600 title="デモ"
variables value=77
global int $1000 score = 42
global float $1001[2, 3] = 1.5
global str $1002 greeting = "ab" + "cd"
global int $122[1024]

file 0 "main.txt" value=5
:SYSTEM_START
  SetLayer path="bg" order=1 file="bg"       # line 11
  $score += 5 * 2
  if $score > 10
    Wait frames=1
  elif $score == 3
    Wait ms=100
  else
    Wait frames=2
  end
:AFTER_BLOCK
  loop 3
    AppendMessageText text=@"こんにちは"
  end
  EndMessageText
  JumpToLabel label="OTHER"
  JumpToLabel label="NO_SUCH_LABEL"
  JumpToLabel label=$greeting
  CallLabel label="AFTER_BLOCK" 1=5 label="SYSTEM_START"
  EndProgram

file 1 "other.txt" value=9
local int $1003 = 7
local str $1004 = $greeting + "!"
:OTHER
  Wait frames=1
global str $1005[3]
keymap 200=7
)";

// Lists the byte code that one argument record owns: the codeLength bytes starting at codeOffset
// in the file's data pool.
std::string PoolCode(const ScriptFile& file, const ArgumentRecord& record) {
    return DescribeByteCode(file.dataPool + record.codeOffset, record.codeLength);
}

TEST(ScriptLoader, LoadsTheWholeGameAndPointsAtSystemStart) {
    ScriptDataRoot root("loader-roundtrip");
    root.Write(kLoaderGame);
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    EXPECT_EQ(gQuitRequested.load(), 0);

    // Command list: names, argument tables, errno texts, key map, handler table.
    EXPECT_STREQ(GetCommandName(1), "SetLayer");
    EXPECT_STREQ(GetArgumentName(1, 29), "file");
    EXPECT_EQ(GetArgumentMode(1, 29), kArgumentModeText);
    EXPECT_EQ(GetArgumentMode(1, 99), kArgumentModeNone);  // not defined: not evaluated
    EXPECT_EQ(GetArgumentRangeType(69, 1), 16);
    EXPECT_STREQ(gErrnoTexts[2], "No such file or directory");
    EXPECT_EQ(gScriptKeyMap[200], 7);
    // A key code the keymap line leaves out maps to itself; keymap 200=7 changes only slot 200.
    EXPECT_EQ(gScriptKeyMap[201], 201);
    EXPECT_EQ(gCommandHandlerTable[39], CmdAssignVariable);
    EXPECT_EQ(gCommandHandlerTable[9], DoNothing);
    EXPECT_EQ(gCommandHandlerTable[45], CmdReportUndefinedCommand);

    // Variables and the script list.
    EXPECT_EQ(gVariableCount, 1006u);
    EXPECT_EQ(gVariableFileValue, 77u);
    EXPECT_EQ(GetElementInt(1000, 0), 42);
    // Every element of $1001 takes the initial 1.5, and index 5 is the last of its 2 x 3 = 6
    // elements.
    EXPECT_EQ(GetElementDouble(1001, 5), 1.5);
    EXPECT_EQ(GetElementDouble(1001, 6), 0.0);  // 2 x 3 elements only
    EXPECT_STREQ(GetElementString(1002, 0), "abcd");
    EXPECT_EQ(GetElementInt(122, 1023), 0);
    // $1005 is declared global in the second file's section, yet its three elements exist before
    // that file is loaded.
    for (int e = 0; e < 3; ++e) EXPECT_STREQ(GetElementString(1005, e), "") << e;
    ASSERT_EQ(gScriptSourceList.fileCount, 2u);
    EXPECT_EQ(gScriptSourceList.names[1], "other.txt");
    EXPECT_EQ(gScriptSourceList.named, (std::vector<uint8_t>{1, 1}));
    EXPECT_EQ(gScriptSourceList.perFileValues, (std::vector<uint32_t>{5, 9}));

    // The start point and the unscrambled script.
    ASSERT_NE(start.file, nullptr);
    EXPECT_EQ(start.fileNumber, 0);
    EXPECT_EQ(start.commandIndex, 0u);
    const ScriptFile& file = *start.file;
    // Twenty commands: SetLayer 0, the assignment 1, the if block 2 to 10, the loop 11 to 13,
    // EndMessageText 14, the jumps 15 to 17, the call 18 and EndProgram 19.
    EXPECT_EQ(file.commandCount, 20u);
    EXPECT_EQ(file.handlerArrays[1][0], CmdSetLayer);
    // Each command has an entry in both handler arrays; for command 0, array 0 holds RunPauseGate
    // and array 1 holds CmdSetLayer.
    EXPECT_EQ(file.handlerArrays[0][0], RunPauseGate);
    EXPECT_EQ(file.handlerArrays[1][1], CmdAssignVariable);
    EXPECT_EQ(file.argumentCounts[0], 3);
    EXPECT_EQ(file.firstRecords[0][2].argumentId, 29);
    EXPECT_EQ(PoolCode(file, file.firstRecords[0][2]), "M\"bg\"");
    EXPECT_EQ(PoolCode(file, file.firstRecords[1][0]), "H1000");
    // The target $score is compiled as H1000 and += is kept as assignOperator 1, while the right
    // side 5 * 2 stays as unfolded postfix code.
    EXPECT_EQ(file.firstRecords[1][0].assignOperator, 1);
    EXPECT_EQ(PoolCode(file, file.firstRecords[1][1]), "B5 B2 *");
    EXPECT_EQ(GetScriptLine(file, 0), 11u);
    EXPECT_EQ(GetScriptLine(file, 1), 12u);
    EXPECT_EQ(GetScriptLine(file, 20), 0u);

    // The other file is not loaded until control reaches it.
    EXPECT_EQ(gScriptFileTable[1], nullptr);
    // The local declaration $1003 = 7 in other.txt has not run yet, so the element still reads 0.
    EXPECT_EQ(GetElementInt(1003, 0), 0);
}

TEST(ScriptLoader, BlockAndLoopRecordsHoldTheirTargets) {
    ScriptDataRoot root("loader-flow");
    root.Write(kLoaderGame);
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    const ScriptFile& file = *start.file;
    // 2 if, 3 wait, 4 jump-to-end, 5 elif, 6 wait, 7 jump-to-end, 8 else, 9 wait, 10 close,
    // 11 loop start, 12 text, 13 loop end.
    const uint8_t expectedCommands[] = {1, 39, 30, 87, 31, 11, 87, 31, 11, 87, 34, 41, 91, 44, 64};
    // Command records are read straight from the file buffer as an array of CommandRecord,
    // starting 32 bytes in.
    const auto* records = reinterpret_cast<const CommandRecord*>(file.fileBuffer.data() + 32);
    for (size_t i = 0; i < std::size(expectedCommands); ++i) EXPECT_EQ(records[i].commandNumber, expectedCommands[i]) << i;
    // Flow targets are command indexes kept in codeLength. The if at 2 points at the elif at 5 and
    // at the close at 10, the elif at 5 points at the else at 8, and the loop at 11 points at its
    // end at 13.
    EXPECT_EQ(file.firstRecords[2][1].codeLength, 5u);   // next branch
    EXPECT_EQ(file.firstRecords[2][2].codeLength, 10u);  // close
    EXPECT_EQ(file.firstRecords[5][1].codeLength, 8u);   // elif -> else
    EXPECT_EQ(file.argumentCounts[8], 0);                // else: no records
    EXPECT_EQ(file.firstRecords[11][1].codeLength, 13u); // loop end
    EXPECT_EQ(std::memcmp(file.dataPool + file.firstRecords[12][0].codeOffset,
                          "\x82\xb1\x82\xf1\x82\xc9\x82\xbf\x82\xcd", 11), 0);  // こんにちは and its NUL
    // Raw message text is stored unevaluated with its terminator, so the length is the ten
    // compared bytes plus one.
    EXPECT_EQ(file.firstRecords[12][0].codeLength, 11u);
    // The label after the block stands at depth 0.
    int32_t label = FindLabel("AFTER_BLOCK", 11);
    ASSERT_GE(label, 0);
    EXPECT_EQ(gLabelTable.labels[label].commandIndex, 11u);
    EXPECT_EQ(gLabelTable.labels[label].blockDepth, 0);
}

TEST(ScriptLoader, ResolvesConstantLabelsAtLoadAndLeavesTheRest) {
    ScriptDataRoot root("loader-fixups");
    root.Write(kLoaderGame);
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    const ScriptFile& file = *start.file;
    int32_t other = FindLabel("OTHER", 5);
    int32_t after = FindLabel("AFTER_BLOCK", 11);
    int32_t system = FindLabel("SYSTEM_START", 12);
    ASSERT_GE(other, 0);
    // A label name known at load time is replaced by its label number plus kResolvedLabelFlag,
    // kept in the record's codeLength.
    EXPECT_EQ(file.firstRecords[15][0].codeLength, other + kResolvedLabelFlag);
    // Unknown and computed names are looked up at run time: records unchanged.
    EXPECT_EQ(PoolCode(file, file.firstRecords[16][0]), "M\"NO_SUCH_LABEL\"");
    EXPECT_EQ(PoolCode(file, file.firstRecords[17][0]), "H1002");
    // Call: every id-0 record gets its label number (0 means "at run time").
    const ArgumentRecord* call = file.firstRecords[18];
    ASSERT_EQ(file.argumentCounts[18], 3);
    // Label number 0 cannot be told apart from the run-time marker 0, so the expectation maps any
    // number not above 0 to 0.
    EXPECT_EQ(GetArgumentLabelField(call[0]), after > 0 ? after : 0);
    // Because << binds tighter than |, the expected value is plain 1.
    EXPECT_EQ(GetArgumentLabelField(call[1]), 1 | 0 << 8);  // id 1: its type byte stays
    EXPECT_EQ(GetArgumentLabelField(call[2]), system > 0 ? system : 0);
    EXPECT_EQ(gQuitRequested.load(), 0);
}

TEST(ScriptLoader, LoadsAScriptOnceAndAppliesItsLocalDeclarationsOnce) {
    ScriptDataRoot root("loader-local");
    root.Write(kLoaderGame);
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    // Loading other.txt is expected to answer 1 and to run its local declarations, giving $1003 =
    // 7 and $1004 = "abcd" + "!".
    ASSERT_EQ(LoadScriptFile(1), 1);
    ScriptFile* file = GetLoadedScriptFile(1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->commandCount, 1u);
    EXPECT_EQ(GetElementInt(1003, 0), 7);
    EXPECT_STREQ(GetElementString(1004, 0), "abcd!");
    // A later change survives a second load: the declarations are not applied again.
    AllocIntVariable(1003, 99);
    EXPECT_EQ(LoadScriptFile(1), 1);
    EXPECT_EQ(GetLoadedScriptFile(1), file);
    EXPECT_EQ(GetElementInt(1003, 0), 99);
}

// Appends four bytes to `prefix` so that the CRC-32 of the result is `target`.
std::string ForgeCrc(std::string prefix, uint32_t target) {
    // table is the reflected CRC-32 table of polynomial 0xEDB88320. inverse maps the top byte of
    // each entry back to that entry's index, which works because the 256 top bytes all differ.
    static uint32_t table[256], inverse[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
        inverse[c >> 24] = i;
    }
    // The running register is the complement of a finished CRC. Undoing that complement on the
    // prefix CRC and on the target gives the register now and the register wanted after four more
    // bytes.
    uint32_t state = ~ComputeCrc32(prefix.data(), prefix.size());
    uint32_t want = ~target;
    uint8_t index[4];
    // Working backwards: each step is register = table[i] ^ (old >> 8), and old >> 8 has a zero
    // top byte, so the wanted top byte picks i. Removing table[i] and shifting left by 8 recovers
    // the known bits of the register one step earlier.
    for (int k = 3; k >= 0; --k) {
        index[k] = static_cast<uint8_t>(inverse[want >> 24]);
        want = (want ^ table[index[k]]) << 8;
    }
    // Going forwards, each byte is chosen so that (register ^ byte) & 0xFF equals the planned
    // index, so each table step lands on the planned register.
    for (int k = 0; k < 4; ++k) {
        uint8_t byte = static_cast<uint8_t>((state ^ index[k]) & 0xFF);
        prefix.push_back(static_cast<char>(byte));
        state = table[index[k]] ^ (state >> 8);
    }
    return prefix;
}

TEST(ScriptLoader, FindLabelTellsEqualCrcsApartAndSurvivesAPoorIndex) {
    ScriptDataRoot root("loader-labels");
    ScriptProject project;
    root.Write(":SYSTEM_START\nWait frames=1\nWait frames=2\n", &project);
    uint32_t crc = ComputeCrc32("SYSTEM_START", 12);
    std::string twin;
    // Candidates TWIN_A to TWIN_Z are tried until the four forged bytes hold no NUL. If every
    // candidate held one, the last is kept, and the CRC check still holds.
    for (char first = 'A'; first <= 'Z'; ++first) {
        twin = ForgeCrc(std::string("TWIN_") + first, crc);
        if (twin.find('\0') == std::string::npos) break;
    }
    ASSERT_EQ(ComputeCrc32(twin.data(), twin.size()), crc);
    // The twin goes first among the project's labels and names command 1, so it shares
    // SYSTEM_START's CRC but points at a different command.
    project.labels.insert(project.labels.begin(), {twin, 1, 0});
    root.Write(project);
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    EXPECT_EQ(start.commandIndex, 0u);
    int32_t twinNumber = FindLabel(twin.data(), static_cast<uint32_t>(twin.size()));
    ASSERT_GE(twinNumber, 0);
    EXPECT_EQ(gLabelTable.labels[twinNumber].commandIndex, 1u);
    EXPECT_EQ(FindLabel("SYSTEM_STAR", 11), -1);
    EXPECT_EQ(FindLabel("system_start", 12), -1);  // case-sensitive
    // The walk goes on to the end of the table, so an index pointing too early still works.
    for (uint32_t& first : gLabelTable.firstIndex) first = 0;
    // The two labels with equal CRCs take numbers 0 and 1 in some order, so SYSTEM_START's number
    // is 1 minus the twin's. With every index entry at 0, the search starts at the first label and
    // still reaches it.
    EXPECT_EQ(FindLabel("SYSTEM_START", 12), 1 - twinNumber);
    // An index past the table means "absent".
    gLabelTable.firstIndex[crc >> 24] = gLabelTable.count;
    EXPECT_EQ(FindLabel("SYSTEM_START", 12), -1);
}

TEST(ScriptLoader, TheHandlerTableDoesNotDependOnTheCommandList) {
    ScriptDataRoot root("loader-short-list");
    root.Write(":SYSTEM_START\nWait frames=1\n");
    // A command list that defines only three commands, the first without arguments.
    std::vector<CommandDefinitionEntry> three = {{"A", {}}, {"B", {{"x", 0, 0}}}, {"C", {}}};
    uint8_t keyMap[256] = {};
    root.WriteFile("qvc.qbn", BuildCommandListFile(three, DefaultErrnoTexts(), keyMap));
    SystemScriptStart start;
    ASSERT_EQ(LoadSystemScriptData(&start), 0);
    // definedCount follows the written file, while slots such as 87 and 99 keep their handlers
    // whatever the list defines.
    EXPECT_EQ(gCommandListTables.definedCount, 3u);
    EXPECT_EQ(gCommandHandlerTable[87], CmdWait);
    EXPECT_EQ(gCommandHandlerTable[99], CmdCallNumberedFunction);
    for (int slot : {24, 25, 26, 27, 45, 68, 96, 97, 98, 100, 101, 102, 103})
        EXPECT_EQ(gCommandHandlerTable[slot], CmdReportUndefinedCommand) << slot;
    for (int slot : {9, 37, 60, 63, 65, 66, 67}) EXPECT_EQ(gCommandHandlerTable[slot], DoNothing) << slot;
    EXPECT_STREQ(GetCommandName(87), "");
    EXPECT_EQ(GetArgumentMode(0, 0), kArgumentModeNone);
    EXPECT_EQ(GetArgumentMode(1, 0), kArgumentModeInt);
    EXPECT_EQ(GetArgumentMode(500, 0), kArgumentModeNone);
    EXPECT_STREQ(GetArgumentName(1, 0), "x");

    // Calling the undefined-command handler directly returns kCommandFailed and raises the quit
    // flag, which ScriptDataRoot clears when the test ends.
    EXPECT_EQ(CmdReportUndefinedCommand(), kCommandFailed);
    EXPECT_EQ(gQuitRequested.load(), 1);
    EXPECT_EQ(DoNothing(), kCommandContinue);
}

}  // namespace
