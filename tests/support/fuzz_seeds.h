// The committed seed files of a libFuzzer target (fuzz/seeds/<target>/), which
// the fuzz test drivers also start from, so a seed that stops being what its
// loader reads fails a test.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

// The seeds by file name, in the order of their names.
inline std::vector<std::pair<std::string, std::vector<uint8_t>>> ReadFuzzSeeds(const std::string& target) {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / "fuzz" / "seeds" / target, error))
        if (entry.is_regular_file()) seeds.emplace_back(entry.path().filename().string(), ReadBytes(entry.path()));
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}
