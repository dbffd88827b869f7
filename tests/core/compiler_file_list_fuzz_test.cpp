// Runs the compiler link's file list over the committed seed lists and
// thousands of damaged variants: every list is built with its files inside the
// handed-over block and loadable by name, or refused whole.
#include <gtest/gtest.h>

#include "tests/support/fuzz_seeds.h"
#include "tools/lib/compiler_file_list_fuzz.h"

namespace {

TEST(CompilerFileListFuzz, SeedsLoadEveryFile) {
    const auto seeds = ReadFuzzSeeds("compiler_file_list");
    const struct {
        const char* file;
        size_t files;
    } expected[] = {{"empty_file.bin", 1}, {"no_files.bin", 0}, {"shift_jis_name.bin", 2}, {"two_files.bin", 2}};
    ASSERT_EQ(seeds.size(), std::size(expected));
    for (size_t i = 0; i < seeds.size(); ++i) {
        EXPECT_EQ(seeds[i].first, expected[i].file);
        const CompilerFileListFuzzOutcome outcome =
            RunCompilerFileListOnBytes(seeds[i].second.data(), seeds[i].second.size());
        EXPECT_TRUE(outcome.built && outcome.consistent) << seeds[i].first;
        EXPECT_EQ(outcome.files, expected[i].files) << seeds[i].first;
        EXPECT_EQ(outcome.loaded, expected[i].files) << seeds[i].first;
    }
}

TEST(CompilerFileListFuzz, DamagedListsAreBuiltWholeOrRefused) {
    const FuzzSeeds seeds = ReadFuzzSeeds("compiler_file_list");
    ASSERT_FALSE(seeds.empty());
    int built = 0, refused = 0;
    CheckDamagedSeeds(seeds, 20261217, 3000, [&](const std::vector<uint8_t>& bytes, int round) {
        const CompilerFileListFuzzOutcome outcome = RunCompilerFileListOnBytes(bytes.data(), bytes.size());
        EXPECT_TRUE(outcome.consistent) << "round " << round;
        if (outcome.built && outcome.files > 0) ++built;
        if (!outcome.built) ++refused;
        return outcome.consistent;
    });
    EXPECT_GT(built, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
