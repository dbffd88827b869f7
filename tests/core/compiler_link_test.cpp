// The compiler link against qv-compiler-standin installed as the compiler.
#include "core/compiler_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>

#include "core/engine_state.h"
#include "core/error_report.h"
#include "core/program_paths.h"
#include "core/resource_files.h"
#include "platform/host_files.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"

namespace {

// Counts calls of the callback handed to RunScriptCompiler. It is global, so each test that checks
// it resets it first.
int gTablesBuilt = 0;
void BuildTables() { ++gTablesBuilt; }

// Copies the test tool to system/DEZir/DEZir.exe in the game folder, replacing any earlier copy,
// and writes its settings beside it in standin.txt. Each settings line tells the tool how to
// behave in that run.
void InstallStandIn(const GameFolder& game, const std::string& settings) {
    std::filesystem::path folder = game.dir / "system" / "DEZir";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ToolPath("qv-compiler-standin"), folder / "DEZir.exe",
                               std::filesystem::copy_options::overwrite_existing);
    game.Write("system/DEZir/standin.txt", settings);
}

// Returns the bytes of a resource, or "<missing>" when LoadResourceFile returns nonzero. If `kind`
// is given, it receives the location kind, which shows whether the bytes came from disk or from
// the compiler's file list.
std::string Load(const char* name, uint8_t* kind = nullptr) {
    ResourceLocator loc;
    if (LoadResourceFile(&loc, name, 0, 1) != 0) return "<missing>";
    if (kind) *kind = loc.locationKind;
    return std::string(loc.buffer.begin(), loc.buffer.end());
}

}  // namespace

TEST(CompilerLink, NoFilesReadsFromDiskBelowTheReportedFolder) {
    GameFolder game("link");
    // Both copies exist so the assertion below can show which folder wins: the data folder
    // reported by the compiler, not the program folder.
    game.Write("data/qvbin/qvc.qbn", "commands on disk");
    game.Write("qvbin/qvc.qbn", "program folder copy");
    InstallStandIn(game, "data-folder " + (game.dir / "data").string() + "\n");
    gTablesBuilt = 0;
    ReportCapture reports;
    // Passing BuildTables makes the link call it. The check below shows it ran exactly once on a
    // successful start.
    ASSERT_EQ(RunScriptCompiler(BuildTables), 0);
    EXPECT_EQ(gTablesBuilt, 1);
    EXPECT_EQ(std::string(gProgramPaths.dataRoot), game.EnginePath("data\\"));
    EXPECT_TRUE(gCompilerFileList.entries.empty());
    uint8_t kind = 0;
    EXPECT_EQ(Load("qvbin\\qvc.qbn", &kind), "commands on disk");
    EXPECT_EQ(kind, kLocationDisk);
    EXPECT_TRUE(reports.None()) << reports.Text();
}

TEST(CompilerLink, FilesHandedOverInMemory) {
    GameFolder game("link");
    game.Write("out/qvt.qbn", "variables");
    // A 3000-byte file shows that larger contents are handed over whole.
    game.Write("out/QVT00000.QBN", std::string(3000, 's'));
    // This disk copy differs from the handed-over one, so the load below proves that a listed file
    // takes precedence over disk.
    game.Write("qvbin/qvt.qbn", "stale file on disk");
    InstallStandIn(game, "file qvbin\\qvt.qbn " + (game.dir / "out/qvt.qbn").string() +
                             "\nfile qvbin\\qvt00000.qbn " + (game.dir / "out/QVT00000.QBN").string() + "\n");
    ASSERT_EQ(RunScriptCompiler(), 0);
    ASSERT_EQ(gCompilerFileList.entries.size(), 2u);
    // Without a data-folder setting, the data root stays at the game folder itself.
    EXPECT_EQ(std::string(gProgramPaths.dataRoot), game.EnginePath());
    uint8_t kind = 0;
    EXPECT_EQ(Load("qvbin\\qvt.qbn", &kind), "variables");
    EXPECT_EQ(kind, kLocationCompilerList);
    // The name differs in case from the listed qvbin\qvt00000.qbn and still loads, so lookup here
    // ignores case.
    EXPECT_EQ(Load("QVBIN\\QVT00000.QBN"), std::string(3000, 's'));
}

TEST(CompilerLink, OutcomesThatStopTheStart) {
    struct Case {
        const char* what;
        const char* settings;
        int result;
        bool quiet;  // nothing shown
    };
    // A result of 1 stops the start-up and 0 lets it go on. In every case the file list ends
    // empty, including the last one, where files are listed but the size of 0 means none are
    // copied.
    const Case cases[] = {
        {"ends before the done flag", "end-before-done\n", 1, true},
        {"result 0 after its own messages", "result 0\n", 1, true},
        {"finishes and ends at once", "no-wait\n", 0, true},
        {"size 0 with files: nothing is copied", "zero-size\nfile a.txt /dev/null\n", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game("link");
        InstallStandIn(game, c.settings);
        ReportCapture reports;
        EXPECT_EQ(RunScriptCompiler(), c.result);
        EXPECT_TRUE(gCompilerFileList.entries.empty());
        if (c.quiet) {
            // A quiet case must leave no report that contains this word.
            EXPECT_TRUE(reports.Text().find("qorvel") == std::string::npos) << reports.Text();
        }
    }
}

TEST(CompilerLink, MissingOrUnstartableCompiler) {
    {
        GameFolder game("link");
        ReportCapture reports;
        // With no compiler installed, the start-up stops with error 100000 and the dialog caption
        // is switched to the license caption.
        EXPECT_EQ(RunScriptCompiler(), 1);
        EXPECT_TRUE(reports.Has(100000)) << reports.Text();
        EXPECT_STREQ(gErrorDialogCaption, kLicenseInformationCaption);
        // The caption is global state, so it is restored for the tests that follow.
        gErrorDialogCaption = kDebugInfoCaption;
    }
    {
        GameFolder game("link");
        // A file that is not a program makes the start fail, and the message shown contains this
        // word.
        game.Write("system/DEZir/DEZir.exe", "not a program");
        ReportCapture reports;
        EXPECT_EQ(RunScriptCompiler(), 1);
        EXPECT_NE(reports.Text().find("QORVEL"), std::string::npos) << reports.Text();
    }
}

// A quit request (a terminating signal sets one) ends the wait for a compiler
// that is still at work: the start-up stops at once, without a message, and
// the compiler is left to end by itself.
TEST(CompilerLink, AQuitRequestEndsTheWait) {
    GameFolder game("link");
    InstallStandIn(game, "delay-ms 30000\nend-before-done\n");
    ReportCapture reports;
    // The request is set before the start so the wait ends at once even though the compiler is
    // told to delay 30 seconds. It is cleared again so later tests are not affected.
    gQuitRequested = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunScriptCompiler(), 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gQuitRequested = 0;
    EXPECT_LT(seconds, 10) << "the compiler was waited for";
    EXPECT_TRUE(reports.None()) << reports.Text();
}

TEST(CompilerFileList, RecordsAreCheckedAgainstTheBlock) {
    // Builds one record: a 4-byte little-endian name length, the name bytes, a 4-byte
    // little-endian data length, then the data. The name length counts the name's terminating NUL.
    auto record = [](std::string name, uint32_t nameLength, std::string data, uint32_t dataLength) {
        std::vector<uint8_t> out;
        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(nameLength >> (8 * b)));
        out.insert(out.end(), name.begin(), name.end());
        for (int b = 0; b < 4; ++b) out.push_back(uint8_t(dataLength >> (8 * b)));
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The explicit length keeps the NUL inside the string, so the record's 6 name bytes include
    // the terminator.
    std::string zname("a.txt\0", 6);
    struct Case {
        const char* what;
        std::vector<uint8_t> block;
        uint32_t count;
        bool ok;
        size_t entries;
    };
    const Case cases[] = {
        {"two good records", join(record(zname, 6, "abc", 3), record(std::string("b\0", 2), 2, "", 0)), 2, true, 2},
        {"fewer records than the count", record(zname, 6, "abc", 3), 2, false, 0},
        {"data longer than the block", record(zname, 6, "abc", 1000), 1, false, 0},
        {"name longer than the block", record(zname, 0xFFFFFFF0u, "", 0), 1, false, 0},
        {"name without its terminator", record("a.txtx", 6, "abc", 3), 1, false, 0},
        {"name with a zero inside", record(std::string("a\0b\0", 4), 4, "", 0), 1, false, 0},
        {"zero-length name", record("", 0, "", 0), 1, false, 0},
        {"cut inside a length", std::vector<uint8_t>{6, 0}, 1, false, 0},
        {"trailing bytes are ignored", join(record(zname, 6, "abc", 3), {1, 2, 3}), 1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompilerFileList list;
        // Every refused block also leaves the list with no entries, so a list is never half built.
        EXPECT_EQ(BuildCompilerFileList(c.block, c.count, &list), c.ok);
        EXPECT_EQ(list.entries.size(), c.entries);
    }
    CompilerFileList list;
    // Joining with an empty vector gives a block of exactly one record, whose name and data are
    // then read back.
    ASSERT_TRUE(BuildCompilerFileList(join(record(zname, 6, "abc", 3), {}), 1, &list));
    EXPECT_STREQ(list.entries[0].name, "a.txt");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(list.entries[0].data), list.entries[0].size), "abc");
}
