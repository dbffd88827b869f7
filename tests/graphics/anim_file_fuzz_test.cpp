// Runs the animation reader's fuzz function over files made by the writer and
// over thousands of damaged variants of them (under the sanitizers in the
// sanitizer build): every one must end as decoded frames or a numbered error.
#include <gtest/gtest.h>

#include <random>

#include "harness/image_files.h"
#include "tests/support/game_folder.h"
#include "tools/lib/anim_file_fuzz.h"
#include "tools/lib/anim_writer.h"

namespace {

std::vector<ByteVec> SeedFiles() {
    std::vector<ByteVec> seeds;
    for (int32_t alpha : {0, 1, 2}) {
        std::vector<AnimFrameImage> frames;
        for (int f = 0; f < 3; ++f) {
            AnimFrameImage frame{5 + f, 3 + 2 * f, {}};
            for (int i = 0; i < frame.width * frame.height; ++i)
                frame.bgra.insert(frame.bgra.end(), {uint8_t(i * 9), uint8_t(f * 70), uint8_t(255 - i), uint8_t(i * 13)});
            frames.push_back(frame);
        }
        AnimWriterOptions options;
        options.alphaFlag = alpha;
        ByteVec file;
        std::string error;
        EXPECT_TRUE(BuildAnimFile(frames, options, &file, &error)) << error;
        seeds.push_back(file);
    }
    return seeds;
}

TEST(AnimFileFuzz, SeedsDecodeWhole) {
    for (const ByteVec& seed : SeedFiles()) {
        const AnimFuzzOutcome outcome = RunAnimReaderOnBytes(seed.data(), seed.size());
        EXPECT_EQ(outcome.loadResult, 0);
        EXPECT_EQ(outcome.frames, 3);
        EXPECT_EQ(outcome.width, 7);  // the last decode is one past the end: the last frame
        EXPECT_EQ(outcome.height, 7);
    }
}

TEST(AnimFileFuzz, DamagedFilesEndAsFramesOrAnError) {
    const std::vector<ByteVec> seeds = SeedFiles();
    std::mt19937 rng(20260314);
    ReportCapture quiet;
    static constexpr uint32_t kValues[] = {0, 1, 3, 31, 32, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x40000000};
    int loaded = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        ByteVec file = seeds[size_t(round) % seeds.size()];
        for (int e = 1 + int(rng() % 3); e > 0; --e) {
            switch (rng() % 4) {
            case 0:  // a header or table value
                SetLe(file, 8 + 4 * (rng() % 14), kValues[rng() % std::size(kValues)], 4);
                break;
            case 1:
                file[rng() % file.size()] ^= uint8_t(1 + rng() % 255);
                break;
            case 2:
                file.resize(rng() % (file.size() + 1));
                if (file.size() < 64) file.resize(64, 0);
                break;
            default:
                for (int k = 0; k < 16; ++k) file[rng() % file.size()] = uint8_t(rng());
                break;
            }
        }
        const AnimFuzzOutcome outcome = RunAnimReaderOnBytes(file.data(), file.size());
        (outcome.loadResult == 0 ? loaded : refused)++;
    }
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
