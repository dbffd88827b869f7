// Sounds made by the tests: Ogg Vorbis encodes, their reference decodes, RIFF
// images (the writers of tools/lib/wave_images.h), and a harness that plays a
// SoundSource on a null audio device the way the sound thread does (render,
// then the position and refill steps).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/named_trees.h"
#include "media/sound_source.h"
#include "tools/lib/wave_images.h"

// The sample rate of the test sounds and of the devices that play them.
inline constexpr uint32_t kSoundRate = 44100;

// Deterministic noise-like signal in -amplitude..amplitude, interleaved.
std::vector<float> MakeSignal(int channels, long frames, float amplitude, uint32_t seed = 1);
// Encodes interleaved float samples as one Ogg Vorbis stream.
std::vector<uint8_t> EncodeOgg(int channels, long rate, const std::vector<float>& samples, int serial = 1);
// The whole stream decoded straight through as 16-bit interleaved samples.
std::vector<int16_t> DecodeOggStraight(const std::vector<uint8_t>& image);

// Distinct 16-bit samples (no two neighbours alike, no short period).
std::vector<int16_t> Ramp16(size_t count);

class SoundHarness {
public:
    explicit SoundHarness(uint32_t deviceRate = 44100);
    ~SoundHarness();
    AudioDevice* device() const { return device_; }

    // Gives the sound its image and opens the stream as a load does.
    int Open(SoundSource& source, SoundKind kind, std::vector<uint8_t> image);
    // Starts a loaded sound the way a play does: seek to the start position,
    // fill the first half, play looping, then one cycle of the walks.
    int Start(SoundSource& source);
    // Renders in 20 ms steps, each followed by the position and refill steps.
    // Returns the stereo output; stops early on a negative step result, stored in lastError.
    std::vector<int16_t> PlayFor(SoundSource& source, uint32_t frames);
    int lastError = 0;

private:
    AudioDevice* device_;
};

// A sound tree of its own (as gSoundTreeRoot) on a null device, with the real
// command handlers and a fake clock that each cycle moves on.
class SoundTreeTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A node for a resolved path below the root, with its SoundSource.
    TreeNode* Make(const char* path, uint8_t kind, int64_t orderKey = 1);
    // A sound "clip" that loads the built-in silent clip (chosen by its order
    // key), so a load and a play need no file; commands see a 10 ms sound.
    TreeNode* MakeClipSound();
    // Opens a looping stereo WAV of constant samples on the node's sound and starts it.
    SoundSource* Play(TreeNode* node, int16_t level = 16000, double seconds = 2.0);
    // `frames` of output, the clock moved on by as much, then one cycle of the
    // sound thread's work (pause rules, commands, walks), expected to succeed.
    std::vector<int16_t> Cycle(uint32_t frames = 882);
    // The same, with the output appended to `out` and the cycle's result given
    // back instead of expected to be 0.
    int TryCycle(std::vector<int16_t>* out, uint32_t frames = 882);
    // Posts a command and runs cycles until it is handled (at most `cycles`).
    bool Run(TreeNode* node, uint8_t code, int32_t parameter = 0, const char* name = nullptr, int cycles = 5);

    SoundHarness harness_;
    TreeNode root_{};
    // The engine's own tree (an earlier session's), put back after the test.
    TreeNode* engineRoot_ = nullptr;
};
