// Runs the fuzz functions of the CSV commands and of qv-qbc's text form over
// good files and thousands of damaged variants: every CSV file must end as
// fields read or a numbered error, every text compiled or refused with its line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "tests/support/byte_damage.h"
#include "tools/lib/csv_file_fuzz.h"
#include "tools/lib/script_text_fuzz.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(CsvFileFuzz, DamagedFilesEndAsFieldsOrAnError) {
    const std::vector<uint8_t> good = Bytes("a,b,\"c,d\"\r\n 1,'two\nlines',3\n\x82\xA0,,x\r\n");
    const CsvFuzzOutcome seed = RunCsvFileOnBytes(good.data(), good.size());
    ASSERT_TRUE(seed.ran);
    EXPECT_GT(seed.fieldCount, 0);
    EXPECT_GT(seed.textBytes, 0u);
    std::mt19937 rng(20261215);
    for (int round = 0; round < 400; ++round) {
        const std::vector<uint8_t> bytes = DamageBytes(good, rng);
        const CsvFuzzOutcome outcome = RunCsvFileOnBytes(bytes.data(), bytes.size());
        ASSERT_TRUE(outcome.ran) << "round " << round;
    }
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
