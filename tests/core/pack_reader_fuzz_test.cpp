// Runs the pack reader's fuzz function over packs made by our writer and over
// many damaged variants of them (under the sanitizers in the sanitizer build).
#include <gtest/gtest.h>

#include <random>

#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"
#include "tools/lib/pack_reader_fuzz.h"
#include "tools/lib/pack_writer.h"

namespace {

// Builds four valid pack images: an empty pack, one plain file, and two sets that mix compressed
// entries, recovery-flagged entries and a zero-byte file. SeedsReadWhole expects entry counts 0,
// 1, 2 and 3 by index, so the order of the sets matters.
std::vector<std::vector<uint8_t>> SeedPacks() {
    auto file = [](const std::string& name, size_t size, bool compress, bool recovery) {
        PackSourceFile f;
        f.name = name;
        // Each byte is i*31 + i/16, truncated to a byte. For example, i=17 gives 527+1=528, which
        // is stored as 16.
        for (size_t i = 0; i < size; ++i) f.data.push_back(uint8_t(i * 31 + (i >> 4)));
        f.compress = compress;
        f.recovery = recovery;
        return f;
    };
    std::vector<std::vector<PackSourceFile>> sets = {
        {},
        {file("a.txt", 10, false, false)},
        {file("qvbin\\qvcfg.qbn", 80, false, true), file("bg\\sky.png", 2100, true, false)},
        {file("s\\se.ogg", 3000, false, true), file("s\\se.wav", 1500, true, true), file("x", 0, false, true)},
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (auto& set : sets) {
        std::vector<uint8_t> pack;
        std::string error;
        // This is EXPECT rather than ASSERT, so a failed write still pushes its image and the seed
        // count stays four.
        EXPECT_TRUE(WritePackImage(set, kPackWriterVersion, &pack, &error)) << error;
        seeds.push_back(pack);
    }
    return seeds;
}

// Applies 1 to 4 random edits of five kinds to a copy of the bytes. Only rng is used, so a fixed
// seed reproduces the same sequence of damaged packs.
std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
    // Returns an index in [0, n), or 0 when n is 0, so an empty buffer never takes a modulo by
    // zero.
    auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    // Values at the edges of the signed and unsigned 32-bit ranges and around 1024.
    static constexpr uint32_t kValues[] = {0, 1, 2, 23, 233, 1023, 1024, 1025, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 5) {
            case 0:  // flip a byte
                if (!bytes.empty()) bytes[pick(bytes.size())] ^= uint8_t(1 + rng() % 255);
                break;
            case 1:  // an interesting 32-bit value at a field-like position
                if (bytes.size() >= 4) {
                    // The bound of size-3 keeps at+3 inside the buffer. For example, size 10 gives
                    // at in 0..6.
                    size_t at = pick(bytes.size() - 3);
                    uint32_t v = kValues[rng() % std::size(kValues)];
                    // Half the time the value instead lands within 32 of the buffer length, so a
                    // length or offset field points just inside or just past the end.
                    if (rng() % 2) v = uint32_t(bytes.size() + rng() % 64 - 32);
                    for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(v >> (8 * b));
                }
                break;
            case 2:  // cut the file
                // Any length from 0 to size can result, so a cut may empty the buffer or leave it
                // unchanged.
                bytes.resize(pick(bytes.size() + 1));
                break;
            case 3:  // insert or remove a run of bytes
                if (rng() % 2 && !bytes.empty()) {
                    size_t at = pick(bytes.size());
                    // std::min clamps the end of the 1-to-40-byte run, so a removal near the tail
                    // stops at end().
                    bytes.erase(bytes.begin() + at, bytes.begin() + std::min(bytes.size(), at + 1 + pick(40)));
                } else {
                    // The insert position may equal size, which appends. The run is filled with
                    // one repeated random byte.
                    bytes.insert(bytes.begin() + pick(bytes.size() + 1), 1 + pick(40), uint8_t(rng()));
                }
                break;
            default:  // a header field
                if (bytes.size() >= 16) {
                    // at is 4, 8 or 12, the three 32-bit words after the first four bytes. The
                    // 16-byte minimum keeps at+3 at or below 15.
                    size_t at = 4 * (1 + pick(3));
                    uint32_t v = kValues[rng() % std::size(kValues)];
                    for (int b = 0; b < 4; ++b) bytes[at + b] = uint8_t(v >> (8 * b));
                }
                break;
        }
    }
    return bytes;
}

}  // namespace

// Each undamaged seed must make RunPackReaderOnBytes return that seed's entry count.
TEST(PackReaderFuzz, SeedsReadWhole) {
    GameFolder game("fuzz");
    std::string work = (game.dir / "work.qpf").string();
    const size_t entries[] = {0, 1, 2, 3};
    auto seeds = SeedPacks();
    for (size_t i = 0; i < seeds.size(); ++i)
        EXPECT_EQ(RunPackReaderOnBytes(seeds[i].data(), seeds[i].size(), work), int(entries[i]));
}

TEST(PackReaderFuzz, MutatedPacksNeverCrash) {
    GameFolder game("fuzz");
    std::string work = (game.dir / "work.qpf").string();
    auto seeds = SeedPacks();
    // A fixed seed makes all 2500 mutations identical on every run, so a failing round can be
    // replayed.
    std::mt19937 rng(20261214);
    ReportCapture quiet;  // damaged packs are reported; the reports are not the point here
    int read = 0;
    for (int round = 0; round < 2500; ++round) {
        // Rounds cycle through the four seeds, 625 rounds each.
        const auto& seed = seeds[size_t(round) % seeds.size()];
        std::vector<uint8_t> bytes = Mutate(seed, rng);
        // A crash or sanitizer report is the failure signal here. The return values are only
        // summed.
        read += RunPackReaderOnBytes(bytes.data(), bytes.size(), work);
    }
    EXPECT_GT(read, 0);  // some variants stay readable (e.g. damage the recovery record repairs)
}
