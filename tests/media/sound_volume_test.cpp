// A volume, pan or frequency set on a playing sound is what the mix gives
// from then on: through the stream's refills, its loops, a fade that runs or
// ends, and a sound started again under the same name.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/movie_decoder.h"
#include "media/ogg_pcm_cache.h"
#include "media/sound_queue_handlers.h"
#include "media/sound_engine.h"
#include "media/sound_queue.h"
#include "media/sound_stream.h"
#include "platform/clock.h"
#include "platform/audio_device_internal.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/test_paths.h"
#include "tools/lib/movie_writer.h"

namespace {

double Rms(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (const int16_t s : samples) sum += static_cast<double>(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

class SoundVolume : public SoundTreeTest {
protected:
    // Stops the sound and takes its node out, so the next case can use the name.
    void Remove(TreeNode* node) {
        ASSERT_TRUE(Run(node, kSoundCmdStopAndRelease));
        delete SoundSourceOf(node);
        UnlinkTreeNode(node);
        FreeTreeNode(node);
    }
    // Output of `cycles` sound-thread cycles of 20 ms, one after the other.
    std::vector<int16_t> Listen(int cycles) {
        std::vector<int16_t> out;
        for (int i = 0; i < cycles; ++i) {
            const std::vector<int16_t> part = Cycle();
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }
    // A looping sound of `seconds` of noise, loaded as the load command leaves
    // it (state 1), then started by the play command with a fade-in.
    SoundSource* Start(TreeNode* node, SoundKind kind, double seconds, int32_t fadeMs, bool keepDecodes = true) {
        SoundSource* s = SoundSourceOf(node);
        const std::vector<float> signal = MakeSignal(2, static_cast<long>(kSoundRate * seconds), 0.5f);
        std::vector<uint8_t> image;
        if (kind == kSoundKindOgg) {
            image = EncodeOgg(2, kSoundRate, signal);
        } else {
            std::vector<int16_t> pcm(signal.size());
            for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(signal[i] * 32767);
            image = MakeWav(2, 16, kSoundRate, Pcm16(pcm));
        }
        EXPECT_EQ(harness_.Open(*s, kind, image), 0);
        if (!keepDecodes) DisableOggPcmCache(s);
        s->state = kSoundLoaded;
        EXPECT_TRUE(Run(node, kSoundCmdPlay, fadeMs));
        return s;
    }
};

// The music of a game: faded in, playing on, then lowered to 64 (1/16 of the
// amplitude) while it streams; the level must stay down across refills and
// loops, whether the stream is decoded, played from kept decodes, or a WAV.
TEST_F(SoundVolume, VolumeNowOnAPlayingStreamHoldsAcrossRefillsAndLoops) {
    struct Case {
        const char* what;
        SoundKind kind;
        double seconds;
        bool keepDecodes;
    };
    for (const Case& c : {Case{"ogg, decodes kept", kSoundKindOgg, 1.5, true},
                          Case{"ogg, decoded every time", kSoundKindOgg, 1.5, false},
                          Case{"wav", kSoundKindWave, 1.5, true}}) {
        SCOPED_TRACE(c.what);
        TreeNode* node = Make("bgm", kNodeLeaf);
        SoundSource* s = Start(node, c.kind, c.seconds, 500, c.keepDecodes);
        Listen(30);  // the fade-in ends after 500 ms
        ASSERT_EQ(s->state, kSoundPlaying);
        const double full = Rms(Listen(50));
        ASSERT_GT(full, 1000);

        ASSERT_TRUE(Run(node, kSoundCmdSetVolume, 64));
        EXPECT_EQ(s->volume, 64);
        // Five seconds: several refills and three loops of the sound.
        for (int second = 0; second < 5; ++second) {
            SCOPED_TRACE(second);
            EXPECT_NEAR(Rms(Listen(50)) / full, 0.0625, 0.015);
        }
        Remove(node);
    }
}

// The settings of a playing sound stay on its buffer through refills and
// loops: a short sound that loops within one buffer half and a long stream.
TEST_F(SoundVolume, PanAndFrequencyHoldAcrossRefillsAndLoops) {
    for (const double seconds : {0.3, 2.5}) {
        SCOPED_TRACE(seconds);
        TreeNode* node = Make("se", kNodeLeaf);
        SoundSource* s = Start(node, kSoundKindOgg, seconds, 0);
        Listen(5);
        ASSERT_TRUE(Run(node, kSoundCmdSetVolume, 128));
        ASSERT_TRUE(Run(node, kSoundCmdSetPan, 128));
        ASSERT_TRUE(Run(node, kSoundCmdSetFrequency, 384));
        for (int second = 0; second < 4; ++second) {
            Listen(50);
            ASSERT_TRUE(s->buffer);
            EXPECT_EQ(s->buffer->volume, -1204);
            EXPECT_EQ(s->buffer->pan, -1204);
            EXPECT_EQ(s->buffer->frequency, 55125u);  // 1.25 x 44100
        }
        Remove(node);
    }
}

// A sound stopped or replaced while it fades out leaves full volumes behind,
// as a fade-out that ran to its end does: the next sound started under that
// name without a volume of its own is heard.
TEST_F(SoundVolume, SoundStartedWhereOneWasFadingOutIsHeard) {
    struct Case {
        const char* what;
        uint8_t code;  // what ends the fading sound: a stop, or a load of the next file
    };
    for (const Case& c : {Case{"stopped, then loaded", kSoundCmdStopAndRelease},
                          Case{"loaded over it", kSoundCmdLoad}}) {
        SCOPED_TRACE(c.what);
        TreeNode* node = MakeClipSound();
        SoundSource* s = SoundSourceOf(node);
        ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
        ASSERT_TRUE(Run(node, kSoundCmdPlay, 0));
        Cycle();
        ASSERT_TRUE(Run(node, kSoundCmdFadeOut, 2000));
        Listen(10);
        ASSERT_EQ(s->state, kSoundFadingOut);
        if (c.code == kSoundCmdStopAndRelease) {
            ASSERT_TRUE(Run(node, kSoundCmdStopAndRelease));
            std::strcpy(s->fileName, " ");
        }
        ASSERT_TRUE(Run(node, kSoundCmdLoad, 0, " "));
        ASSERT_TRUE(Run(node, kSoundCmdPlay, 0));
        Cycle();
        EXPECT_EQ(s->state, kSoundPlaying);
        EXPECT_EQ(s->volume, 256);
        ASSERT_TRUE(s->buffer);
        EXPECT_EQ(s->buffer->volume, 0);
        Remove(node);
    }
}

// A movie's sound is one more buffer of the same device: its start, its volume,
// its stop and its close leave the gains of the sounds playing beside it alone.
TEST_F(SoundVolume, MusicKeepsItsVolumeWhileAMoviePlays) {
    TreeNode* node = Make("bgm", kNodeLeaf);
    SoundSource* s = Start(node, kSoundKindOgg, 2.5, 0);
    Listen(2);
    const double full = Rms(Listen(25));
    ASSERT_TRUE(Run(node, kSoundCmdSetVolume, 64));

    MovieWriterOptions options;
    options.frameCount = 20;
    const std::string file = (MakeTempDir("music-under-movie") / "bars.avi").string();
    std::string error;
    ASSERT_TRUE(WriteMovieFile(file, options, &error)) << error;
    MovieDecoder* movie = nullptr;
    ASSERT_EQ(OpenMovieDecoder(file, &movie), kMovieOpened);
    MovieOutput output;
    output.audio = harness_.device();
    ASSERT_TRUE(StartMovieDecoder(movie, output));
    auto musicGain = [&] { return s->buffer ? s->buffer->volume : 1; };
    for (int i = 0; i < 50; ++i) {
        Cycle();
        ASSERT_EQ(musicGain(), -2408) << "cycle " << i;
        if (i == 20) SetMovieDecoderVolume(movie, -1204);
        if (i == 40) StopMovieDecoder(movie);
    }
    CloseMovieDecoder(movie);
    EXPECT_EQ(musicGain(), -2408);
    EXPECT_NEAR(Rms(Listen(50)) / full, 0.0625, 0.015);
}

}  // namespace
