// A short Ogg sound whose whole decode is kept plays its later passes from
// memory: every fill, seek and loop must give exactly what the decoder gives.
// Each case runs one sound with the kept samples and one held to the decoder
// side by side and compares every half and every position.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/ogg_pcm_cache.h"
#include "media/sound_stream.h"
#include "tests/media/sound_fixtures.h"

namespace {

const std::vector<uint8_t>& StereoOgg() {
    static const std::vector<uint8_t> image = EncodeOgg(2, 44100, MakeSignal(2, 66150, 0.4f));
    return image;
}
// Another rate and frame size: 1.3 s of 22.05 kHz mono.
const std::vector<uint8_t>& MonoOgg() {
    static const std::vector<uint8_t> image = EncodeOgg(1, 22050, MakeSignal(1, 28665, 0.5f, 7));
    return image;
}

struct Pair {
    SoundSource cached, decoded;
};

int OpenPair(SoundHarness& harness, Pair& p, const std::vector<uint8_t>& image) {
    if (const int opened = harness.Open(p.cached, kSoundKindOgg, image); opened != 0) return opened;
    if (const int opened = harness.Open(p.decoded, kSoundKindOgg, image); opened != 0) return opened;
    DisableOggPcmCache(&p.decoded);
    return 0;
}

// Plays the cached sound from the start until its whole decode is kept.
void Warm(SoundSource& s) {
    ASSERT_EQ(SeekSoundStream(&s, 0), 0);
    s.decodeLoopCount = 0;
    for (int fill = 0; fill < 4 && !CompleteOggPcmCache(&s); ++fill) {
        s.fillOffset = fill % 2 ? s.bufferSize / 2 : 0;
        ASSERT_EQ(FillSoundHalf(&s), 0);
    }
    ASSERT_NE(CompleteOggPcmCache(&s), nullptr);
}

void ExpectSameFill(Pair& p, int fill) {
    SCOPED_TRACE("fill " + std::to_string(fill));
    for (SoundSource* s : {&p.cached, &p.decoded}) s->fillOffset = fill % 2 ? s->bufferSize / 2 : 0;
    ASSERT_EQ(FillSoundHalf(&p.cached), FillSoundHalf(&p.decoded));
    EXPECT_EQ(p.cached.decodePosition, p.decoded.decodePosition);
    EXPECT_EQ(p.cached.decodedPosition, p.decoded.decodedPosition);
    EXPECT_EQ(p.cached.decodeLoopCount, p.decoded.decodeLoopCount);
    EXPECT_EQ(p.cached.leadInSilence, p.decoded.leadInSilence);
    ASSERT_EQ(p.cached.carryCount, p.decoded.carryCount);
    const size_t bytes = static_cast<size_t>(p.cached.bytesPerSecond + p.cached.carryCount);
    ASSERT_TRUE(p.cached.stagingBuffer && p.decoded.stagingBuffer);
    EXPECT_EQ(0, std::memcmp(p.cached.stagingBuffer.get(), p.decoded.stagingBuffer.get(), bytes));
}

TEST(OggPcmCache, KeptSamplesPlayExactlyAsTheDecoder) {
    struct Case {
        const char* what;
        bool mono;
        bool warm;  // the whole decode is kept before the first compared fill
        int32_t start, end, loopBack, loops;
    };
    const Case cases[] = {
        {"kept while it plays, endless", false, false, 0, 1500, 0, 0},
        {"endless loop of the whole sound", false, true, 0, 1500, 0, 0},
        {"start, end and loop-back inside the sound", false, true, 300, 1200, 700, 0},
        {"end positions that cut packets", false, true, 0, 1237, 411, 0},
        {"a one-millisecond end ends each pass at once", false, true, 0, 1, 0, 0},
        {"lead-in silence before the start and the loop-back", false, true, -250, 1500, -100, 0},
        {"three plays, then silence", false, true, 100, 1500, 0, 3},
        {"start past the end is clamped", false, true, 1499, 1500, 1498, 0},
        {"mono at another rate", true, true, 200, 1300, 900, 0},
        {"mono kept while it plays, twice", true, false, 0, 1300, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoundHarness harness;
        Pair p;
        ASSERT_EQ(OpenPair(harness, p, c.mono ? MonoOgg() : StereoOgg()), 0);
        if (c.warm) Warm(p.cached);
        for (SoundSource* s : {&p.cached, &p.decoded}) {
            s->carryCount = 0;
            s->leadInSilence = 0;
            s->endPosition = std::min<int32_t>(c.end, static_cast<int32_t>(s->length));
            s->loopBackPosition = c.loopBack;
            s->decodeLoopCount = c.loops;
            ASSERT_EQ(SeekSoundStream(s, c.start), 0);
        }
        ASSERT_EQ(p.cached.decodePosition, p.decoded.decodePosition);
        for (int fill = 0; fill < 7; ++fill) ExpectSameFill(p, fill);
        if (c.warm) {
            EXPECT_EQ(p.cached.keptDecoder, nullptr) << "the decoder was still used";
        }
        EXPECT_NE(p.decoded.keptDecoder, nullptr);
    }
}

// Seeks land on the decoder's frame, also at the edges of the sound.
TEST(OggPcmCache, SeeksLandWhereTheDecoderLands) {
    SoundHarness harness;
    Pair p;
    ASSERT_EQ(OpenPair(harness, p, StereoOgg()), 0);
    Warm(p.cached);
    for (const int32_t ms : {0, 1, 10, 333, 700, 1001, 1489, 1490, 1500, 99999, -250}) {
        SCOPED_TRACE(ms);
        for (SoundSource* s : {&p.cached, &p.decoded}) {
            s->leadInSilence = 0;
            ASSERT_EQ(SeekSoundStream(s, ms), 0);
        }
        EXPECT_EQ(p.cached.decodePosition, p.decoded.decodePosition);
        EXPECT_EQ(p.cached.decodedPosition, p.decoded.decodedPosition);
        EXPECT_EQ(p.cached.leadInSilence, p.decoded.leadInSilence);
    }
}

// What is kept stays through a pause and goes with the file image; a stream
// cut short plays the same from memory as from the decoder.
TEST(OggPcmCache, KeptOnlyForAWholeStreamAndDroppedWithTheImage) {
    SoundHarness harness;
    SoundSource s;
    ASSERT_EQ(harness.Open(s, kSoundKindOgg, StereoOgg()), 0);
    Warm(s);
    ReleaseSoundPlayback(&s);
    EXPECT_NE(CompleteOggPcmCache(&s), nullptr) << "a pause keeps the image and what was decoded from it";
    ReleaseSound(&s);
    EXPECT_EQ(s.pcmCache, nullptr);

    std::vector<uint8_t> cut = StereoOgg();
    cut.resize(cut.size() * 2 / 3);
    Pair p;
    ASSERT_EQ(OpenPair(harness, p, cut), 0);
    for (SoundSource* s2 : {&p.cached, &p.decoded}) ASSERT_EQ(SeekSoundStream(s2, 0), 0);
    for (int fill = 0; fill < 5; ++fill) ExpectSameFill(p, fill);
}

}  // namespace
