// Loading, decoding and streaming sounds into their two-second buffers, played
// on a null audio device and compared with straight decodes of the same files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "media/ogg_pcm_cache.h"
#include "media/sound_stream.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/test_paths.h"

namespace {

// 44100 frames a second times two channels times two bytes a sample gives 176400; the tests use it
// to turn milliseconds into byte positions, as in 1490 ms = 262836 bytes.
constexpr int64_t kStereo16BytesPerSecond = 176400;

// 1.5 s of 44.1 kHz stereo Ogg Vorbis, encoded once.
const std::vector<uint8_t>& OggFixture() {
    // The static local means the 66150-frame stereo signal is encoded at most once per process and
    // shared by every test; 66150 frames at 44100 a second is the 1500 ms length that the fixture
    // test checks.
    static const std::vector<uint8_t> image = EncodeOgg(2, kSoundRate, MakeSignal(2, 66150, 0.4f));
    return image;
}
const std::vector<int16_t>& OggReference() {
    // The reference samples are interleaved, two per stereo frame, so frame f starts at index 2 *
    // f; the helpers below rely on that layout.
    static const std::vector<int16_t> samples = DecodeOggStraight(OggFixture());
    return samples;
}

// Stereo frames of `out` from `at` equal to `ref` frames from `refAt`, for `count` frames.
bool FramesMatch(const std::vector<int16_t>& out, size_t at, const std::vector<int16_t>& ref, size_t refAt,
                 size_t count) {
    // Both ranges are checked in samples before the compare, so an output too short for the
    // requested span fails the match instead of reading past a vector. Example: with 100 samples
    // (50 frames), at = 40 and count = 20 need 120 samples, so the result is false.
    if (2 * (at + count) > out.size() || 2 * (refAt + count) > ref.size()) return false;
    return std::equal(out.begin() + 2 * at, out.begin() + 2 * (at + count), ref.begin() + 2 * refAt);
}

// Unlike FramesMatch this does no bounds check, so callers keep toFrame at or below out.size() /
// 2; both channels of each frame in the range must be zero.
bool AllZero(const std::vector<int16_t>& out, size_t fromFrame, size_t toFrame) {
    return std::all_of(out.begin() + 2 * fromFrame, out.begin() + 2 * toFrame, [](int16_t s) { return s == 0; });
}

// Later tests hard-code the fixture's length, format and buffer sizes; this test pins them so a
// change in the encoder shows up here first.
TEST(SoundStream, OggFixtureIsWhatTheTestsAssume) {
    EXPECT_EQ(OggReference().size(), 2u * 66150);
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindOgg, OggFixture()), 0);
    EXPECT_EQ(s.length, 1500);
    EXPECT_EQ(s.endPosition, 1500);
    EXPECT_EQ(s.waveFormat.channels, 2);
    EXPECT_EQ(s.waveFormat.bitsPerSample, 16);
    EXPECT_EQ(s.waveFormat.blockAlign, 4);
    EXPECT_EQ(s.waveFormat.extraSize, 18);
    EXPECT_EQ(s.bytesPerSecond, kStereo16BytesPerSecond);
    // The play buffer holds two seconds, 352800 bytes, and is filled one half, one second of
    // bytes, at a time.
    EXPECT_EQ(s.bufferSize, 2u * kStereo16BytesPerSecond);
    EXPECT_TRUE(s.buffer && s.stagingBuffer && s.carryBuffer);
}

// An endless loop of a 1.5 s sound crosses the halves and the loop point
// without a gap: each pass is the straight decode again. The decoder ends a
// pass when less than 32 bytes remain before the end, so a seam may drop up to
// seven frames.
TEST(SoundStream, OggLoopsSeamlesslyAcrossTheHalves) {
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindOgg, OggFixture()), 0);
    ASSERT_EQ(harness.Start(s), 0);
    // Four seconds of output is 176400 frames, enough for the start of a third pass of the 1.5 s
    // sound.
    const std::vector<int16_t> out = harness.PlayFor(s, 4 * kSoundRate);
    ASSERT_EQ(harness.lastError, 0);
    const std::vector<int16_t>& ref = OggReference();
    const size_t end = 66150;
    size_t pass = 0;
    int passes = 0;
    // The walk keeps going only while a whole pass plus 64 frames of search room fit in the
    // output. With restarts near 66150 and 132300, the third start fails 132300 + 66150 + 64 <
    // 176400, so two passes are counted.
    while (pass + end + 64 < out.size() / 2) {
        // The last eight frames are left out of the compare: 32 bytes is eight stereo 16-bit
        // frames, the most the decoder may drop at a seam.
        ASSERT_TRUE(FramesMatch(out, pass, ref, 0, end - 8)) << "pass " << passes;
        size_t next = pass + end - 8;
        while (next <= pass + end && !FramesMatch(out, next, ref, 0, 64)) ++next;
        ASSERT_LE(next, pass + end) << "no seamless restart after pass " << passes;
        pass = next;
        ++passes;
    }
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(s.state, kSoundPlaying);
    // Two loop points, at 1.5 s and 3.0 s, fall inside the four seconds played.
    EXPECT_EQ(s.loopsDone, 2);  // counted even when endless
}

TEST(SoundStream, LastPlayIsPaddedWithSilenceAndTheKeeperReleasesIt) {
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindOgg, OggFixture()), 0);
    // One decode pass and one play make the sound end after a single pass instead of looping.
    s.decodeLoopCount = 1;
    s.loopCount = 1;
    ASSERT_EQ(harness.Start(s), 0);
    const std::vector<int16_t> out = harness.PlayFor(s, 5 * kSoundRate / 2);
    ASSERT_EQ(harness.lastError, 0);
    EXPECT_TRUE(FramesMatch(out, 0, OggReference(), 0, 66150 - 8));
    // 2.5 s of output is 110250 frames; everything after frame 66150 must be the silence padded in
    // after the last play.
    EXPECT_TRUE(AllZero(out, 66150, out.size() / 2));
    EXPECT_EQ(s.state, kSoundIdle);
    EXPECT_FALSE(s.buffer);
    EXPECT_TRUE(s.fileImage.empty());
    EXPECT_EQ(s.loopCount, 0);
    EXPECT_EQ(s.playPosition, 0);
}

TEST(SoundStream, NegativeStartPlaysLeadInSilenceFirst) {
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindOgg, OggFixture()), 0);
    s.startPosition = -500;
    ASSERT_EQ(harness.Start(s), 0);
    // Minus 500 ms in bytes is -500 * 176400 / 1000 = -88200.
    EXPECT_EQ(s.playPosition, -88200);  // the play position starts in the silence
    const std::vector<int16_t> out = harness.PlayFor(s, 2 * kSoundRate);
    ASSERT_EQ(harness.lastError, 0);
    // 500 ms of lead-in is 22050 frames of zeros before the sound's first frame.
    EXPECT_TRUE(AllZero(out, 0, 22050));
    EXPECT_TRUE(FramesMatch(out, 22050, OggReference(), 0, 66150 - 8));
}

TEST(SoundStream, SeekingClampsToTenMillisecondsBeforeTheEnd) {
    SoundHarness harness;
    SoundSource ogg;
    ASSERT_EQ(harness.Open(ogg, kSoundKindOgg, OggFixture()), 0);
    // A seek to the full 1500 ms lands 10 ms before the end, at 1490 ms.
    EXPECT_EQ(SeekSoundStream(&ogg, 1500), 0);
    // For Ogg the decode position counts frames (1490 * 44.1 = 65709), while the decoded position
    // just below counts bytes.
    EXPECT_NEAR(ogg.decodePosition, 65709, 1);  // 1490 ms in frames
    EXPECT_EQ(ogg.decodedPosition, 1490 * kStereo16BytesPerSecond / 1000);
    EXPECT_EQ(SeekSoundStream(&ogg, 700), 0);
    EXPECT_NEAR(ogg.decodePosition, 30870, 1);
    EXPECT_EQ(ogg.leadInSilence, 0);

    SoundSource wav;
    // Three seconds of stereo 16-bit ramp, so the WAV length comes out as 3000 ms.
    ASSERT_EQ(harness.Open(wav, kSoundKindWave, MakeWav(2, 16, kSoundRate, Pcm16(Ramp16(2 * 3 * kSoundRate)))), 0);
    EXPECT_EQ(wav.length, 3000);
    EXPECT_EQ(SeekSoundStream(&wav, 9999), 0);
    // For WAV the decode position counts bytes: 2990 ms is 527436 bytes.
    EXPECT_EQ(wav.decodePosition, 2990 * kStereo16BytesPerSecond / 1000);
    EXPECT_EQ(SeekSoundStream(&wav, -250), 0);
    EXPECT_EQ(wav.decodePosition, 0);
    // A negative seek leaves decoding at the first byte and records the 250 ms before it, 44100
    // bytes, as lead-in silence still to play.
    EXPECT_EQ(wav.decodedPosition, -44100);
    EXPECT_EQ(wav.leadInSilence, 44100);
}

// WAV copies are exact, so the loop arithmetic can be checked frame by frame.
TEST(SoundStream, EndAndLoopBackPositionsShapeEachPass) {
    const std::vector<int16_t> ref = Ramp16(2 * 3 * kSoundRate);  // 3 s stereo
    struct Case {
        const char* what;
        int32_t loopBack;
        size_t silenceFrames;   // lead-in of the second pass
        size_t resumeFrame;     // where the second pass starts in the sound
    };
    // With the end at 1000 ms each pass is 44100 frames. A loop-back of 500 ms resumes at frame
    // 22050; one at or past the end is reset to 0; -200 ms plays 200 ms of silence, 8820 frames,
    // before frame 0.
    const Case cases[] = {
        {"loop-back 500 ms", 500, 0, 22050},
        {"loop-back past the end becomes 0", 1200, 0, 0},
        {"loop-back at the end becomes 0", 1000, 0, 0},
        {"negative loop-back leads in with silence", -200, 8820, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundHarness harness;
        SoundSource s;
        ASSERT_EQ(harness.Open(s, kSoundKindWave, MakeWav(2, 16, kSoundRate, Pcm16(ref))), 0);
        // Ending each pass at 1000 ms of the 3 s ramp makes the loop point fall inside the first
        // half of the play buffer.
        s.endPosition = 1000;
        s.loopBackPosition = c.loopBack;
        ASSERT_EQ(harness.Start(s), 0);
        const std::vector<int16_t> out = harness.PlayFor(s, 2 * kSoundRate);
        ASSERT_EQ(harness.lastError, 0);
        // The first pass must match the ramp exactly for its whole second, as WAV bytes are copied
        // unchanged.
        EXPECT_TRUE(FramesMatch(out, 0, ref, 0, 44100));
        EXPECT_TRUE(AllZero(out, 44100, 44100 + c.silenceFrames));
        EXPECT_TRUE(FramesMatch(out, 44100 + c.silenceFrames, ref, c.resumeFrame, 20000));
        if (c.loopBack >= 1000) {
            // Only the cases at or past the end are checked for the reset; the others keep their
            // loop-back value.
            EXPECT_EQ(s.loopBackPosition, 0);
        }
    }
}

TEST(SoundStream, PositionKeeperCountsLoopsAtTheEndPosition) {
    const std::vector<int16_t> ref = Ramp16(2 * 3 * kSoundRate);
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindWave, MakeWav(2, 16, kSoundRate, Pcm16(ref))), 0);
    s.endPosition = 1000;
    s.loopCount = 2;
    ASSERT_EQ(harness.Start(s), 0);
    // After 1.1 s the first play of two has ended once, so one loop is counted and the position is
    // about 0.1 s into the second pass.
    std::vector<int16_t> out = harness.PlayFor(s, kSoundRate + kSoundRate / 10);
    EXPECT_EQ(s.loopsDone, 1);
    EXPECT_EQ(s.state, kSoundPlaying);
    // 0.1 s is 17640 bytes; the tolerance of 3528 bytes is 20 ms of stereo 16-bit sound.
    EXPECT_NEAR(s.playPosition, kStereo16BytesPerSecond / 10, 4 * 882);
    std::vector<int16_t> rest = harness.PlayFor(s, kSoundRate);
    ASSERT_EQ(harness.lastError, 0);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_TRUE(FramesMatch(out, 0, ref, 0, 44100));
    EXPECT_TRUE(FramesMatch(out, 44100, ref, 0, 44100));
    EXPECT_EQ(s.state, kSoundIdle);
    // When the last play ends the keeper goes idle, frees the buffer and resets the loop count to
    // zero.
    EXPECT_EQ(s.loopsDone, 0);
    EXPECT_FALSE(s.buffer);
    // Silence is required from 40 ms (1764 frames) after the end of the second pass, 88200 frames
    // in.
    EXPECT_TRUE(AllZero(out, 88200 + 2 * 882, out.size() / 2));
}

TEST(SoundStream, EightBitSilenceIsTheMidpoint) {
    // Lead-in and the padding after the last play must not step to full scale.
    SoundHarness harness(22050);
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindWave, MakeWav(1, 8, 22050, std::vector<uint8_t>(11025, 0xC0))), 0);
    // -100 ms at 22050 frames a second is 2205 frames of lead-in.
    s.startPosition = -100;
    s.decodeLoopCount = 1;
    ASSERT_EQ(harness.Start(s), 0);
    const std::vector<int16_t> out = harness.PlayFor(s, 22050 * 3 / 2);
    ASSERT_EQ(harness.lastError, 0);
    for (size_t f = 0; f < out.size() / 2; ++f) {
        // 8-bit samples sit around 0x80, so a stored 0xC0 is 0x40 above the midpoint and comes out
        // as 0x40 * 256 = 16384. The half second of sound, 11025 frames, follows the 2205 lead-in
        // frames; every other frame, lead-in and padding alike, must be 0.
        const int16_t expected = f >= 2205 && f < 2205 + 11025 ? 0x40 * 256 : 0;
        ASSERT_EQ(out[2 * f], expected) << "frame " << f;
        ASSERT_EQ(out[2 * f + 1], expected) << "frame " << f;
    }
}

TEST(SoundStream, WaveRefusalsGiveTheirCodes) {
    // The fmt body is for format tag 1, two channels, 16-bit samples and a four-byte block; each
    // case below breaks one part of an otherwise valid image.
    const std::vector<uint8_t> pcm = Pcm16(Ramp16(400));
    const std::vector<uint8_t> fmt = FormatBody(1, 2, kSoundRate, 16, 4);
    std::vector<uint8_t> wrongRiff = MakeWav(2, 16, kSoundRate, pcm);
    // Overwriting the first four bytes replaces the RIFF tag.
    std::memcpy(wrongRiff.data(), "RIFX", 4);
    std::vector<uint8_t> wrongForm = MakeWav(2, 16, kSoundRate, pcm);
    // Bytes 8 to 11 hold the form type that must read WAVE.
    std::memcpy(wrongForm.data() + 8, "AVI ", 4);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int code;
    };
    // Eight bytes are too short for the 12-byte RIFF header and give the same code as a wrong tag.
    // A 14-byte fmt body passes the size check but fails the later format check, while a 12-byte
    // one is refused at the size check.
    const Case cases[] = {
        {"empty file", {}, -10030},
        {"shorter than a RIFF header", {'R', 'I', 'F', 'F', 4, 0, 0, 0}, -10040},
        {"not RIFF", wrongRiff, -10040},
        {"not WAVE", wrongForm, -10050},
        {"fmt not the first chunk", MakeRiff({{"LIST", {1, 2, 3, 4}}, {"fmt ", fmt}, {"data", pcm}}), -10060},
        {"no chunks at all", MakeRiff({}), -10060},
        {"no data chunk", MakeRiff({{"fmt ", fmt}, {"LIST", {1, 2}}}), -10070},
        {"fmt of 14 bytes has no sample width", MakeRiff({{"fmt ", FormatBody(1, 2, kSoundRate, 16, 4, 14)}, {"data", pcm}}), -10560},
        {"fmt of 12 bytes", MakeRiff({{"fmt ", std::vector<uint8_t>(fmt.begin(), fmt.begin() + 12)}, {"data", pcm}}), -10090},
        {"ADPCM", MakeRiff({{"fmt ", FormatBody(2, 2, kSoundRate, 4, 2048, 20)}, {"data", pcm}}), -10200},
        {"IEEE float", MakeRiff({{"fmt ", FormatBody(3, 2, kSoundRate, 32, 8)}, {"data", pcm}}), -10200},
        {"block align 0", MakeRiff({{"fmt ", FormatBody(1, 2, kSoundRate, 16, 0)}, {"data", pcm}}), -10560},
        {"24-bit samples", MakeRiff({{"fmt ", FormatBody(1, 2, kSoundRate, 24, 6)}, {"data", pcm}}), -10560},
        {"six channels", MakeRiff({{"fmt ", FormatBody(1, 6, kSoundRate, 16, 12)}, {"data", pcm}}), -10560},
        {"absurd rate", MakeRiff({{"fmt ", FormatBody(1, 2, 0x7FFFFFFF, 16, 4)}, {"data", pcm}}), -10560},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundHarness harness;
        SoundSource s;
        // Only the open result is checked; each case gets a fresh harness and source.
        EXPECT_EQ(harness.Open(s, kSoundKindWave, c.image), c.code);
    }
}

TEST(SoundStream, WaveSizesThatLieAreBoundedByTheImage) {
    // 0.25 s of stereo 16-bit ramp is 11025 frames, 44100 bytes.
    const std::vector<int16_t> ref = Ramp16(2 * 11025);  // 0.25 s stereo
    struct Case {
        const char* what;
        uint32_t riffSizeDelta;   // added to the RIFF size
        uint32_t dataSizeDelta;   // added to the data chunk's size
        size_t cutBytes;          // removed from the end of the image
        int64_t length;           // ms of what the image holds
    };
    // Sizes that overstate the image still give 250 ms. Cutting 4000 bytes leaves 40100 bytes,
    // 227.3 ms, stored as 227; cutting 4001 leaves a partial frame and the same 227 ms.
    const Case cases[] = {
        {"RIFF size larger than the file", 100000, 0, 0, 250},
        {"data size larger than the file", 0, 0x7FFF0000, 0, 250},
        {"truncated in the data", 0, 0, 4 * 1000, 227},
        {"truncated mid-frame", 0, 0, 4 * 1000 + 1, 227},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> image = MakeWav(2, 16, kSoundRate, Pcm16(ref));
        uint32_t riffSize, dataSize;
        // Offset 4 is the RIFF size; offset 40 is the data chunk's size field, after the 12-byte
        // RIFF header, the 24-byte fmt chunk and the data tag.
        std::memcpy(&riffSize, image.data() + 4, 4);
        std::memcpy(&dataSize, image.data() + 40, 4);
        riffSize += c.riffSizeDelta;
        dataSize += c.dataSizeDelta;
        std::memcpy(image.data() + 4, &riffSize, 4);
        std::memcpy(image.data() + 40, &dataSize, 4);
        image.resize(image.size() - c.cutBytes);

        SoundHarness harness;
        SoundSource s;
        ASSERT_EQ(harness.Open(s, kSoundKindWave, image), 0);
        // Whatever the headers claim, the data pointer plus its size must end inside the file
        // image.
        EXPECT_LE(s.wavData + s.wavDataSize, s.fileImage.data() + s.fileImage.size());
        EXPECT_EQ(s.length, c.length);
        // The decoder stops at the end position, in whole frames.
        const size_t playable = static_cast<size_t>(c.length * kStereo16BytesPerSecond / 1000 / 4);
        s.decodeLoopCount = 1;
        ASSERT_EQ(harness.Start(s), 0);
        const std::vector<int16_t> out = harness.PlayFor(s, kSoundRate / 2);
        ASSERT_EQ(harness.lastError, 0);
        EXPECT_TRUE(FramesMatch(out, 0, ref, 0, playable));
        EXPECT_TRUE(AllZero(out, playable, out.size() / 2));

        // Seeking past the cut lands on the last whole frame in the image.
        s.endPosition = static_cast<int32_t>(s.length);
        // A seek far past the end is clamped; after it the position must be frame-aligned and
        // leave a whole frame inside the data.
        EXPECT_EQ(SeekWaveStream(&s, 100000), 0);
        EXPECT_LE(s.decodePosition + 4, static_cast<int32_t>(s.wavDataSize));
        EXPECT_EQ(s.decodePosition % 4, 0);
    }
}

TEST(SoundStream, FindWaveChunksWalksOnlyTheImage) {
    const std::vector<uint8_t> pcm = Pcm16(Ramp16(8));
    const std::vector<uint8_t> image =
        MakeRiff({{"fmt ", FormatBody(1, 2, kSoundRate, 16, 4)}, {"odd!", {9, 9, 9}}, {"data", pcm}, {"data", {1, 2}}});
    const uint8_t* format = nullptr;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    ASSERT_EQ(FindWaveChunks(image.data(), static_cast<uint32_t>(image.size()), &format, &data, &dataSize), 1);
    // The fmt body starts after the 12-byte RIFF header and the 8-byte chunk header.
    EXPECT_EQ(format, image.data() + 20);
    // 12 for the RIFF header, 24 for fmt, 12 for the padded odd chunk and 8 for the data chunk
    // header give 56; the first data chunk is taken, 16 bytes of 8 samples.
    EXPECT_EQ(data, image.data() + 12 + 24 + 12 + 8);  // after the padded odd chunk
    EXPECT_EQ(dataSize, 16u);

    // A chunk size pointing far past the end stops the walk without a read.
    std::vector<uint8_t> runaway = MakeRiff({{"junk", {1, 2}}, {"fmt ", FormatBody(1, 2, kSoundRate, 16, 4)}});
    const uint32_t huge = 0xFFFFFFF0u;
    // Offset 16 is the junk chunk's size field, right after its tag.
    std::memcpy(runaway.data() + 16, &huge, 4);
    // The walk still returns 1 but finds neither chunk, so both pointers come back null.
    EXPECT_EQ(FindWaveChunks(runaway.data(), static_cast<uint32_t>(runaway.size()), &format, &data, &dataSize), 1);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(data, nullptr);
    // A length of 11 is shorter than the 12-byte RIFF header and the walk reports 0.
    EXPECT_EQ(FindWaveChunks(runaway.data(), 11, &format, &data, &dataSize), 0);
}

TEST(SoundStream, OggRefusalsGiveTheirCodes) {
    constexpr int kAnyRefusal = 1;  // a damaged chain is refused, whichever check sees it first
    std::vector<uint8_t> chained = OggFixture();
    // A short second stream is appended to the fixture to make a chained file.
    const std::vector<uint8_t> second = EncodeOgg(2, kSoundRate, MakeSignal(2, 4410, 0.2f, 7), 2);
    chained.insert(chained.end(), second.begin(), second.end());
    // A chained file whose second stream is damaged: cut short, or its headers overwritten.
    std::vector<uint8_t> damagedSecond = OggFixture();
    damagedSecond.insert(damagedSecond.end(), second.begin(), second.begin() + second.size() / 3);
    std::vector<uint8_t> overwrittenSecond = chained;
    // The XOR touches 80 bytes starting 40 bytes into the second stream, inside its header pages.
    for (size_t i = OggFixture().size() + 40; i < OggFixture().size() + 120 && i < chained.size(); ++i)
        overwrittenSecond[i] ^= 0x5A;
    std::vector<uint8_t> garbage(5000);
    // The bytes come from a fixed formula so every run sees the same garbage.
    for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<uint8_t>(i * 131 + 7);
    std::vector<uint8_t> headerOnly(OggFixture().begin(), OggFixture().begin() + 30);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int code;
    };
    const Case cases[] = {
        {"garbage", garbage, -1030},
        {"a WAV file", MakeWav(2, 16, kSoundRate, Pcm16(Ramp16(64))), -1030},
        {"cut inside the first page", headerOnly, -1030},
        {"empty", {}, -1030},
        {"two chained streams", chained, -1045},
        {"a second stream cut short", damagedSecond, kAnyRefusal},
        {"a second stream with damaged headers", overwrittenSecond, kAnyRefusal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundHarness harness;
        SoundSource s;
        const int result = harness.Open(s, kSoundKindOgg, c.image);
        if (c.code == kAnyRefusal) {
            // For the damaged chains any negative code passes, as the first check to see the
            // damage decides the code.
            EXPECT_LT(result, 0);
        } else {
            EXPECT_EQ(result, c.code);
        }
        // A refused open leaves no play buffer behind.
        EXPECT_FALSE(s.buffer);
    }
}

TEST(SoundStream, TruncatedOggPlaysWhatItHas) {
    std::vector<uint8_t> image = OggFixture();
    // Keeping two thirds of the image leaves a sound shorter than 1500 ms but longer than 500 ms.
    image.resize(image.size() * 2 / 3);
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindOgg, image), 0);
    EXPECT_GT(s.length, 500);
    EXPECT_LT(s.length, 1500);
    s.decodeLoopCount = 1;
    ASSERT_EQ(harness.Start(s), 0);
    const std::vector<int16_t> out = harness.PlayFor(s, 2 * kSoundRate);
    ASSERT_EQ(harness.lastError, 0);
    // Milliseconds times 44.1 gives frames; 64 frames are left out at the end of the compare.
    const size_t frames = static_cast<size_t>(s.length) * 441 / 10;
    EXPECT_TRUE(FramesMatch(out, 0, OggReference(), 0, frames - 64));
}

TEST(SoundStream, OggMemoryCallbacks) {
    SoundSource s;
    // The image is read only through the cursor, so ten bytes with a file size of 10 stand in for
    // a whole file.
    s.fileImage = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    s.fileSize = 10;
    uint8_t out[16] = {};
    EXPECT_EQ(ReadOggFromMemory(out, 1, 4, &s), 4u);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(TellOggInMemory(&s), 4);
    // Sixteen bytes are asked for and six remain, and 6 comes back, so the result counts bytes
    // rather than items.
    EXPECT_EQ(ReadOggFromMemory(out, 2, 8, &s), 6u);  // cut to what is left
    EXPECT_EQ(out[5], 19);
    EXPECT_EQ(ReadOggFromMemory(out, 1, 1, &s), 0u);  // at the end

    struct Seek {
        int64_t offset;
        int whence;
        int result;
        int32_t cursor;
    };
    s.readCursor = 3;
    // From cursor 3: SET 2 gives 2, CUR 5 gives 7, END -4 gives 6, and SET 0x100000004 gives 4 as
    // only the low 32 bits reach the cursor. An unknown whence of 7 returns -1 and leaves the
    // cursor alone, and CUR -20 from 4 is accepted at -16.
    const Seek seeks[] = {{2, SEEK_SET, 0, 2}, {5, SEEK_CUR, 0, 7}, {-4, SEEK_END, 0, 6},
                          {0x100000004LL, SEEK_SET, 0, 4}, {1, 7, -1, 4}, {-20, SEEK_CUR, 0, -16}};
    for (const Seek& k : seeks) {
        EXPECT_EQ(SeekOggInMemory(&s, k.offset, k.whence), k.result);
        EXPECT_EQ(s.readCursor, k.cursor);
    }
    EXPECT_EQ(ReadOggFromMemory(out, 1, 4, &s), 0u);  // a cursor before the image reads nothing
    // Close returns 1 and leaves the image in the source.
    EXPECT_EQ(CloseOggInMemory(&s), 1);
    EXPECT_EQ(s.fileImage.size(), 10u);
}

TEST(SoundStream, LoadTakesTheSilentClipByOrderKey) {
    SoundHarness harness;
    SoundSource s;
    s.kind = kSoundKindWave;
    std::strcpy(s.fileName, " ");
    // A single-space file name with the silent clip's order key loads the built-in clip instead of
    // a file.
    ASSERT_EQ(LoadSoundData(&s, kSilentClipOrderKey), 0);
    ASSERT_EQ(s.fileImage.size(), kSilentClipSize);
    const uint8_t header[58] = {'R', 'I', 'F', 'F', 0x82, 0x07, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                18, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0,
                                0, 0, 'f', 'a', 'c', 't', 4, 0, 0, 0, 0xD4, 0x01, 0, 0, 'd', 'a', 't', 'a',
                                0x50, 0x07, 0, 0};
    // The loaded image must start with exactly these 58 bytes and hold only zeros after them.
    EXPECT_EQ(std::memcmp(s.fileImage.data(), header, sizeof header), 0);
    EXPECT_TRUE(std::all_of(s.fileImage.begin() + 58, s.fileImage.end(), [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(s.wavDataSize, 1872u);
    EXPECT_EQ(s.length, 10);
    EXPECT_TRUE(s.buffer);
    // A second load into a source that still holds an image is refused.
    EXPECT_EQ(LoadSoundData(&s, kSilentClipOrderKey), -1010);  // an image is still loaded

    // The clip loops endlessly without error.
    ASSERT_EQ(harness.Start(s), 0);
    const std::vector<int16_t> out = harness.PlayFor(s, kSoundRate);
    EXPECT_EQ(harness.lastError, 0);
    EXPECT_TRUE(AllZero(out, 0, kSoundRate));
    EXPECT_EQ(s.state, kSoundPlaying);
}

TEST(SoundStream, LoadOfAMissingFileIsAQuietFailure) {
    SoundHarness harness;
    SoundSource s;
    s.kind = kSoundKindOgg;
    // The temporary directory is made but the file in it never is, so the load fails to find it.
    const std::string missing = (MakeTempDir("sound-missing") / "none.ogg").string();
    std::strcpy(s.fileName, missing.c_str());
    EXPECT_EQ(LoadSoundData(&s, 1), -1020);
    EXPECT_TRUE(s.fileImage.empty());
}

TEST(SoundStream, WithoutSoundNothingIsOpenedAndWithoutADeviceOggHasNoBuffer) {
    {
        SoundHarness harness;
        // With sound switched off, open reports success but allocates nothing and leaves the
        // length 0.
        gSoundEnabled = 0;
        SoundSource s;
        EXPECT_EQ(harness.Open(s, kSoundKindOgg, OggFixture()), 0);
        EXPECT_FALSE(s.stagingBuffer);
        EXPECT_EQ(s.length, 0);
    }
    {
        SoundHarness harness;
        // With no device, Ogg still decodes its length and gets its staging buffer but has no play
        // buffer; fill gives -3030, a position update gives 0 until the state is playing and -310
        // after, and a refill gives -330.
        gDirectSound = nullptr;
        SoundSource s;
        EXPECT_EQ(harness.Open(s, kSoundKindOgg, OggFixture()), 0);
        EXPECT_EQ(s.length, 1500);
        EXPECT_FALSE(s.buffer);
        EXPECT_TRUE(s.stagingBuffer);
        EXPECT_EQ(FillSoundHalf(&s), -3030);
        EXPECT_EQ(UpdateSoundPosition(&s), 0);  // not playing yet
        s.state = kSoundPlaying;
        EXPECT_EQ(UpdateSoundPosition(&s), -310);
        EXPECT_EQ(RefillSoundBuffer(&s), -330);
    }
}

TEST(SoundStream, SecondOpenOfTheSameSourceIsRefused) {
    SoundHarness harness;
    SoundSource ogg;
    ASSERT_EQ(harness.Open(ogg, kSoundKindOgg, OggFixture()), 0);
    // A repeated open is refused while buffers are still held; the code changes after the carry
    // buffer is dropped, for Ogg and WAV alike.
    EXPECT_EQ(OpenSoundStream(&ogg), -1060);
    ogg.carryBuffer.reset();
    EXPECT_EQ(OpenSoundStream(&ogg), -1080);
    SoundSource wav;
    ASSERT_EQ(harness.Open(wav, kSoundKindWave, MakeWav(1, 16, kSoundRate, Pcm16(Ramp16(100)))), 0);
    EXPECT_EQ(OpenSoundStream(&wav), -10500);
    wav.carryBuffer.reset();
    EXPECT_EQ(OpenSoundStream(&wav), -10520);
}

TEST(SoundStream, ReleaseKeepsOrDropsTheImage) {
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindOgg, OggFixture()), 0);
    s.startPosition = 300;
    s.loopBackPosition = 200;
    // Giving up playback frees all three buffers but keeps the image and the positions, so the
    // stream can open again.
    ReleaseSoundPlayback(&s);
    EXPECT_FALSE(s.buffer || s.stagingBuffer || s.carryBuffer);
    EXPECT_FALSE(s.fileImage.empty());
    EXPECT_EQ(s.startPosition, 300);
    ASSERT_EQ(OpenSoundStream(&s), 0);  // a resume opens it again
    // A full release also drops the image and resets the start and loop-back positions; stopping
    // afterwards still returns 0.
    ReleaseSound(&s);
    EXPECT_FALSE(s.buffer);
    EXPECT_TRUE(s.fileImage.empty());
    EXPECT_EQ(s.startPosition, 0);
    EXPECT_EQ(s.loopBackPosition, 0);
    EXPECT_EQ(StopSoundBuffer(&s), 0);
}

TEST(SoundStream, LevelPanAndFrequencyMappings) {
    struct Level {
        int32_t in, out;
    };
    // Each halving of the volume lowers the level by 1204: 128 gives -1204, 64 gives -2408. Zero
    // and below give -10000, and 300 is held at 0 like 256.
    for (const Level& v : {Level{256, 0}, Level{128, -1204}, Level{64, -2408}, Level{2, -8428}, Level{1, -9632},
                           Level{0, -10000}, Level{-5, -10000}, Level{300, 0}}) {
        EXPECT_EQ(VolumeToBufferLevel(v.in), v.out) << v.in;
    }
    // 256 is the centre at 0, 0 and 512 are the extremes, 128 and 384 mirror each other at -1204
    // and 1204, and -1 or 513 fall back to 0.
    for (const Level& p : {Level{0, -10000}, Level{128, -1204}, Level{256, 0}, Level{384, 1204}, Level{512, 10000},
                           Level{1, -9632}, Level{-1, 0}, Level{513, 0}}) {
        EXPECT_EQ(PanToBufferPan(p.in), p.out) << p.in;
    }
    // The factor scales the rate linearly from half at 0 to 1.5 times at 512: 128 gives 33075 and
    // 512 gives 66150. Out-of-range factors keep the base rate.
    for (const Level& f : {Level{0, 22050}, Level{128, 33075}, Level{256, 44100}, Level{512, 66150}, Level{-3, 44100},
                           Level{600, 44100}}) {
        EXPECT_EQ(FrequencyOfFactor(44100, f.in), static_cast<uint32_t>(f.out)) << f.in;
    }
    // The half is subtracted by integer division: 22051 / 2 = 11025, leaving 22051 - 11025 =
    // 11026.
    EXPECT_EQ(FrequencyOfFactor(22051, 0), 22051u - 11025u);
}

TEST(SoundStream, PanAndFrequencyReachThePlayingBuffer) {
    // A constant 8000 on both channels makes any level change visible per sample.
    const std::vector<int16_t> ref(2 * 2 * kSoundRate, 8000);
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindWave, MakeWav(2, 16, kSoundRate, Pcm16(ref))), 0);
    // Pan and frequency are set on the open buffer before it starts, and the harness output must
    // reflect both.
    EXPECT_EQ(SetBufferPan(&s, 0), 1);
    EXPECT_EQ(ApplySoundFrequency(&s, 0), 1);
    ASSERT_EQ(harness.Start(s), 0);
    const std::vector<int16_t> out = harness.PlayFor(s, kSoundRate);
    EXPECT_EQ(out[2 * 100], 8000);
    EXPECT_EQ(out[2 * 100 + 1], 0);  // pan 0 silences the right channel
    // An octave down: a second of output plays half a second of the sound.
    EXPECT_NEAR(static_cast<double>(s.playPosition), kStereo16BytesPerSecond / 2, 4.0);

    SoundSource none;
    // Without a buffer pan reports 0 while frequency still reports 1.
    EXPECT_EQ(SetBufferPan(&none, 0), 0);
    EXPECT_EQ(ApplySoundFrequency(&none, 0), 1);
}

TEST(SoundStream, FadeStepsTowardTheTarget) {
    struct Case {
        const char* what;
        int8_t state;
        int32_t startVolume, target, rate;
        uint32_t elapsed;
        int32_t volume;
        int8_t stateAfter;
    };
    // Volume is start + rate * elapsed / 1024, truncated toward zero. Example: 262 * 500 = 131000,
    // / 1024 = 127; 262 * 1001 / 1024 = 256.1 reaches the target and the state turns to playing.
    // Falling, -262 * 250 / 1024 = -63, so 256 - 63 = 193, and -1 * 1023 / 1024 truncates to 0.
    // 262144 * 60000 exceeds 32 bits, yet the result is the target 256.
    const Case cases[] = {
        {"fade-in halfway", kSoundFadingIn, 0, 256, 262, 500, 127, kSoundFadingIn},
        {"fade-in not yet there", kSoundFadingIn, 0, 256, 262, 1000, 255, kSoundFadingIn},
        {"fade-in reaches the target", kSoundFadingIn, 0, 256, 262, 1001, 256, kSoundPlaying},
        {"fade time 0 jumps at the first update", kSoundFadingIn, 0, 200, 200 * 1024, 1, 200, kSoundPlaying},
        {"falling to a lower target", kSoundFadingIn, 256, 128, -262, 250, 193, kSoundFadingIn},
        {"falls truncating toward zero", kSoundFadingIn, 256, 128, -1, 1023, 256, kSoundFadingIn},
        {"a long stall does not overflow", kSoundFadingIn, 0, 256, 262144, 60000, 256, kSoundPlaying},
        {"fade-out running", kSoundFadingOut, 256, 0, -131, 1000, 129, kSoundFadingOut},
        {"playing sounds do not fade", kSoundPlaying, 0, 256, 262, 500, 256, kSoundPlaying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundSource s;
        s.state = c.state;
        s.fadeStartVolume = c.startVolume;
        s.targetVolume = c.target;
        s.fadeRate = c.rate;
        // Starting 256 ticks before the clock wraps makes most elapsed times cross zero, so the
        // elapsed time must come from an unsigned difference.
        s.fadeStartTime = 0xFFFFFF00u;  // the clock wraps during the fade
        int32_t volume = -1;
        const int apply = UpdateSoundFade(&s, 0xFFFFFF00u + c.elapsed, &volume);
        // A sound that is only playing does not fade, and 0 tells the caller there is no volume to
        // apply.
        EXPECT_EQ(apply, c.state == kSoundPlaying ? 0 : 1);
        if (apply) {
            EXPECT_EQ(volume, c.volume);
        }
        EXPECT_EQ(s.volume, c.volume);
        EXPECT_EQ(s.state, c.stateAfter);
    }
}

TEST(SoundStream, FinishedFadeOutReleasesAndResetsVolumes) {
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindWave, MakeWav(1, 16, kSoundRate, Pcm16(Ramp16(44100)))), 0);
    ASSERT_EQ(harness.Start(s), 0);
    s.state = kSoundFadingOut;
    s.fadeStartVolume = 100;
    s.targetVolume = 0;
    s.previousTargetVolume = 40;
    // At -1024 a step per tick, 100 ticks take the volume from 100 to 0.
    s.fadeRate = -1024;
    s.fadeStartTime = 1000;
    int32_t volume = -1;
    EXPECT_EQ(UpdateSoundFade(&s, 1100, &volume), 1);
    EXPECT_EQ(volume, 0);
    // Reaching zero on a fade-out stops the sound, frees its buffer and image, and resets all the
    // volumes to 256.
    EXPECT_EQ(s.state, kSoundIdle);
    EXPECT_EQ(s.volume, 256);
    EXPECT_EQ(s.targetVolume, 256);
    EXPECT_EQ(s.previousTargetVolume, 256);
    EXPECT_EQ(s.fadeStartVolume, 0);
    EXPECT_FALSE(s.buffer);
    EXPECT_TRUE(s.fileImage.empty());
}

TEST(SoundStream, PausedSoundsStandStill) {
    struct Case {
        const char* what;
        uint8_t ownByte, allPaused;
        uint32_t pauseTime;
    };
    // The third case sets neither pause flag; the released buffers alone make the sound count as
    // paused.
    const Case cases[] = {
        {"paused by itself", 1, 0, 5000},
        {"all sounds paused", 0, 1, 5000},
        {"buffer given up under a paused folder", 0, 0, 5000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundHarness harness;
        SoundSource s;
        ASSERT_EQ(harness.Open(s, kSoundKindWave, MakeWav(1, 16, kSoundRate, Pcm16(Ramp16(44100)))), 0);
        // The buffers are given up before each case, as a pause does.
        ReleaseSoundPlayback(&s);  // a pause gives up the buffers
        s.state = kSoundFadingIn;
        s.paused = c.ownByte;
        gSoundsPaused = c.allPaused;
        s.pauseTime = c.pauseTime;
        s.fadeStartTime = 4000;
        s.fadeRate = 262;
        s.volume = 33;
        int32_t volume = -1;
        // While paused the fade does not advance; the 300 ticks since the pause are added to the
        // fade start and the pause time moves to now, so the fade resumes where it stopped.
        EXPECT_EQ(UpdateSoundFade(&s, 5300, &volume), 0);
        EXPECT_EQ(s.fadeStartTime, 4300u);  // moved on by the paused time
        EXPECT_EQ(s.pauseTime, 5300u);
        EXPECT_EQ(s.volume, 33);
        EXPECT_EQ(UpdateSoundPosition(&s), 0);  // no buffer, and no error for it
        EXPECT_EQ(RefillSoundBuffer(&s), 0);
        // The global pause flag is cleared at the end of each pass so it does not carry into the
        // next case or test.
        gSoundsPaused = 0;
    }
}

}  // namespace

// The decoder kept open from one half to the next gives the bytes of a decoder
// opened afresh and sought to the resume position for every half, across the
// loop point too; a seek in between drops it.
TEST(SoundStream, KeptOggDecoderGivesTheBytesOfAFreshOne) {
    SoundHarness harness;
    SoundSource kept, fresh;
    ASSERT_EQ(harness.Open(kept, kSoundKindOgg, OggFixture()), 0);
    ASSERT_EQ(harness.Open(fresh, kSoundKindOgg, OggFixture()), 0);
    // Both decode every half (no pass is played from kept samples).
    for (SoundSource* s : {&kept, &fresh}) DisableOggPcmCache(s);
    for (SoundSource* s : {&kept, &fresh}) ASSERT_EQ(SeekSoundStream(s, 300), 0);
    // One half of the play buffer is one second of bytes.
    const size_t half = static_cast<size_t>(kept.bytesPerSecond);
    // Five one-second halves from 300 ms cross the 1.5 s loop point more than once.
    for (int fill = 0; fill < 5; ++fill) {
        // Dropping the fresh source's kept decoder before each fill makes it open a new decoder
        // and seek; the kept source carries its decoder on.
        fresh.keptDecoder.reset();
        ASSERT_EQ(FillSoundHalf(&kept), 0);
        ASSERT_EQ(FillSoundHalf(&fresh), 0);
        ASSERT_NE(kept.keptDecoder, nullptr);
        ASSERT_EQ(kept.decodePosition, fresh.decodePosition) << "fill " << fill;
        ASSERT_EQ(0, std::memcmp(kept.stagingBuffer.get(), fresh.stagingBuffer.get(), half)) << "fill " << fill;
    }
    ASSERT_EQ(SeekSoundStream(&kept, 700), 0);
    // A seek drops the kept decoder, so the next fill opens afresh.
    EXPECT_EQ(kept.keptDecoder, nullptr);
    const size_t at = static_cast<size_t>(kept.decodePosition);
    const size_t carried = static_cast<size_t>(kept.carryCount);  // bytes of the last half come first
    ASSERT_EQ(FillSoundHalf(&kept), 0);
    const std::vector<int16_t>& ref = OggReference();
    // The staging buffer starts with the carried bytes; the newly decoded samples follow them and
    // must match the reference from frame `at` on.
    const auto* samples = reinterpret_cast<const int16_t*>(kept.stagingBuffer.get() + carried);
    EXPECT_TRUE(std::equal(samples, samples + 2 * 1000, ref.begin() + 2 * at));
}
