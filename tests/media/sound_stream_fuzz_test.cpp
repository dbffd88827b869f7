// Runs the sound loaders' fuzz function over small Ogg Vorbis and WAV sounds and
// thousands of damaged variants of them (under the sanitizers in the sanitizer
// build): every one must end as a played sound or a numbered error.
#include <gtest/gtest.h>

#include <random>

#include "media/sound_source.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/byte_damage.h"
#include "tools/lib/sound_stream_fuzz.h"

namespace {

struct SoundSeed {
    const char* what;
    SoundKind kind;
    std::vector<uint8_t> file;
};

std::vector<SoundSeed> Seeds() {
    return {
        {"ogg stereo", kSoundKindOgg, EncodeOgg(2, kSoundRate, MakeSignal(2, 22050, 0.4f))},
        {"ogg mono short", kSoundKindOgg, EncodeOgg(1, 22050, MakeSignal(1, 3000, 0.3f, 5))},
        {"wav 16 bits", kSoundKindWave, MakeWav(2, 16, kSoundRate, Pcm16(Ramp16(2 * 4410)))},
        {"wav 8 bits mono", kSoundKindWave, MakeWav(1, 8, 22050, std::vector<uint8_t>(3000, 77))},
    };
}

std::vector<uint8_t> Input(uint8_t options, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> input{options};
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

TEST(SoundStreamFuzz, SeedsPlay) {
    for (const SoundSeed& seed : Seeds()) {
        SCOPED_TRACE(seed.what);
        const std::vector<uint8_t> input = Input(2 /* from 0.1 s */, seed.file);
        const SoundFuzzOutcome outcome = RunSoundStreamOnBytes(seed.kind, input.data(), input.size());
        EXPECT_EQ(outcome.openResult, 0);
        EXPECT_EQ(outcome.fillResult, 0);
        EXPECT_EQ(outcome.halvesFilled, 4);
        EXPECT_GT(outcome.sampleSum, 0u);
    }
}

TEST(SoundStreamFuzz, DamagedSoundsEndAsASoundOrAnError) {
    const std::vector<SoundSeed> seeds = Seeds();
    std::mt19937 rng(20261215);
    int opened = 0, refused = 0;
    for (int round = 0; round < 800; ++round) {
        const SoundSeed& seed = seeds[size_t(round) % seeds.size()];
        // Half the Ogg variants get their page checksums back, so the damage
        // inside a page reaches the page and header checks.
        const uint8_t options = uint8_t((rng() % 8) << 1 | (round / 4) % 2);
        const std::vector<uint8_t> input = Input(options, DamageBytes(seed.file, rng));
        const SoundFuzzOutcome outcome = RunSoundStreamOnBytes(seed.kind, input.data(), input.size());
        if (outcome.openResult == 0) ++opened;
        else ++refused;
    }
    std::printf("opened %d, refused %d\n", opened, refused);
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

}  // namespace
