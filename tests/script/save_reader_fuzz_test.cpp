// Runs the save reader's fuzz function over save files made by the writer and
// over many damaged variants of them (under the sanitizers in the sanitizer
// build): nothing may crash, and a file the reader refuses changes nothing.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/dialogs.h"
#include "engine/save_data.h"
#include "script/variables.h"
#include "tests/support/game_folder.h"
#include "tools/lib/save_reader_fuzz.h"

namespace {

// Save files holding items the reader's variables accept, made by the engine's
// own serialiser.
std::vector<std::vector<uint8_t>> SeedFiles() {
    PrepareSaveReaderVariables();
    SetElementInt(1001, 5, 65);
    SetElementString(1004, 2, "two");
    struct Item {
        uint32_t item, variable;
        int64_t element;
        uint8_t whole;
    };
    const std::vector<std::vector<Item>> sets = {
        {},
        {{1, 1000, 0, 0}},
        {{1, 1001, 0, 1}, {2, 1002, 0, 1}, {3, 1004, 0, 1}},
        {{5, 1003, 0, 0}, {7, 1004, 2, 0}, {1024, 1001, 4, 0}},
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& set : sets) {
        FreeSaveItems(-1);
        for (const Item& i : set) EXPECT_EQ(SerializeSaveItem(int(i.item - 1), i.variable, i.element, i.whole), 0);
        std::vector<uint8_t> file;
        EXPECT_EQ(BuildSaveFileImage(nullptr, &file), 0);
        seeds.push_back(file);
    }
    FreeSaveItems(-1);
    return seeds;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    static constexpr uint32_t kValues[] = {0, 1, 2, 3, 8, 9, 312, 1023, 1024, 1025, 4112, 40000001,
                                           0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    const int edits = 1 + int(rng() % 3);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 5) {
            case 0:  // flip a byte
                if (!bytes.empty()) bytes[pick(bytes.size())] ^= uint8_t(1 + rng() % 255);
                break;
            case 1:  // a field-like value somewhere behind the table
                if (bytes.size() > 4116) {
                    size_t at = 4112 + pick(bytes.size() - 4115);
                    uint32_t v = kValues[rng() % std::size(kValues)];
                    for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(v >> (8 * b));
                }
                break;
            case 2:  // cut the file
                bytes.resize(pick(bytes.size() + 1));
                break;
            case 3:  // a table entry
                if (bytes.size() >= 4112) {
                    size_t at = 16 + 4 * pick(1024);
                    uint32_t v = rng() % 2 ? kValues[rng() % std::size(kValues)] : uint32_t(4112 + pick(bytes.size()));
                    for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(v >> (8 * b));
                }
                break;
            default:  // a header field
                if (bytes.size() >= 16) {
                    size_t at = 4 * pick(4);
                    uint32_t v = kValues[rng() % std::size(kValues)];
                    for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(v >> (8 * b));
                }
                break;
        }
    }
    return bytes;
}

}  // namespace

TEST(SaveReaderFuzz, SeedsReadBack) {
    ReportCapture quiet;  // an item read into a variable of another shape is refused and reported
    auto seeds = SeedFiles();
    // Each item fits some of the five variables in some form.
    const int minimum[] = {0, 1, 3, 3};
    for (size_t i = 0; i < seeds.size(); ++i) {
        PrepareSaveReaderVariables();
        EXPECT_GE(RunSaveReaderOnBytes(seeds[i].data(), seeds[i].size()), minimum[i]) << "seed " << i;
    }
    PrepareSaveReaderVariables();
    RunSaveReaderOnBytes(seeds[2].data(), seeds[2].size());
    EXPECT_EQ(GetElementInt(1001, 5), 65);
    EXPECT_STREQ(GetElementString(1004, 2), "two");
    ClearRecordedDialogs();
}

TEST(SaveReaderFuzz, DamagedFilesNeverCrash) {
    auto seeds = SeedFiles();
    std::mt19937 rng(20261214);
    ReportCapture quiet;
    for (int round = 0; round < 3000; ++round) {
        const auto& seed = seeds[1 + size_t(round) % (seeds.size() - 1)];
        std::vector<uint8_t> bytes = Mutate(seed, rng);
        PrepareSaveReaderVariables();
        RunSaveReaderOnBytes(bytes.data(), bytes.size());
        if (round % 100 == 0) ClearRecordedDialogs();
    }
    ClearRecordedDialogs();
    CreateVariableTable(0);
}
