// Runs the reader of the block appended to the executable over executables made
// as qv-pack append makes them and thousands of damaged variants: every one
// ends with a block read, pack entries read or refused, or no block at all.
#include <gtest/gtest.h>

#include <random>

#include "tests/support/byte_damage.h"
#include "tests/support/fuzz_seeds.h"
#include "tests/support/game_folder.h"
#include "tools/lib/exe_appendix_fuzz.h"
#include "tools/lib/pack_writer.h"

namespace {

// One executable and the outcome expected from reading it whole; previewSize bounds the damage
// region that follows the block's header.
struct ExecutableSeed {
    std::vector<uint8_t> bytes;
    size_t blockStart;  // R: where the appended block starts (the executable's own length)
    size_t previewSize;
    ExeAppendixFuzzOutcome expected;
};

std::vector<ExecutableSeed> ExecutableSeeds() {
    // An 8-byte ELF-style header and 56 filler bytes make a 64-byte executable, so every seed's
    // block starts at 64.
    std::vector<uint8_t> executable = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0};
    for (int i = 0; i < 56; ++i) executable.push_back(uint8_t(i * 7));
    auto file = [](const std::string& name, size_t size, bool compress, bool recovery) {
        PackSourceFile f;
        f.name = name;
        for (size_t i = 0; i < size; ++i) f.data.push_back(uint8_t(i * 13 + (i >> 3)));
        f.compress = compress;
        f.recovery = recovery;
        return f;
    };
    std::vector<uint8_t> pack, emptyPack;
    std::string error;
    EXPECT_TRUE(WritePackImage({file("qvbin\\qvcfg.qbn", 80, false, true), file("bg\\sky.png", 1500, true, false),
                                file("se.wav", 1100, false, true)},
                               kPackWriterVersion, &pack, &error))
        << error;
    EXPECT_TRUE(WritePackImage({}, kPackWriterVersion, &emptyPack, &error)) << error;
    const auto previews = ReadFuzzSeeds("preview_bitmap");
    const std::vector<uint8_t> preview = previews.empty() ? std::vector<uint8_t>{} : previews[0].second;
    const size_t r = executable.size();
    // Four seeds: the bare executable has no block; the pack without a preview, the pack with one,
    // and the empty pack with a preview yield 3, 3 and 0 entries.
    return {
        {executable, r, 0, {false, false, false, 0}},
        {AppendPackToExecutable(executable, pack, {}), r, 0, {true, true, false, 3}},
        {AppendPackToExecutable(executable, pack, preview), r, preview.size(), {true, true, true, 3}},
        {AppendPackToExecutable(executable, emptyPack, preview), r, preview.size(), {true, true, true, 0}},
    };
}

// Damage in one part of the file: anywhere, the locator trailer at the end,
// the block's 16-byte header, or the preview.
std::vector<uint8_t> DamageExecutable(const ExecutableSeed& seed, std::mt19937& rng) {
    const std::vector<uint8_t>& bytes = seed.bytes;
    size_t from = 0, to = bytes.size();
    // rng() % 4 picks the region to damage. The std::min clamps keep each range inside the file;
    // for the bare executable, blockStart equals the size, so regions 2 and 3 are empty.
    switch (rng() % 4) {
        case 0:
            break;
        case 1:
            from = bytes.size() - std::min<size_t>(bytes.size(), 16);
            break;
        case 2:
            from = std::min(seed.blockStart, bytes.size());
            to = std::min(from + 16, bytes.size());
            break;
        default:
            from = std::min(seed.blockStart + 16, bytes.size());
            to = std::min(from + seed.previewSize, bytes.size());
            break;
    }
    // Only the chosen slice is damaged (its length may change), and the bytes before and after it
    // are spliced back around it.
    const std::vector<uint8_t> part = DamageBytes(std::vector<uint8_t>(bytes.begin() + long(from), bytes.begin() + long(to)), rng);
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + long(from));
    out.insert(out.end(), part.begin(), part.end());
    out.insert(out.end(), bytes.begin() + long(to), bytes.end());
    return out;
}

TEST(ExeAppendixFuzz, SeedsReadWhole) {
    GameFolder game("fuzz-exe");
    const std::string work = (game.dir / "game").string();
    for (const ExecutableSeed& seed : ExecutableSeeds()) {
        const ExeAppendixFuzzOutcome outcome = RunExeAppendixOnBytes(seed.bytes.data(), seed.bytes.size(), work);
        SCOPED_TRACE(seed.bytes.size());
        EXPECT_EQ(outcome.hasBlock, seed.expected.hasBlock);
        EXPECT_EQ(outcome.holdsPack, seed.expected.holdsPack);
        EXPECT_EQ(outcome.previewDecoded, seed.expected.previewDecoded);
        EXPECT_EQ(outcome.entriesRead, seed.expected.entriesRead);
    }
}

TEST(ExeAppendixFuzz, DamagedExecutablesNeverCrash) {
    GameFolder game("fuzz-exe");
    const std::string work = (game.dir / "game").string();
    const std::vector<ExecutableSeed> seeds = ExecutableSeeds();
    // A fixed seed makes every round's damage repeat from run to run.
    std::mt19937 rng(20261218);
    ReportCapture quiet;  // damaged packs are reported; the reports are not the point here
    int withPack = 0, withoutBlock = 0, entriesRead = 0;
    for (int round = 0; round < 2500; ++round) {
        const std::vector<uint8_t> bytes = DamageExecutable(seeds[size_t(round) % seeds.size()], rng);
        const ExeAppendixFuzzOutcome outcome = RunExeAppendixOnBytes(bytes.data(), bytes.size(), work);
        // Whatever the damage, a pack is never reported without a block around it.
        ASSERT_TRUE(outcome.hasBlock || !outcome.holdsPack) << "round " << round;
        withPack += outcome.holdsPack;
        withoutBlock += !outcome.hasBlock;
        entriesRead += outcome.entriesRead;
    }
    // The tallies show the damage mix still reaches pack reads, missing blocks and read entries.
    EXPECT_GT(withPack, 0);
    EXPECT_GT(withoutBlock, 0);
    EXPECT_GT(entriesRead, 0);
}

}  // namespace
