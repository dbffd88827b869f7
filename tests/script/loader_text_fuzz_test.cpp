// Runs the fuzz functions of the CSV commands and of qv-qbc's text form over
// good files and thousands of damaged variants: every CSV file must end as
// fields read or a numbered error, every text compiled or refused with its line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "core/error_codes.h"
#include "expression_test_support.h"
#include "tests/support/byte_damage.h"
#include "tools/lib/csv_file_fuzz.h"
#include "tools/lib/script_text_fuzz.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A run of the CSV script over the bytes and the numbered errors it reported.
struct CsvRun {
    CsvFuzzOutcome outcome;
    std::vector<int> codes;
};

CsvRun RunCsv(const std::vector<uint8_t>& bytes) {
    ReportWatch reports;
    CsvRun run;
    run.outcome = RunCsvFileOnBytes(bytes.data(), bytes.size());
    run.codes = reports.Codes();
    return run;
}

TEST(CsvFileFuzz, DamagedFilesEndAsFieldsOrAnError) {
    const std::vector<uint8_t> good = Bytes("a,b,\"c,d\"\r\n 1,'two\nlines',3\n\x82\xA0,,x\r\n");
    const CsvRun seed = RunCsv(good);
    ASSERT_TRUE(seed.outcome.ran);
    EXPECT_TRUE(seed.codes.empty());
    EXPECT_GT(seed.outcome.fieldCount, 0);
    EXPECT_GT(seed.outcome.textBytes, 0u);
    // Fields read: the counter stored its count and nothing was reported.
    // Otherwise the script stopped with a numbered error (a field too long
    // for a text), and the counter after it never ran.
    const std::vector<uint8_t> longField = Bytes(std::string(5000, 'x') + ",y\n");
    const CsvRun refused = RunCsv(longField);
    ASSERT_TRUE(refused.outcome.ran);
    EXPECT_EQ(refused.codes, std::vector<int>{kErrorExprTextTooLong});
    EXPECT_EQ(refused.outcome.fieldCount, -1);
    std::mt19937 rng(20261215);
    int read = 0;
    for (int round = 0; round < 400; ++round) {
        const std::vector<uint8_t> bytes = DamageBytes(good, rng);
        const CsvRun run = RunCsv(bytes);
        ASSERT_TRUE(run.outcome.ran) << "round " << round;
        if (run.codes.empty()) {
            ASSERT_GE(run.outcome.fieldCount, 0) << "round " << round << ": neither fields read nor an error";
            // The fields are the file's own bytes, without their quotes and commas.
            ASSERT_LE(run.outcome.textBytes, bytes.size()) << "round " << round;
            ++read;
        } else {
            ASSERT_EQ(run.codes, std::vector<int>{kErrorExprTextTooLong}) << "round " << round;
            ASSERT_EQ(run.outcome.fieldCount, -1) << "round " << round << ": counted after an error";
        }
    }
    EXPECT_GT(read, 0);
}

// A small text in every form the compiler knows, and the demo game's source.
std::vector<std::string> TextSeeds() {
    std::vector<std::string> seeds = {
        "config width=640 height=480 title=\"T\"\n"
        "variables highest=2000\n"
        "error 5 \"five\"\n"
        "keymap 1=2\n"
        "global int $1000[2,3] = 1\n"
        "str $1001 = \"text\"\n"
        "float $1002 = 1.5\n"
        "file 0 \"main.txt\" value=3\n"
        ":SYSTEM_START\n"
        "$1000[1,2] += 4\n"
        "if $1000[0,0] > 1\nWait frames=1\nelif $1002 == 0\nWait frames=2\nelse\nWait frames=3\nend\n"
        "loop 3\nWait frames=1\nend\n"
        "EndProgram\n",
    };
    std::ifstream in(std::string(QORVEL_SOURCE_DIR) + "/games/demo/demo.txt", std::ios::binary);
    if (in) seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return seeds;
}

TEST(ScriptTextFuzz, DamagedTextsCompileOrAreRefusedWithTheirLine) {
    const std::vector<std::string> seeds = TextSeeds();
    for (const std::string& seed : seeds) {
        const std::vector<uint8_t> bytes = Bytes(seed);
        const ScriptTextFuzzOutcome outcome = RunScriptTextOnBytes(bytes.data(), bytes.size());
        EXPECT_TRUE(outcome.compiled) << outcome.error;
    }
    std::mt19937 rng(1215);
    int compiled = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::vector<uint8_t> bytes = DamageBytes(Bytes(seeds[size_t(round) % seeds.size()]), rng);
        const ScriptTextFuzzOutcome outcome = RunScriptTextOnBytes(bytes.data(), bytes.size());
        if (outcome.compiled) {
            ++compiled;
        } else {
            ++refused;
            ASSERT_EQ(outcome.error.rfind("line ", 0), 0u) << outcome.error;
        }
    }
    EXPECT_GT(compiled, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
