// Damaged Ogg Vorbis images are refused before the decoding library sees them:
// holes, foreign or repeated pages, bad checksums and headers the library
// mishandles. A cut last page is left out and the rest plays.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "media/ogg_image_check.h"
#include "media/sound_stream.h"
#include "tests/media/sound_fixtures.h"
#include "tests/support/test_paths.h"
#include "tools/lib/sound_stream_fuzz.h"

namespace {

// 0.5 s of stereo, encoded once.
const std::vector<uint8_t>& CheckedOgg() {
    static const std::vector<uint8_t> image = EncodeOgg(2, kSoundRate, MakeSignal(2, 22050, 0.4f, 3));
    return image;
}

struct PageSpan {
    size_t at, size;
};

std::vector<PageSpan> PagesOf(const std::vector<uint8_t>& image) {
    std::vector<PageSpan> pages;
    size_t at = 0;
    while (at + 27 <= image.size()) {
        const size_t segments = image[at + 26];
        size_t body = 0;
        for (size_t i = 0; i < segments; ++i) body += image[at + 27 + i];
        pages.push_back({at, 27 + segments + body});
        at += 27 + segments + body;
    }
    return pages;
}

std::vector<uint8_t> Span(const std::vector<uint8_t>& image, PageSpan page) {
    return {image.begin() + long(page.at), image.begin() + long(page.at + page.size)};
}

// The image with its pages rearranged: `order` lists page numbers.
std::vector<uint8_t> Rearranged(const std::vector<uint8_t>& image, const std::vector<size_t>& order) {
    const std::vector<PageSpan> pages = PagesOf(image);
    std::vector<uint8_t> out;
    for (size_t k : order) {
        const std::vector<uint8_t> page = Span(image, pages[k]);
        out.insert(out.end(), page.begin(), page.end());
    }
    return out;
}

std::vector<size_t> AllPages(const std::vector<uint8_t>& image) {
    std::vector<size_t> order(PagesOf(image).size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    return order;
}

// Changes a page header field and gives the pages their checksums again, as a
// writer with a fault would leave them.
std::vector<uint8_t> WithField(std::vector<uint8_t> image, size_t page, size_t offset, uint32_t value) {
    const PageSpan span = PagesOf(image)[page];
    for (int b = 0; b < 4; ++b) image[span.at + offset + size_t(b)] = uint8_t(value >> (8 * b));
    RepairOggPageChecksums(image.data(), image.size());
    return image;
}

TEST(OggImageCheck, DamagedImagesAreRefusedBeforeTheDecoder) {
    const std::vector<uint8_t>& good = CheckedOgg();
    const std::vector<size_t> all = AllPages(good);
    ASSERT_GE(all.size(), 4u);
    const size_t last = all.size() - 1;

    std::vector<size_t> dropped = all, repeated = all, swapped = all;
    dropped.erase(dropped.begin() + 2);
    repeated.insert(repeated.begin() + 2, 2);
    std::swap(swapped[2], swapped[3]);
    std::vector<uint8_t> badChecksum = good;
    badChecksum[PagesOf(good)[2].at + 40] ^= 0x10;
    std::vector<uint8_t> gap = good;
    gap.insert(gap.begin() + long(PagesOf(good)[2].at), 17, uint8_t{0x5A});
    // The lacing of page 1 claims one byte more than its body: the next page no
    // longer starts where it should.
    std::vector<uint8_t> longLacing = good;
    longLacing[PagesOf(good)[1].at + 27] += 1;
    RepairOggPageChecksums(longLacing.data(), longLacing.size());
    std::vector<uint8_t> noHeaders(good.begin() + long(PagesOf(good)[1].at), good.end());
    // Another stream's pages after this one's, and a second stream chained on.
    std::vector<uint8_t> foreign = good;
    const std::vector<uint8_t> other = EncodeOgg(2, kSoundRate, MakeSignal(2, 4410, 0.2f, 9), 7);
    const std::vector<PageSpan> otherPages = PagesOf(other);
    foreign.insert(foreign.end(), other.begin() + long(otherPages[2].at), other.end());
    std::vector<uint8_t> chained = good;
    chained.insert(chained.end(), other.begin(), other.end());

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        int code;
    };
    const Case cases[] = {
        {"a page dropped", Rearranged(good, dropped), -1030},
        {"a page repeated", Rearranged(good, repeated), -1030},
        {"two pages swapped", Rearranged(good, swapped), -1030},
        {"a page whose checksum fails", badChecksum, -1030},
        {"bytes between two pages", gap, -1030},
        {"lacing longer than the page body", longLacing, -1030},
        {"no header pages", noHeaders, -1030},
        {"a page of another serial number", WithField(good, 2, 14, 0x1234), -1030},
        {"a granule position going back", WithField(good, last, 6, 1), -1030},
        {"another stream's pages after the first", foreign, -1030},
        {"a second stream chained on", chained, -1045},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        size_t usable = 1;
        EXPECT_EQ(CheckOggImage(c.image.data(), c.image.size(), &usable), c.code);
        SoundHarness harness;
        SoundSource s;
        EXPECT_EQ(harness.Open(s, kSoundKindOgg, c.image), c.code);
        EXPECT_FALSE(s.buffer);
    }
}

TEST(OggImageCheck, ACutLastPageOrPaddingIsLeftOutAndTheRestPlays) {
    const std::vector<uint8_t>& good = CheckedOgg();
    size_t usable = 0;
    ASSERT_EQ(CheckOggImage(good.data(), good.size(), &usable), 0);
    EXPECT_EQ(usable, good.size());
    const PageSpan lastPage = PagesOf(good).back();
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
        ASSERT_EQ(CheckOggImage(image.data(), image.size(), &usable), 0);
        EXPECT_EQ(usable, c.usable);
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
    EXPECT_EQ(CheckOggImage(image.data(), image.size(), &usable), -1030);
    // Loaded as a game would, it ends in the open's numbered error.
    std::vector<uint8_t> input{0};
    input.insert(input.end(), image.begin(), image.end());
    const SoundFuzzOutcome outcome = RunSoundStreamOnBytes(kSoundKindOgg, input.data(), input.size());
    EXPECT_EQ(outcome.openResult, -1030);
}

}  // namespace
