// The audio device's mixer, pulled directly on a null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio_device.h"
#include "tests/media/audio_device_ptr.h"
#include "tests/support/test_paths.h"

namespace {

struct BufferReleaser {
    void operator()(AudioBuffer* b) const { ReleaseAudioBuffer(b); }
};
using BufferPtr = std::unique_ptr<AudioBuffer, BufferReleaser>;

PcmWaveFormat Format(uint16_t channels, uint16_t bits, uint32_t rate) {
    PcmWaveFormat f;
    f.formatTag = 1;
    f.channels = channels;
    f.bitsPerSample = bits;
    f.samplesPerSecond = rate;
    f.blockAlign = static_cast<uint16_t>(channels * bits / 8);
    f.avgBytesPerSecond = f.blockAlign * rate;
    return f;
}

DevicePtr NullDevice(uint32_t rate = 44100) { return DevicePtr(OpenAudioDevice(kAudioDeviceNull, rate)); }

// Writes bytes into a buffer through Lock and Unlock, wrapping as the ring does.
void Write(AudioBuffer* b, uint32_t offset, const void* data, uint32_t bytes) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(LockAudioBuffer(b, offset, bytes, &p1, &n1, &p2, &n2));
    std::memcpy(p1, data, n1);
    if (n2) std::memcpy(p2, static_cast<const uint8_t*>(data) + n1, n2);
    ASSERT_TRUE(UnlockAudioBuffer(b, p1, n1, p2, n2));
}

void Write16(AudioBuffer* b, const std::vector<int16_t>& samples) {
    Write(b, 0, samples.data(), static_cast<uint32_t>(samples.size() * 2));
}

std::vector<int16_t> Render(AudioDevice* d, uint32_t frames) {
    std::vector<int16_t> out(2 * frames);
    RenderAudioDevice(d, out.data(), frames);
    return out;
}

uint32_t PlayCursor(AudioBuffer* b) {
    uint32_t play = 0, write = 0;
    EXPECT_TRUE(GetAudioBufferPosition(b, &play, &write));
    EXPECT_EQ(play, write);
    return play;
}

TEST(AudioMixer, CursorsAdvanceAtTheBufferFrequencyAndWrap) {
    struct Case {
        uint32_t deviceRate, bufferRate, bufferFrames, frequency, renderFrames, expectedFrame;
    };
    const Case cases[] = {
        {44100, 44100, 88200, 44100, 4410, 4410},   // native rate
        {44100, 44100, 88200, 22050, 4410, 2205},   // half speed
        {44100, 44100, 88200, 66150, 4410, 6615},   // one and a half
        {48000, 22050, 44100, 22050, 48000, 22050}, // one second at another device rate
        {44100, 44100, 1000, 44100, 2500, 500},     // wraps twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bufferRate << " Hz at " << c.frequency << " on " << c.deviceRate);
        DevicePtr d = NullDevice(c.deviceRate);
        BufferPtr b(CreateAudioBuffer(d.get(), c.bufferFrames * 4, Format(2, 16, c.bufferRate)));
        ASSERT_TRUE(b);
        ASSERT_TRUE(SetAudioBufferFrequency(b.get(), c.frequency));
        ASSERT_TRUE(PlayAudioBuffer(b.get()));
        Render(d.get(), c.renderFrames);
        EXPECT_EQ(PlayCursor(b.get()), c.expectedFrame * 4);
    }
}

TEST(AudioMixer, StoppedBufferKeepsItsPositionAndPlaysOnFromIt) {
    DevicePtr d = NullDevice();
    BufferPtr b(CreateAudioBuffer(d.get(), 400, Format(1, 16, 44100)));
    std::vector<int16_t> ramp(200);
    for (int i = 0; i < 200; ++i) ramp[i] = static_cast<int16_t>(i * 10);
    Write16(b.get(), ramp);

    Render(d.get(), 50);  // not playing yet
    EXPECT_EQ(PlayCursor(b.get()), 0u);
    PlayAudioBuffer(b.get());
    Render(d.get(), 30);
    StopAudioBuffer(b.get());
    std::vector<int16_t> quiet = Render(d.get(), 20);
    EXPECT_EQ(PlayCursor(b.get()), 60u);
    for (int16_t s : quiet) EXPECT_EQ(s, 0);
    PlayAudioBuffer(b.get());
    std::vector<int16_t> out = Render(d.get(), 2);
    EXPECT_EQ(out[0], 300);  // frame 30 on both channels
    EXPECT_EQ(out[1], 300);
    EXPECT_EQ(out[2], 310);
}

void CountCall(void* context) { ++*static_cast<int*>(context); }

uint64_t Played(AudioBuffer* b) {
    uint64_t frames = 0;
    EXPECT_TRUE(GetAudioBufferPlayedFrames(b, &frames));
    return frames;
}

// The frames a buffer has played go on counting over every lap of its ring,
// at any frequency and volume, so an owner that looks only after more than a
// lap still learns how far its sound got; a stopped buffer does not count.
TEST(AudioMixer, PlayedFramesCountOnOverEveryLap) {
    struct Case {
        const char* name;
        uint32_t frequency;
        int32_t volume;
        uint64_t played;  // after 2500 device frames
    };
    const Case cases[] = {
        {"native rate", 44100, 0, 2500},
        {"half speed", 22050, 0, 1250},
        {"double speed", 88200, 0, 5000},
        {"silent", 44100, kAudioVolumeMin, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePtr d = NullDevice();
        BufferPtr b(CreateAudioBuffer(d.get(), 1000 * 4, Format(2, 16, 44100)));
        ASSERT_TRUE(SetAudioBufferFrequency(b.get(), c.frequency));
        ASSERT_TRUE(SetAudioBufferVolume(b.get(), c.volume));
        Render(d.get(), 100);
        EXPECT_EQ(Played(b.get()), 0u) << "counted while stopped";
        ASSERT_TRUE(PlayAudioBuffer(b.get()));
        for (int i = 0; i < 25; ++i) Render(d.get(), 100);
        EXPECT_EQ(Played(b.get()), c.played);
        EXPECT_EQ(PlayCursor(b.get()), (c.played % 1000) * 4);
    }
    uint64_t frames = 0;
    EXPECT_FALSE(GetAudioBufferPlayedFrames(nullptr, &frames));
}

double gMixerSeconds = 0;  // the clock the test gives the device
double MixerSeconds() { return gMixerSeconds; }

// Between two mixes a buffer's clock goes on with the time since the last
// one, at the buffer's own rate, up to the frames that mix handed out and no
// further however late the next one is; it never goes back, not when the
// device's clock does; a stopped buffer's stands; a device without a clock
// gives the frames played.
TEST(AudioMixer, TheClockBetweenMixesFollowsTheTimeSinceTheLastUpToItsFrames) {
    struct Step {
        const char* what;
        double seconds;     // the device's clock
        uint32_t mix;       // frames then mixed (0: none)
        uint64_t played, estimate, most;
    };
    // At 22.05 kHz in a 44.1 kHz mix: 1000 device frames are 500 of the buffer's.
    const Step steps[] = {
        {"a mix at 0", 0.0, 1000, 500, 500, 1000},
        {"10 ms on", 0.010, 0, 500, 720, 1000},
        {"a second on: no further than the mix handed out", 1.0, 0, 500, 1000, 1000},
        {"the next mix, late", 1.0, 1000, 1000, 1000, 1500},
        {"the next mix, early", 1.001, 1000, 1500, 1500, 2000},
        {"10 ms on", 1.011, 0, 1500, 1720, 2000},
        {"the clock going back", 0.5, 0, 1500, 1720, 2000},
    };
    DevicePtr d = NullDevice();
    BufferPtr b(CreateAudioBuffer(d.get(), 4000 * 4, Format(2, 16, 22050)));
    ASSERT_TRUE(PlayAudioBuffer(b.get()));
    AudioBufferClock clock;
    ASSERT_TRUE(GetAudioBufferClock(b.get(), &clock));
    EXPECT_EQ(clock.estimate, 0u);
    gMixerSeconds = 0;
    SetAudioDeviceClock(d.get(), MixerSeconds);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        gMixerSeconds = step.seconds;
        if (step.mix) Render(d.get(), step.mix);
        ASSERT_TRUE(GetAudioBufferClock(b.get(), &clock));
        EXPECT_EQ(clock.played, step.played);
        EXPECT_EQ(clock.estimate, step.estimate);
        EXPECT_EQ(clock.most, step.most);
    }
    ASSERT_TRUE(StopAudioBuffer(b.get()));
    gMixerSeconds = 5;
    ASSERT_TRUE(GetAudioBufferClock(b.get(), &clock));
    EXPECT_EQ(clock.estimate, 1720u) << "a stopped buffer's clock";
    SetAudioDeviceClock(d.get(), nullptr);
    ASSERT_TRUE(PlayAudioBuffer(b.get()));
    Render(d.get(), 1000);
    gMixerSeconds = 6;
    ASSERT_TRUE(GetAudioBufferClock(b.get(), &clock));
    EXPECT_EQ(clock.estimate, 2000u) << "without a clock: the frames played";
    EXPECT_EQ(clock.most, 2000u);
    EXPECT_FALSE(GetAudioBufferClock(nullptr, &clock));
}

// An owner waiting for its sound to reach a point is told once the buffer has
// played that many frames in all, counted in the buffer's own frames at any
// frequency and over the wrap; not a render earlier, and once.
TEST(AudioMixer, NotifiesOnceWhenTheBufferHasPlayedTheFramesAskedFor) {
    struct Case {
        const char* name;
        uint32_t bufferFrames, frequency, startFrame, at;
        uint32_t rendersBefore;  // 100-frame renders that must not fire it
    };
    const Case cases[] = {
        {"native rate", 44100, 44100, 0, 1000, 9},  // fires in the 10th render
        {"from where the buffer got", 44100, 44100, 300, 1200, 8},
        {"half speed", 44100, 22050, 0, 1000, 19},
        {"over the wrap", 1000, 44100, 900, 1150, 2},
        {"laps ahead", 1000, 44100, 900, 3150, 22},
        {"exactly at a render's end", 44100, 44100, 0, 300, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DevicePtr d = NullDevice();
        BufferPtr b(CreateAudioBuffer(d.get(), c.bufferFrames * 4, Format(2, 16, 44100)));
        ASSERT_TRUE(SetAudioBufferFrequency(b.get(), c.frequency));
        ASSERT_TRUE(PlayAudioBuffer(b.get()));
        Render(d.get(), c.startFrame * 44100 / c.frequency);
        ASSERT_EQ(Played(b.get()), c.startFrame);
        int calls = 0;
        ASSERT_TRUE(NotifyAudioBufferAt(b.get(), c.at, CountCall, &calls));
        for (uint32_t i = 0; i < c.rendersBefore; ++i) Render(d.get(), 100);
        EXPECT_EQ(calls, 0) << "before the buffer got there";
        Render(d.get(), 100);
        EXPECT_EQ(calls, 1);
        Render(d.get(), 5000);
        EXPECT_EQ(calls, 1) << "more than once";
    }
}

TEST(AudioMixer, NotifyRequestsAreRefusedReplacedCancelledAndEndWithTheBuffer) {
    DevicePtr d = NullDevice();
    int first = 0, second = 0;
    BufferPtr b(CreateAudioBuffer(d.get(), 1000 * 4, Format(2, 16, 44100)));
    ASSERT_TRUE(PlayAudioBuffer(b.get()));
    Render(d.get(), 300);
    // Already there (a lap back included), or no buffer: nothing to wait for.
    EXPECT_FALSE(NotifyAudioBufferAt(b.get(), 300, CountCall, &first));
    EXPECT_FALSE(NotifyAudioBufferAt(b.get(), 0, CountCall, &first));
    EXPECT_FALSE(NotifyAudioBufferAt(nullptr, 310, CountCall, &first));
    Render(d.get(), 1000);
    EXPECT_EQ(first, 0);

    // A new request replaces the one before; a null one cancels it.
    ASSERT_TRUE(NotifyAudioBufferAt(b.get(), 1310, CountCall, &first));
    ASSERT_TRUE(NotifyAudioBufferAt(b.get(), 1320, CountCall, &second));
    Render(d.get(), 20);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    ASSERT_TRUE(NotifyAudioBufferAt(b.get(), 1330, CountCall, &first));
    EXPECT_FALSE(NotifyAudioBufferAt(b.get(), 1330, nullptr, nullptr));
    Render(d.get(), 20);
    EXPECT_EQ(first, 0);

    // A stopped buffer does not move, so it does not fire; a released one never does.
    ASSERT_TRUE(NotifyAudioBufferAt(b.get(), 1350, CountCall, &first));
    ASSERT_TRUE(StopAudioBuffer(b.get()));
    Render(d.get(), 100);
    EXPECT_EQ(first, 0);
    ASSERT_TRUE(PlayAudioBuffer(b.get()));
    b.reset();
    Render(d.get(), 100);
    EXPECT_EQ(first, 0);
}

TEST(AudioMixer, NativeRateAtFullVolumeIsBitExactAndLoops) {
    DevicePtr d = NullDevice();
    const std::vector<int16_t> frames = {100, -100, 32767, -32768, -5, 7, 1234, -4321};  // 4 stereo frames
    BufferPtr b(CreateAudioBuffer(d.get(), 16, Format(2, 16, 44100)));
    Write16(b.get(), frames);
    PlayAudioBuffer(b.get());
    std::vector<int16_t> out = Render(d.get(), 10);
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i], frames[i % frames.size()]) << i;
}

TEST(AudioMixer, VolumeIsInHundredthsOfDecibels) {
    struct Case {
        int32_t level;
        double gain;
    };
    const Case cases[] = {{0, 1.0}, {-600, 0.50119}, {-1204, 0.25003}, {-2408, 0.06251},
                          {-10000, 0.0}, {-20000, 0.0}, {500, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        DevicePtr d = NullDevice();
        BufferPtr b(CreateAudioBuffer(d.get(), 400, Format(2, 16, 44100)));
        Write16(b.get(), std::vector<int16_t>(200, 20000));
        SetAudioBufferVolume(b.get(), c.level);
        PlayAudioBuffer(b.get());
        std::vector<int16_t> out = Render(d.get(), 4);
        EXPECT_NEAR(out[0], 20000 * c.gain, 1.0);
        EXPECT_NEAR(out[1], 20000 * c.gain, 1.0);
        EXPECT_EQ(PlayCursor(b.get()), 16u);  // silence still keeps time
    }
}

TEST(AudioMixer, PanLowersTheFarChannelAndMonoPlaysOnBoth) {
    struct Case {
        uint16_t channels;
        int32_t pan;
        double left, right;
    };
    const Case cases[] = {
        {2, 0, 1.0, 1.0},          {2, -10000, 1.0, 0.0},      {2, 10000, 0.0, 1.0},
        {2, -1204, 1.0, 0.25003},  {2, 1204, 0.25003, 1.0},    {1, 0, 1.0, 1.0},
        {1, -10000, 1.0, 0.0},     {1, 30000, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, pan " << c.pan);
        DevicePtr d = NullDevice();
        BufferPtr b(CreateAudioBuffer(d.get(), 40 * c.channels, Format(c.channels, 16, 44100)));
        Write16(b.get(), std::vector<int16_t>(20, 16000));
        SetAudioBufferPan(b.get(), c.pan);
        SetAudioBufferVolume(b.get(), -600);  // pan acts on top of the volume
        PlayAudioBuffer(b.get());
        std::vector<int16_t> out = Render(d.get(), 1);
        EXPECT_NEAR(out[0], 16000 * 0.50119 * c.left, 1.0);
        EXPECT_NEAR(out[1], 16000 * 0.50119 * c.right, 1.0);
    }
}

TEST(AudioMixer, EightBitSamplesAreUnsignedAroundHex80) {
    DevicePtr d = NullDevice();
    BufferPtr b(CreateAudioBuffer(d.get(), 8, Format(1, 8, 44100)));
    PlayAudioBuffer(b.get());
    for (int16_t s : Render(d.get(), 16)) EXPECT_EQ(s, 0);  // a new 8-bit buffer is silent

    void* p1 = nullptr;
    uint32_t n1 = 0;
    ASSERT_TRUE(LockAudioBuffer(b.get(), 0, 8, &p1, &n1, nullptr, nullptr));
    for (uint32_t i = 0; i < n1; ++i) EXPECT_EQ(static_cast<uint8_t*>(p1)[i], 0x80);
    const uint8_t bytes[8] = {0x80, 0xFF, 0x00, 0x81, 0x7F, 0x80, 0x80, 0x80};
    std::memcpy(p1, bytes, 8);
    ASSERT_TRUE(UnlockAudioBuffer(b.get(), p1, n1, nullptr, 0));
    std::vector<int16_t> out = Render(d.get(), 5);  // the cursor stood at frame 0 again
    const int16_t expected[5] = {0, 32512, -32768, 256, -256};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
}

// A new 16-bit buffer is silent, also where its memory held another buffer's
// samples before (a sound's two seconds, as the engine makes them).
TEST(AudioMixer, NewBuffersAreSilentOnReusedMemory) {
    DevicePtr d = NullDevice();
    constexpr uint32_t kBytes = 2 * 176400;
    for (int round = 0; round < 3; ++round) {
        BufferPtr b(CreateAudioBuffer(d.get(), kBytes, Format(2, 16, 44100)));
        ASSERT_NE(b, nullptr);
        void* p1 = nullptr;
        uint32_t n1 = 0;
        ASSERT_TRUE(LockAudioBuffer(b.get(), 0, kBytes, &p1, &n1, nullptr, nullptr));
        ASSERT_EQ(n1, kBytes);
        const auto* bytes = static_cast<const uint8_t*>(p1);
        size_t noisy = 0;
        for (uint32_t i = 0; i < n1; ++i) noisy += bytes[i] != 0;
        EXPECT_EQ(noisy, 0u) << "round " << round;
        std::memset(p1, 0x55, n1);  // what the next buffer must not hear
        ASSERT_TRUE(UnlockAudioBuffer(b.get(), p1, n1, nullptr, 0));
    }
}

TEST(AudioMixer, ResamplesLinearlyAcrossTheWrap) {
    // A 22050 Hz buffer on a 44100 Hz device: every other output frame lies
    // halfway between two input frames, the last one between the end and the start.
    DevicePtr d = NullDevice(44100);
    BufferPtr b(CreateAudioBuffer(d.get(), 8, Format(1, 16, 22050)));
    Write16(b.get(), {0, 1000, 3000, -1000});
    PlayAudioBuffer(b.get());
    std::vector<int16_t> out = Render(d.get(), 10);
    const int16_t expected[10] = {0, 500, 1000, 2000, 3000, 1000, -1000, -500, 0, 500};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;

    // Downsampling by 3/2 steps through the same ring.
    SetAudioBufferFrequency(b.get(), 66150);
    StopAudioBuffer(b.get());
    std::vector<int16_t> more;
    PlayAudioBuffer(b.get());
    more = Render(d.get(), 3);
    // Position was 10 * 0.5 = 5 frames = frame 1; then 1, 2.5, 4 (= frame 0).
    EXPECT_EQ(more[0], 1000);
    EXPECT_EQ(more[2], 1000);
    EXPECT_EQ(more[4], 0);
}

TEST(AudioMixer, BuffersAreSummedAndClipped) {
    DevicePtr d = NullDevice();
    BufferPtr a(CreateAudioBuffer(d.get(), 8, Format(2, 16, 44100)));
    BufferPtr b(CreateAudioBuffer(d.get(), 8, Format(1, 16, 44100)));
    Write16(a.get(), {30000, -30000, 100, 200});
    Write16(b.get(), {10000, 50});
    PlayAudioBuffer(a.get());
    PlayAudioBuffer(b.get());
    std::vector<int16_t> out = Render(d.get(), 2);
    EXPECT_EQ(out[0], 32767);
    EXPECT_EQ(out[1], -20000);
    EXPECT_EQ(out[2], 150);
    EXPECT_EQ(out[3], 250);

    b.reset();  // a released buffer leaves the mix at once
    out = Render(d.get(), 1);
    EXPECT_EQ(out[0], 30000);
    EXPECT_EQ(out[1], -30000);
}

TEST(AudioMixer, LockGivesTwoRegionsAcrossTheEnd) {
    DevicePtr d = NullDevice();
    BufferPtr b(CreateAudioBuffer(d.get(), 64, Format(2, 16, 44100)));
    uint8_t* start = nullptr;
    {
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_TRUE(LockAudioBuffer(b.get(), 0, 64, &p1, &n1, &p2, &n2));
        start = static_cast<uint8_t*>(p1);
        EXPECT_EQ(n1, 64u);
        EXPECT_EQ(p2, nullptr);
        EXPECT_EQ(n2, 0u);
        ASSERT_TRUE(UnlockAudioBuffer(b.get(), p1, n1, p2, n2));
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_TRUE(LockAudioBuffer(b.get(), 56, 20, &p1, &n1, &p2, &n2));
    EXPECT_EQ(p1, start + 56);
    EXPECT_EQ(n1, 8u);
    EXPECT_EQ(p2, start);
    EXPECT_EQ(n2, 12u);
    void* q1 = nullptr;
    uint32_t m1 = 0;
    EXPECT_FALSE(LockAudioBuffer(b.get(), 0, 4, &q1, &m1, nullptr, nullptr));  // already locked
    EXPECT_FALSE(UnlockAudioBuffer(b.get(), start, 8, p2, n2));                // not the region given
    EXPECT_FALSE(UnlockAudioBuffer(b.get(), p1, 9, p2, n2));                   // more than given
    EXPECT_TRUE(UnlockAudioBuffer(b.get(), p1, n1, p2, 4));                    // less is fine
    EXPECT_FALSE(UnlockAudioBuffer(b.get(), p1, n1, p2, n2));                  // not locked any more

    struct Bad {
        uint32_t offset, bytes;
    };
    for (const Bad& bad : {Bad{64, 4}, Bad{0, 0}, Bad{0, 65}, Bad{100, 1}}) {
        SCOPED_TRACE(testing::Message() << bad.offset << "+" << bad.bytes);
        EXPECT_FALSE(LockAudioBuffer(b.get(), bad.offset, bad.bytes, &p1, &n1, &p2, &n2));
    }
}

TEST(AudioMixer, RefusesFormatsAndSizesItCannotPlay) {
    DevicePtr d = NullDevice();
    struct Case {
        const char* what;
        PcmWaveFormat format;
        uint32_t bytes;
    };
    PcmWaveFormat adpcm = Format(2, 16, 44100);
    adpcm.formatTag = 2;
    PcmWaveFormat badAlign = Format(2, 16, 44100);
    badAlign.blockAlign = 2;
    const Case cases[] = {
        {"not PCM", adpcm, 400},
        {"24-bit", Format(2, 24, 44100), 600},
        {"three channels", Format(3, 16, 44100), 600},
        {"no channels", Format(0, 16, 44100), 400},
        {"block align not matching", badAlign, 400},
        {"rate too low", Format(2, 16, 50), 400},
        {"rate too high", Format(2, 16, 300000), 400},
        {"part of a frame", Format(2, 16, 44100), 402},
        {"empty", Format(2, 16, 44100), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CreateAudioBuffer(d.get(), c.bytes, c.format), nullptr);
    }
    EXPECT_EQ(CreateAudioBuffer(nullptr, 400, Format(2, 16, 44100)), nullptr);

    BufferPtr b(CreateAudioBuffer(d.get(), 400, Format(2, 16, 44100)));
    EXPECT_FALSE(SetAudioBufferFrequency(b.get(), 99));
    EXPECT_FALSE(SetAudioBufferFrequency(b.get(), 200001));
    PlayAudioBuffer(b.get());
    Render(d.get(), 10);
    EXPECT_EQ(PlayCursor(b.get()), 40u);  // the refused rates left the frequency alone
}

TEST(AudioMixer, BuffersOutliveAClosedDevice) {
    DevicePtr d = NullDevice();
    BufferPtr b(CreateAudioBuffer(d.get(), 400, Format(2, 16, 44100)));
    PlayAudioBuffer(b.get());
    d.reset();
    EXPECT_FALSE(PlayAudioBuffer(b.get()));
    EXPECT_TRUE(SetAudioBufferVolume(b.get(), -100));
    Write16(b.get(), std::vector<int16_t>(200, 1));
    EXPECT_EQ(PlayCursor(b.get()), 0u);
}

TEST(AudioMixer, RenderRunsWhileAnotherThreadWritesAndControls) {
    DevicePtr d = NullDevice();
    BufferPtr b(CreateAudioBuffer(d.get(), 44100 * 4, Format(2, 16, 44100)));
    PlayAudioBuffer(b.get());
    // Joined however the test ends: a failed assertion below leaves the scope
    // while it runs.
    std::jthread mixer([&] {
        for (int i = 0; i < 200; ++i) Render(d.get(), 512);
    });
    for (int i = 0; i < 200; ++i) {
        void* p1 = nullptr;
        void* p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        ASSERT_TRUE(LockAudioBuffer(b.get(), (i % 4) * 44100, 88200, &p1, &n1, &p2, &n2));
        ASSERT_TRUE(UnlockAudioBuffer(b.get(), p1, n1, p2, n2));
        SetAudioBufferVolume(b.get(), -(i % 100) * 10);
        SetAudioBufferFrequency(b.get(), 22050 + 100 * i);
        uint32_t play = 0;
        GetAudioBufferPosition(b.get(), &play, nullptr);
        EXPECT_LT(play, 44100u * 4);
    }
    mixer.join();
}

// The frames of a raw 16-bit stereo recording that are not silent, as
// (left, right) pairs.
std::vector<std::pair<int16_t, int16_t>> SoundingFrames(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::pair<int16_t, int16_t>> frames;
    for (size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        int16_t l, r;
        std::memcpy(&l, &bytes[i], 2);
        std::memcpy(&r, &bytes[i + 2], 2);
        if (l != 0 || r != 0) frames.emplace_back(l, r);
    }
    return frames;
}

// Without a device the game goes on silent, and says so once.
TEST(AudioMixer, AMissingSystemOutputIsRefusedWithOneLineSayingSoundIsOff) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    testing::internal::CaptureStderr();
    DevicePtr d(OpenAudioDevice(kAudioDeviceSystem, 44100));
    const std::string said = testing::internal::GetCapturedStderr();
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(said.rfind("qorvel: sound is off: no audio device can be opened (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

// The system output through SDL's file-writing driver: what the mixer produces
// is what the output receives.
TEST(AudioMixer, SystemOutputPlaysTheMix) {
    const std::filesystem::path dir = MakeTempDir("audio-output");
    const std::string file = (dir / "out.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    DevicePtr d(OpenAudioDevice(kAudioDeviceSystem, 44100));
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    if (!d) GTEST_SKIP() << "SDL has no disk audio driver here";
    const uint32_t rate = GetAudioDeviceRate(d.get());
    constexpr size_t kBufferFrames = 1000;
    BufferPtr b(CreateAudioBuffer(d.get(), 4 * kBufferFrames, Format(2, 16, rate)));
    std::vector<int16_t> frames(2 * kBufferFrames);
    for (size_t i = 0; i < frames.size(); i += 2) {
        frames[i] = 1200;
        frames[i + 1] = -700;
    }
    Write16(b.get(), frames);
    PlayAudioBuffer(b.get());
    // The driver writes the mix to the file as it goes (the device plays at
    // its own pace, the file's writes are buffered): wait until the looping
    // buffer has gone round twice in the file. The bound only stops a broken
    // output from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (SoundingFrames(file).size() < 2 * kBufferFrames && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    b.reset();
    d.reset();

    const std::vector<std::pair<int16_t, int16_t>> sounding = SoundingFrames(file);
    EXPECT_GE(sounding.size(), 2 * kBufferFrames) << "the mix never reached the file";
    for (size_t i = 0; i < sounding.size(); ++i) {
        ASSERT_EQ(sounding[i].first, 1200) << "frame " << i;
        ASSERT_EQ(sounding[i].second, -700) << "frame " << i;
    }
}

}  // namespace
