// Runs the configuration readers' fuzz functions over good files and thousands
// of damaged variants: every one must end as values read or a numbered error.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/byte_damage.h"
#include "tests/support/test_paths.h"
#include "tools/lib/compiled_files.h"
#include "tools/lib/config_files_fuzz.h"

namespace {

// An 800 by 600 configuration with a title, built into file bytes. It must read cleanly before it
// is damaged.
std::vector<uint8_t> GoodConfig() {
    ConfigFileFields fields;
    fields.width = 800;
    fields.height = 600;
    fields.title = "Title";
    return BuildConfigFile(fields);
}

TEST(ConfigFilesFuzz, CompiledConfigurationEndsAsValuesOrAnError) {
    const std::vector<uint8_t> good = GoodConfig();
    ASSERT_EQ(RunConfigFileOnBytes(good.data(), good.size()), 0);
    // A fixed seed makes the same 3000 damaged variants on every run, so a failing round can be
    // replayed.
    std::mt19937 rng(20261215);
    int read = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::vector<uint8_t> bytes = DamageBytes(good, rng);
        const int result = RunConfigFileOnBytes(bytes.data(), bytes.size());
        // 0 means the values were read and 1 means a numbered error. Any other result stops the
        // test at the first round that gives it.
        ASSERT_TRUE(result == 0 || result == 1) << "round " << round << " gave " << result;
        (result == 0 ? read : refused)++;
    }
    // Both outcomes must occur, so the damage reaches both the reading path and the refusal path.
    EXPECT_GT(read, 0);
    EXPECT_GT(refused, 0);
}

TEST(ConfigFilesFuzz, SettingsFilesOfAnyBytesGiveAKnownSaveLocation) {
    const std::filesystem::path dir = MakeTempDir("settings-fuzz");
    std::vector<uint8_t> good(128, 0);
    // Offset 84 is the start of the 4-byte field with index 21. Setting it to 2 makes the
    // undamaged file give save location 2.
    good[4 * 21] = 2;  // documents
    EXPECT_EQ(RunSettingsFilesOnBytes(good.data(), good.size(), dir.string()), 2u);
    std::mt19937 rng(1215);
    for (int round = 0; round < 1000; ++round) {
        const std::vector<uint8_t> bytes = DamageBytes(good, rng);
        // Whatever the bytes, the location reported must stay within 0 to 3.
        EXPECT_LE(RunSettingsFilesOnBytes(bytes.data(), bytes.size(), dir.string()), 3u) << "round " << round;
    }
}

}  // namespace
