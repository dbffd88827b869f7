// Runs the compiled-data fuzz function over a game made by the writer, over
// expression byte code made by the writer, and over many damaged variants of
// both (under the sanitizers in the sanitizer build): nothing may crash, read
// outside its buffer or hang.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "engine/command_handlers.h"
#include "script/expression_evaluator.h"
#include "script/script_loader.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tools/lib/compiled_files.h"
#include "tools/lib/script_data_fuzz.h"

namespace {

std::vector<uint8_t> OneFileInput(size_t which, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> input = {kFuzzOneFile, static_cast<uint8_t>(which)};
    input.insert(input.end(), content.begin(), content.end());
    return input;
}

std::vector<uint8_t> ByteCodeInput(const std::vector<uint8_t>& code) {
    std::vector<uint8_t> input = {kFuzzByteCode};
    input.insert(input.end(), code.begin(), code.end());
    return input;
}

// Expressions over the fuzz function's variables: 1000 int, 1001 int[3, 4],
// 1002 float[5], 1003 text, 1004 text[2, 2] ("12.5"), 1005 float[2, 3, 4],
// 1006 a text of 4095 bytes. The refused ones fail in every entry.
struct ExpressionSeed {
    const char* expression;
    bool refused;
};
const ExpressionSeed kExpressions[] = {
    {"1 + 2 * 3 - 4 / 2 % 3", false},
    {"$1001[2, 3] * $1000 - -7 ^ 0x7FFFFFFFFFFF & 12 | 3", false},
    {"$1002[4] / 0 + $1005[1, 2, 3] * 2.5", false},
    {"$1003 + \"de\\\\f\\n\" + str($1000) + str(1.5)", false},
    {"num($1004[1, 1]) + num(\"0x1F\") + num(\"-3\")", false},
    {"$1003 == \"abc\" && $1000 != 7 || $1000 >= 7 && $1000 <= 8 && 1 < 2 && 2 > 1", false},
    {"$1001[$1001[0, 0] + 1, 1 + 1]", false},
    {"whole($1001)", false},
    {"$1006 + $1006", true},  // longer than the text buffers
    {"$1001[3, 0]", true},    // outside the first dimension
    {"num(\"1e5\")", true},   // not a number the scripts can write
};

std::vector<std::vector<uint8_t>> ByteCodeSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    for (const ExpressionSeed& e : kExpressions) {
        std::vector<uint8_t> code = CompileFuzzExpression(e.expression);
        EXPECT_FALSE(code.empty()) << e.expression;
        seeds.push_back(code);
    }
    return seeds;
}

void PutU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(v >> (8 * b));
}

std::vector<uint8_t> MutateScriptData(std::vector<uint8_t> bytes, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    static constexpr uint32_t kValues[] = {0,    1,   2,    3,    7,         8,          9,         12,
                                           63,   64,  99,   100,  103,       104,        255,       256,
                                           473,  474, 999,  1000, 0xFFFF,    0x10000,    4000001,   0x10000000,
                                           0x7FFFFFFF, 0x80000000, 0xFFFFFFF0, 0xFFFFFFFF};
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
        case 0:  // flip a byte
            if (!bytes.empty()) bytes[pick(bytes.size())] ^= uint8_t(1 + rng() % 255);
            break;
        case 1:  // a field-like value anywhere
            if (bytes.size() >= 4) {
                uint32_t v = kValues[rng() % std::size(kValues)];
                if (rng() % 3 == 0) v = uint32_t(bytes.size() + rng() % 64 - 32);
                PutU32At(bytes, pick(bytes.size() - 3), v);
            }
            break;
        case 2:  // a header field of the compiled files (counts and sizes)
            if (bytes.size() >= 32) PutU32At(bytes, 4 * (1 + pick(7)), kValues[rng() % std::size(kValues)]);
            break;
        case 3:  // cut
            bytes.resize(pick(bytes.size() + 1));
            break;
        case 4:  // insert or remove a run
            if (rng() % 2 && !bytes.empty()) {
                const size_t at = pick(bytes.size());
                bytes.erase(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 1 + pick(24)));
            } else {
                bytes.insert(bytes.begin() + pick(bytes.size() + 1), 1 + pick(24), uint8_t(rng()));
            }
            break;
        default:  // a byte that means something to the evaluator
            if (!bytes.empty()) {
                static constexpr char kOps[] = "MHV)v,BWILFRsi+-*/%AO^&|=!><ZS";
                bytes[pick(bytes.size())] = uint8_t(kOps[rng() % (sizeof kOps - 1)]);
            }
            break;
        }
    }
    return bytes;
}

TEST(ScriptDataFuzz, WriterSeedsLoadAndRun) {
    ReportCapture capture;
    const auto& folder = FuzzSeedFolder();
    for (size_t k = 0; k < kFuzzFolderFileCount; ++k) ASSERT_FALSE(folder[k].empty()) << kFuzzFolderFiles[k];

    std::vector<uint8_t> whole = {kFuzzWholeFolder};
    const std::vector<uint8_t> joined = JoinFuzzFolder(folder);
    whole.insert(whole.end(), joined.begin(), joined.end());
    ScriptDataFuzzResult result = RunScriptDataOnBytes(whole.data(), whole.size());
    EXPECT_TRUE(result.started);
    EXPECT_EQ(result.scriptsLoaded, 3u);
    EXPECT_GT(result.argumentsRun, 20u);

    // Replacing a file by its own bytes changes nothing.
    const std::vector<uint8_t> same = OneFileInput(1, folder[1]);
    const ScriptDataFuzzResult again = RunScriptDataOnBytes(same.data(), same.size());
    EXPECT_TRUE(again.started);
    EXPECT_EQ(again.argumentsRun, result.argumentsRun);
    EXPECT_TRUE(capture.None()) << capture.Text();
    ClearRecordedDialogs();
}

TEST(ScriptDataFuzz, WriterByteCodeRunsInEveryEntry) {
    const auto seeds = ByteCodeSeeds();
    for (size_t i = 0; i < seeds.size(); ++i) {
        ReportCapture capture;
        const std::vector<uint8_t> input = ByteCodeInput(seeds[i]);
        const ScriptDataFuzzResult result = RunScriptDataOnBytes(input.data(), input.size());
        if (kExpressions[i].refused) {
            EXPECT_LE(result.expressionRuns, 1u) << kExpressions[i].expression;  // a declaration target may name it
            EXPECT_FALSE(capture.None()) << kExpressions[i].expression;
        } else {
            // Every normal-mode entry runs it; the constant mode refuses variables.
            EXPECT_GE(result.expressionRuns, 16u) << kExpressions[i].expression;
        }
    }
    ClearRecordedDialogs();
}

// A NUL byte inside a text literal ends the text: what follows it is neither
// joined nor compared.
TEST(ScriptDataFuzz, TextLiteralEndsAtItsFirstNul) {
    const std::vector<uint8_t> literal = {'M', 7, 0, '"', 'd', 'e', 0, 'x', 'y', '"'};
    std::vector<uint8_t> code = literal;
    const std::vector<uint8_t> plain = {'M', 4, 0, '"', 'd', 'e', '"'};
    code.insert(code.end(), plain.begin(), plain.end());
    code.insert(code.end(), {'=', 0, 0});
    CreateVariableTable(0);
    EXPECT_EQ(EvalExprInt(code.data(), uint32_t(code.size())), 1);
    char out[kScriptTextCapacity];
    std::vector<uint8_t> joined = literal;
    joined.insert(joined.end(), literal.begin(), literal.end());
    joined.insert(joined.end(), {'+', 0, 0});
    EXPECT_EQ(EvalExprString(out, joined.data(), uint32_t(joined.size())), 4u);
    EXPECT_STREQ(out, "dede");
}

TEST(ScriptDataFuzz, DamagedFilesNeverCrash) {
    const auto& folder = FuzzSeedFolder();
    std::mt19937 rng(20261214);
    ReportCapture quiet;
    for (int round = 0; round < 3000; ++round) {
        const size_t which = size_t(rng()) % kFuzzFolderFileCount;
        std::vector<uint8_t> input;
        if (round % 10 == 9) {
            // A whole folder with a damaged file and perhaps one missing.
            std::vector<std::vector<uint8_t>> files = folder;
            files[which] = MutateScriptData(files[which], rng);
            if (rng() % 2) files[size_t(rng()) % kFuzzFolderFileCount].clear();
            input = {kFuzzWholeFolder};
            const std::vector<uint8_t> joined = JoinFuzzFolder(files);
            input.insert(input.end(), joined.begin(), joined.end());
        } else {
            input = OneFileInput(which, MutateScriptData(folder[which], rng));
        }
        RunScriptDataOnBytes(input.data(), input.size());
        if (round % 100 == 0) ClearRecordedDialogs();
    }
    ClearRecordedDialogs();
}

TEST(ScriptDataFuzz, DamagedByteCodeNeverCrashes) {
    ReportCapture quiet;
    const auto seeds = ByteCodeSeeds();
    std::mt19937 rng(474);
    for (int round = 0; round < 3000; ++round) {
        const std::vector<uint8_t> input = ByteCodeInput(MutateScriptData(seeds[size_t(round) % seeds.size()], rng));
        RunScriptDataOnBytes(input.data(), input.size());
        if (round % 100 == 0) ClearRecordedDialogs();
    }
    ClearRecordedDialogs();
    ResetScriptData();
    InstallCommandHandlers();
    CreateVariableTable(0);
}

}  // namespace
