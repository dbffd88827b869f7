// The committed seed files of a libFuzzer target (fuzz/seeds/<target>/), which
// the fuzz test drivers also start from, so a seed that stops being what its
// loader reads fails a test.
#pragma once
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/byte_damage.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

using FuzzSeeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The seeds by file name, in the order of their names.
inline FuzzSeeds ReadFuzzSeeds(const std::string& target) {
    FuzzSeeds seeds;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir() / "fuzz" / "seeds" / target, error))
        if (entry.is_regular_file()) seeds.emplace_back(entry.path().filename().string(), ReadBytes(entry.path()));
    std::sort(seeds.begin(), seeds.end());
    return seeds;
}

// Damage to one seed in one round (DamageBytes unless a test damages its own way).
using SeedDamage = std::function<std::vector<uint8_t>(std::vector<uint8_t> seed, int round, std::mt19937& rng)>;

// Hands `check(bytes, round)` `rounds` damaged variants of the seeds, taken in
// turn, from one fixed random seed (a failing round comes back the same), and
// stops at the first round whose check returns false.
template <class Check>
void CheckDamagedSeeds(const FuzzSeeds& seeds, uint32_t randomSeed, int rounds, Check check,
                       const SeedDamage& damage = {}) {
    if (seeds.empty()) return;
    std::mt19937 rng(randomSeed);
    for (int round = 0; round < rounds; ++round) {
        const std::vector<uint8_t>& seed = seeds[size_t(round) % seeds.size()].second;
        const std::vector<uint8_t> bytes = damage ? damage(seed, round, rng) : DamageBytes(seed, rng);
        if (!check(bytes, round)) return;
    }
}
