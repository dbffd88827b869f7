// Damaged Ogg Vorbis pages never reach the decoding library: damage among the
// sound pages ends what it is given in a hole, damaged headers, pages after the
// stream's end and headers the library mishandles are refused. A cut last page
// is left out and the rest plays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "media/ogg_image_check.h"
#include "media/sound_stream.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/ogg_pages.h"
#include "tests/support/test_paths.h"
#include "tools/lib/sound_stream_fuzz.h"

namespace {

// 1 s of stereo, encoded once.
const std::vector<uint8_t>& CheckedOgg() {
    static const std::vector<uint8_t> image = EncodeOgg(2, kSoundRate, MakeSignal(2, 44100, 0.4f, 3));
    return image;
}

std::vector<uint8_t> Span(const std::vector<uint8_t>& image, OggPageSpan page) {
    return {image.begin() + long(page.at), image.begin() + long(page.at + page.size)};
}

// The image with its pages rearranged: `order` lists page numbers.
std::vector<uint8_t> Rearranged(const std::vector<uint8_t>& image, const std::vector<size_t>& order) {
    const std::vector<OggPageSpan> pages = OggPagesOf(image);
    std::vector<uint8_t> out;
    for (size_t k : order) {
        const std::vector<uint8_t> page = Span(image, pages[k]);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

std::vector<size_t> AllPages(const std::vector<uint8_t>& image) {
    std::vector<size_t> order(OggPagesOf(image).size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    return order;
}

// Changes a page header field and gives the pages their checksums again, as a
// writer with a fault would leave them.
std::vector<uint8_t> WithField(std::vector<uint8_t> image, size_t page, size_t offset, uint32_t value) {
    const OggPageSpan span = OggPagesOf(image)[page];
    for (int b = 0; b < 4; ++b) image[span.at + offset + size_t(b)] = uint8_t(value >> (8 * b));
    RepairOggPageChecksums(image.data(), image.size());
    return image;
}

// The byte at `offset` of page `page`'s body flipped.
std::vector<uint8_t> WithBodyByteFlipped(const std::vector<uint8_t>& image, size_t page, size_t offset) {
    const OggPageSpan span = OggPagesOf(image)[page];
    EXPECT_LT(span.headerSize + offset, span.size);
    return WithOggBodyByteFlipped(image, span, offset);
}

// Damage among the sound pages is a hole in the sound, not a refusal: the
// library is given the pages before it, and the stream knows that its end is
// a hole.
TEST(OggImageCheck, DamagedSoundPagesEndTheUsableImageInAHole) {
    const std::vector<uint8_t>& good = CheckedOgg();
    const std::vector<OggPageSpan> pages = OggPagesOf(good);
    const std::vector<size_t> all = AllPages(good);
    ASSERT_GE(all.size(), 6u);
    const size_t last = all.size() - 1;
    // Page 2 holds the first sound packets; the damage comes after it.
    std::vector<size_t> dropped = all, repeated = all, swapped = all;
    dropped.erase(dropped.begin() + 3);
    repeated.insert(repeated.begin() + 4, 3);
    std::swap(swapped[3], swapped[4]);
    std::vector<uint8_t> gap = good;
    gap.insert(gap.begin() + long(pages[3].at), 17, uint8_t{0x5A});
    std::vector<uint8_t> beginsAgain = good;
    beginsAgain[pages[3].at + 5] |= 2;
    RepairOggPageChecksums(beginsAgain.data(), beginsAgain.size());

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        size_t usable;  // where the pages before the damage end
        bool sounds;    // whether those pages hold any sound
    };
    const Case cases[] = {
        {"a page whose checksum fails", WithBodyByteFlipped(good, 3, 100), pages[3].at, true},
        {"the first sound page's checksum fails", WithBodyByteFlipped(good, 2, 100), pages[2].at, false},
        {"a page dropped", Rearranged(good, dropped), pages[3].at, true},
        {"a page repeated", Rearranged(good, repeated), pages[4].at, true},
        {"two pages swapped", Rearranged(good, swapped), pages[3].at, true},
        {"bytes between two pages", gap, pages[3].at, true},
        {"a page of another serial number", WithField(good, 3, 14, 0x1234), pages[3].at, true},
        {"a page beginning the stream again", beginsAgain, pages[3].at, true},
        {"a granule position going back", WithField(good, last, 6, 1), pages[last].at, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t usable = 1;
        bool endsInHole = false;
        EXPECT_EQ(CheckOggImage(c.image.data(), c.image.size(), &usable, &endsInHole), 0);
        EXPECT_EQ(usable, c.usable);
        EXPECT_TRUE(endsInHole);
        SoundHarness harness;
        SoundSource s;
        ASSERT_EQ(harness.Open(s, kSoundKindOgg, c.image), 0);
        EXPECT_EQ(s.fileSize, c.usable);
        EXPECT_TRUE(s.endsInHole);
        EXPECT_EQ(s.length > 0, c.sounds);
        EXPECT_LT(s.length, 1000);
        // All of it lies in the first half: the start's decode reaches the
        // hole, which is reported at once when no sound lies before it, else
        // when the play gets there.
        if (!c.sounds) {
            EXPECT_EQ(harness.Start(s), -90001);
            continue;
        }
        ASSERT_EQ(harness.Start(s), 0);
        harness.PlayFor(s, kSoundRate);
        EXPECT_EQ(harness.lastError, -90001);
    }
}

// A sound with one damaged page in its middle plays what lies before it, and
// the decode that reaches the damage reports the hole (-90001), also after a
// pause has opened the usable part again.
TEST(OggImageCheck, ASoundPlaysUpToADamagedPageAndReportsTheHoleThere) {
    // 4 s, so that the damage lies past the two halves the start fills.
    static const std::vector<uint8_t> good = EncodeOgg(2, kSoundRate, MakeSignal(2, 4 * 44100, 0.4f, 4));
    const std::vector<int16_t> reference = DecodeOggStraight(good);
    const std::vector<OggPageSpan> pages = OggPagesOf(good);
    size_t damagedPage = 0;
    while (damagedPage < pages.size() && OggPageGranule(good, pages[damagedPage]) < 5 * 44100 / 2) ++damagedPage;
    ASSERT_LT(damagedPage + 1, pages.size());
    const std::vector<uint8_t> damaged = WithBodyByteFlipped(good, damagedPage, 20);

    for (const bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "resumed" : "played straight");
        SoundHarness harness;
        SoundSource s;
        ASSERT_EQ(harness.Open(s, kSoundKindOgg, damaged), 0);
        EXPECT_EQ(s.fileSize, pages[damagedPage].at);
        // The length is what the usable pages hold: up to the damaged page.
        EXPECT_EQ(s.length, OggPageGranule(good, pages[damagedPage - 1]) * 1000 / 44100);
        if (resumed) {
            ReleaseSoundPlayback(&s);
            ASSERT_EQ(OpenSoundStream(&s), 0);
        }
        ASSERT_EQ(harness.Start(s), 0);  // the first two seconds decode
        const std::vector<int16_t> out = harness.PlayFor(s, 4 * kSoundRate);
        EXPECT_EQ(harness.lastError, -90001);
        // The first second came out as the undamaged file decodes.
        ASSERT_GE(reference.size(), 2u * kSoundRate);
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2 * kSoundRate, reference.begin()));
    }
}

// What the open itself cannot read is refused before the decoder: damage in
// the header packets, pages after the stream's last one, a chained stream.
TEST(OggImageCheck, DamagedHeadersAndWhatFollowsTheStreamAreRefused) {
    const std::vector<uint8_t>& good = CheckedOgg();
    const std::vector<OggPageSpan> pages = OggPagesOf(good);
    // The lacing of page 1 claims one byte more than its body: the header
    // packets are misread and the next page no longer starts where it should.
    std::vector<uint8_t> longLacing = good;
    longLacing[pages[1].at + 27] += 1;
    RepairOggPageChecksums(longLacing.data(), longLacing.size());
    std::vector<uint8_t> noHeaders(good.begin() + long(pages[1].at), good.end());
    // Another stream's pages after this one's, and a second stream chained on,
    // also behind damage.
    std::vector<uint8_t> foreign = good;
    const std::vector<uint8_t> other = EncodeOgg(2, kSoundRate, MakeSignal(2, 4410, 0.2f, 9), 7);
    const std::vector<OggPageSpan> otherPages = OggPagesOf(other);
    foreign.insert(foreign.end(), other.begin() + long(otherPages[2].at), other.end());
    std::vector<uint8_t> chained = good;
    chained.insert(chained.end(), other.begin(), other.end());
    std::vector<uint8_t> chainedAfterDamage = WithBodyByteFlipped(good, 3, 10);
    chainedAfterDamage.insert(chainedAfterDamage.end(), other.begin(), other.end());

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int code;
    };
    const Case cases[] = {
        // A letter of the vendor's name in the comment header: only the
        // checksum tells it from a sound header (a flipped codebook byte
        // would also fail the codebook check).
        {"a header page whose checksum fails", WithBodyByteFlipped(good, 1, 12), -1030},
        {"lacing longer than the page body", longLacing, -1030},
        {"no header pages", noHeaders, -1030},
        {"another stream's pages after the first", foreign, -1030},
        {"a second stream chained on", chained, -1045},
        {"a second stream chained on after a damaged page", chainedAfterDamage, -1045},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t usable = 1;
        bool endsInHole = false;
        EXPECT_EQ(CheckOggImage(c.image.data(), c.image.size(), &usable, &endsInHole), c.code);
        SoundHarness harness;
        SoundSource s;
        EXPECT_EQ(harness.Open(s, kSoundKindOgg, c.image), c.code);
        EXPECT_FALSE(s.buffer);
    }
}

TEST(OggImageCheck, ACutLastPageOrPaddingIsLeftOutAndTheRestPlays) {
    const std::vector<uint8_t>& good = CheckedOgg();
    size_t usable = 0;
    bool endsInHole = true;
    ASSERT_EQ(CheckOggImage(good.data(), good.size(), &usable, &endsInHole), 0);
    EXPECT_EQ(usable, good.size());
    EXPECT_FALSE(endsInHole);
    const OggPageSpan lastPage = OggPagesOf(good).back();
    std::vector<uint8_t> padded = good;
    padded.insert(padded.end(), 300, uint8_t{0});
    const struct {
        const char* what;
        std::vector<uint8_t> image;
        size_t usable;
    } cases[] = {
        {"cut in the last page's header", {good.begin(), good.begin() + long(lastPage.at + 5)}, lastPage.at},
        {"cut in its lacing", {good.begin(), good.begin() + long(lastPage.at + 30)}, lastPage.at},
        {"cut before its last byte", {good.begin(), good.begin() + long(lastPage.at + lastPage.size - 1)}, lastPage.at},
        {"zero bytes after the last page", padded, good.size()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint8_t>& image = c.image;
        ASSERT_EQ(CheckOggImage(image.data(), image.size(), &usable, &endsInHole), 0);
        EXPECT_EQ(usable, c.usable);
        EXPECT_FALSE(endsInHole);
        SoundHarness harness;
        SoundSource s;
        ASSERT_EQ(harness.Open(s, kSoundKindOgg, image), 0);
        EXPECT_EQ(s.fileSize, c.usable);
        EXPECT_GT(s.length, 0);
        ASSERT_EQ(harness.Start(s), 0);
        harness.PlayFor(s, kSoundRate);
        EXPECT_EQ(harness.lastError, 0);
    }
}

// A setup header with a codebook whose code lengths leave part of the code
// unused, its pages' checksums made to match (found by fuzzing the library
// alone): the library refuses the codebook when it first sets up, leaves it
// zeroed, and a program that seeks and reads again divided by zero. The sound
// never reaches the library.
TEST(OggImageCheck, IncompleteCodebookIsRefusedBeforeTheLibraryDividesByZero) {
    std::ifstream in(std::string(QORVEL_SOURCE_DIR) + "/tests/media/fixtures/incomplete_codebook.ogg", std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t usable = 0;
    bool endsInHole = false;
    EXPECT_EQ(CheckOggImage(image.data(), image.size(), &usable, &endsInHole), -1030);
    // Loaded as a game would, it ends in the open's numbered error.
    std::vector<uint8_t> input{0};
    input.insert(input.end(), image.begin(), image.end());
    const SoundFuzzOutcome outcome = RunSoundStreamOnBytes(kSoundKindOgg, input.data(), input.size());
    EXPECT_EQ(outcome.openResult, -1030);
}

}  // namespace
