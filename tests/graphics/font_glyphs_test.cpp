// The font list, the glyph tables, rasterising against the installed IPA
// fonts and the measuring rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "graphics/fonts.h"
#include "platform/glyph_rasterizer.h"
#include "tests/support/test_paths.h"

namespace {

// "ＭＳ ゴシック", "ＭＳ Ｐゴシック", "ＭＳ 明朝"
const char kGothic[] = "\x82\x6C\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kProportionalGothic[] = "\x82\x6C\x82\x72\x20\x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E";
const char kMincho[] = "\x82\x6C\x82\x72\x20\x96\xBE\x92\xA9";
const char kHiraganaA[] = "\x82\xA0";  // あ

int32_t InkPixels(const GlyphRenderSlot& slot) {
    int32_t n = 0;
    for (uint8_t b : slot.bits) n += 8 - __builtin_popcount(b);
    return n;
}

// Where the ink of a glyph bitmap lies: its bounding box and how many pixels
// it has.
struct Ink {
    int32_t left = -1, top = -1, right = -1, bottom = -1;
    int32_t pixels = 0;
    int32_t Width() const { return pixels ? right - left + 1 : 0; }
    int32_t Height() const { return pixels ? bottom - top + 1 : 0; }
};

std::ostream& operator<<(std::ostream& out, const Ink& ink) {
    return out << "ink columns " << ink.left << ".." << ink.right << ", rows " << ink.top << ".." << ink.bottom
               << ", " << ink.pixels << " pixels";
}

Ink InkOf(const GlyphRenderSlot& slot) {
    Ink ink;
    const int32_t rowBytes = slot.side / 8;
    for (int32_t y = 0; y < slot.side; ++y)
        for (int32_t x = 0; x < slot.side; ++x) {
            if (slot.bits[static_cast<size_t>(y) * rowBytes + x / 8] & (0x80 >> (x % 8))) continue;
            if (ink.pixels++ == 0) ink.left = ink.right = x, ink.top = ink.bottom = y;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

class FontTest : public testing::Test {
protected:
    static void SetUpTestSuite() { BuildFontList(); }
    void SetUp() override { SetCurrentFontSlot(0); }
    void SelectFace(const char* name) { ASSERT_EQ(SelectFontByName(name), 1); }
    void TearDown() override {
        SetCurrentFontSlot(0);
        SelectFontByIndex(0);
    }
};

TEST(GlyphTables, SideCoverageAndAlphaSteps) {
    InitGlyphRendering();
    EXPECT_EQ(gGlyphBitmapSide[0], 64);
    EXPECT_EQ(gGlyphBitmapSide[20], 128);
    EXPECT_EQ(gGlyphBitmapSide[24], 160);
    EXPECT_EQ(gGlyphBitmapSide[256], 1088);
    for (int s = 0; s <= 256; ++s) {
        EXPECT_EQ(gGlyphBitmapSide[s] % 32, 0);
        EXPECT_GE(gGlyphBitmapSide[s], 4 * s + 32) << s;
    }
    EXPECT_EQ(gGlyphCoverageTable[0x00], 0x404);
    EXPECT_EQ(gGlyphCoverageTable[0xFF], 0);
    EXPECT_EQ(gGlyphCoverageTable[0xF0], 4);
    EXPECT_EQ(gGlyphCoverageTable[0x0F], 0x400);
    EXPECT_EQ(gGlyphCoverageTable[0x5A], 0x202);  // 0101 1010
    EXPECT_EQ(gGlyphAlphaSteps[0], 0);
    EXPECT_EQ(gGlyphAlphaSteps[1], 18);
    EXPECT_EQ(gGlyphAlphaSteps[14], 252);
    EXPECT_EQ(gGlyphAlphaSteps[15], 255);
    EXPECT_EQ(gGlyphAlphaSteps[31], 255);
}

TEST(GlyphMeasure, RulesByPitch) {
    struct Case {
        int8_t pitch;
        bool smoothed, oneByte;
        int32_t size, lineHeight, side, right, top;
        int32_t width, height;
    };
    const Case cases[] = {
        // Proportional: ink extent over the reduction factor plus 4, capped by the cell.
        {1, true, false, 20, 20, 128, 70, 10, 20, 20},   // 70/4+4 = 21 -> 20; (128-10)/4+4 -> 20
        {1, true, true, 20, 20, 128, 30, 100, 11, 11},   // 30/4+4 = 11; 28/4+4 = 11
        {1, false, true, 20, 24, 64, 9, 50, 13, 18},     // 9+4; 14+4
        {1, true, true, 20, 20, 128, -1, -1, 4, 4},      // no ink (a space)
        {1, true, true, 3, 2, 64, -1, -1, 3, 2},
        // Fixed pitch: half the size for one byte, the size for two, whatever the drawing.
        {0, true, true, 21, 30, 128, 5, 5, 10, 30},
        {0, true, false, 21, 30, 128, 5, 5, 21, 30},
        // Any other pitch: 4 x 4 at most.
        {-1, true, false, 20, 20, 128, 70, 10, 4, 4},
        {-1, true, false, 2, 3, 64, 70, 10, 2, 3},
    };
    for (const Case& c : cases) {
        int32_t w = -9, h = -9;
        MeasureGlyph(c.pitch, c.smoothed, c.oneByte, c.size, c.lineHeight, c.side, c.right, c.top, &w, &h);
        EXPECT_EQ(w, c.width) << int(c.pitch) << " " << c.size << " " << c.right;
        EXPECT_EQ(h, c.height) << int(c.pitch) << " " << c.size << " " << c.top;
    }
}

TEST_F(FontTest, StandardFacesComeFirstAndEverySlotStartsOnTheGothic) {
    ASSERT_GE(GetFontCount(), 5) << "the IPA fonts must be installed";
    EXPECT_STREQ(GetFontName(0), kGothic);
    EXPECT_EQ(GetFontScriptFlag(0), 0);
    EXPECT_EQ(gFontList.entries[0].pitchFlag, 0);  // fixed pitch
    EXPECT_EQ(gFontList.entries[2].pitchFlag, 1);  // the proportional gothic
    for (const FontSlot& slot : gFontSlots) EXPECT_EQ(slot.selectedFont, 0);
    // Names are compared byte for byte; an unknown one changes nothing.
    SelectFontByIndex(3);
    EXPECT_EQ(SelectFontByName("\x82\x6C\x82\x72\x20\x96\xBE"), 0);
    EXPECT_EQ(GetSelectedFontIndex(), 3);
    EXPECT_EQ(SelectFontByIndex(GetFontCount()), 0);
    EXPECT_EQ(SelectFontByIndex(-1), 0);
    EXPECT_EQ(GetSelectedFontIndex(), 3);
    EXPECT_STREQ(GetFontName(GetFontCount()), "");
}

// What any correct rasteriser of the installed Japanese fonts draws, whatever
// its version: the ink lies in the character's cell (at four times the size
// when smoothed), a kana or kanji fills most of its square and sits in its
// middle, a Latin capital fills the height of a capital in a half-width cell,
// the strokes cover part of the box and not all of it. A glyph placed,
// scaled or cut wrongly, or drawn from the wrong face, breaks one of these.
TEST_F(FontTest, RenderedGlyphsFillTheirCellsAsTheirShapesDo) {
    enum Shape { kSquare, kCapital, kNarrow };
    struct Case {
        const char* face;
        const char* text;
        int32_t size;
        int32_t bold;
        uint8_t smoothing;
        Shape shape;
        int32_t width, height;  // as measured for the text (0: any from 5 to half the size)
    };
    const Case cases[] = {
        {kGothic, kHiraganaA, 20, 0, 0, kSquare, 20, 20},
        {kGothic, kHiraganaA, 20, 0, 1, kSquare, 20, 20},
        {kGothic, "A", 20, 0, 1, kCapital, 10, 20},
        {kProportionalGothic, "i", 24, 0, 1, kNarrow, 0, 24},
        {kProportionalGothic, kHiraganaA, 24, 1, 1, kSquare, 24, 24},
        {kMincho, "\x8A\xBF", 32, 0, 0, kSquare, 32, 32},  // 漢
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.size << (c.bold ? " bold" : "")
                                        << (c.smoothing ? " smoothed" : " hard-edged"));
        SelectFace(c.face);
        int32_t w = 0, h = 0;
        ASSERT_EQ(RasterizeGlyph(c.text, c.size, c.size, c.bold, c.smoothing, &w, &h), 0);
        const GlyphRenderSlot& slot = gGlyphRenderSlots[0];
        EXPECT_EQ(slot.side, gGlyphBitmapSide[c.size]);
        if (c.width) {
            EXPECT_EQ(w, c.width);
        } else {
            EXPECT_GE(w, 5);
            EXPECT_LE(w, c.size / 2);
        }
        EXPECT_EQ(h, c.height);

        const Ink ink = InkOf(slot);
        SCOPED_TRACE(testing::Message() << ink);
        ASSERT_GT(ink.pixels, 0);
        const int32_t cell = (c.smoothing ? 4 : 1) * c.size;
        const int32_t cellWidth = c.shape == kSquare ? cell : cell / 2;
        EXPECT_LT(ink.right, cellWidth) << "ink beyond the character's cell";
        EXPECT_LT(ink.bottom, cell) << "ink below the line";
        const double area = double(ink.Width()) * ink.Height();
        EXPECT_GT(ink.pixels, 0.1 * area) << "strokes too thin for their box";
        // (A narrow letter is little more than its stem.)
        if (c.shape != kNarrow) {
            EXPECT_LT(ink.pixels, 0.7 * area) << "a filled box rather than strokes";
        }
        switch (c.shape) {
        case kSquare:
            EXPECT_GE(ink.Width(), 0.7 * cell);
            EXPECT_GE(ink.Height(), 0.7 * cell);
            EXPECT_LE(std::abs(ink.left + ink.right + 1 - cell), cell / 5) << "not centred across the cell";
            EXPECT_LE(std::abs(ink.top + ink.bottom + 1 - cell), cell / 4) << "not centred down the cell";
            break;
        case kCapital:
            EXPECT_GE(ink.Height(), 0.5 * cell);
            EXPECT_LE(ink.Height(), 0.85 * cell);
            EXPECT_GE(ink.Width(), 0.5 * cellWidth);
            break;
        case kNarrow:
            EXPECT_GE(ink.Height(), 0.5 * cell);
            EXPECT_LE(ink.Width(), cell / 4);
            break;
        }
    }
}

// The same character in other styles: smoothing draws it at four times the
// size, bold thickens its strokes in place, another face draws other shapes.
TEST_F(FontTest, StylesChangeTheInkAsTheySay) {
    const auto draw = [&](const char* face, int32_t size, int32_t bold, uint8_t smoothing) {
        SelectFace(face);
        int32_t w = 0, h = 0;
        RasterizeGlyph("\x8A\xBF", size, size, bold, smoothing, &w, &h);  // 漢
        return std::pair(InkOf(gGlyphRenderSlots[0]), gGlyphRenderSlots[0].bits);
    };
    const auto [hard, hardBits] = draw(kGothic, 24, 0, 0);
    const auto [smooth, smoothBits] = draw(kGothic, 24, 0, 1);
    const auto [bold, boldBits] = draw(kGothic, 24, 1, 1);
    const auto [mincho, minchoBits] = draw(kMincho, 24, 0, 1);
    SCOPED_TRACE(testing::Message() << "hard-edged: " << hard << "; smoothed: " << smooth << "; bold: " << bold
                                    << "; mincho: " << mincho);
    ASSERT_GT(hard.pixels, 0);
    // Four times the size: the box four times as wide and high (give or take
    // the rounding of a pixel of the small one), sixteen times the area.
    for (auto [small, large] : {std::pair(hard.left, smooth.left), std::pair(hard.right + 1, smooth.right + 1),
                                std::pair(hard.top, smooth.top), std::pair(hard.bottom + 1, smooth.bottom + 1)})
        EXPECT_NEAR(4 * small, large, 6);
    EXPECT_GT(smooth.pixels, 10 * hard.pixels);
    EXPECT_LT(smooth.pixels, 24 * hard.pixels);
    // Bold: more ink, in about the same box.
    EXPECT_GT(bold.pixels, smooth.pixels * 11 / 10);
    for (auto [regular, heavy] : {std::pair(smooth.left, bold.left), std::pair(smooth.right, bold.right),
                                  std::pair(smooth.top, bold.top), std::pair(smooth.bottom, bold.bottom)})
        EXPECT_NEAR(regular, heavy, 8);
    // Another face: the same character at the same size, drawn otherwise.
    EXPECT_TRUE(minchoBits != smoothBits) << "the mincho drawn as the gothic";
    EXPECT_NEAR(mincho.Width(), smooth.Width(), smooth.Width() / 4);
}

TEST_F(FontTest, SmoothedGlyphIsDrawnAtFourTimesTheSizeAndBoldAddsInk) {
    SelectFace(kGothic);
    int32_t w = 0, h = 0;
    RasterizeGlyph(kHiraganaA, 20, 20, 0, 0, &w, &h);
    const int32_t hard = InkPixels(gGlyphRenderSlots[0]);
    RasterizeGlyph(kHiraganaA, 20, 20, 0, 1, &w, &h);
    const int32_t smooth = InkPixels(gGlyphRenderSlots[0]);
    EXPECT_GT(smooth, 10 * hard);  // 16 times the area, thinner strokes relative to the size
    RasterizeGlyph(kHiraganaA, 20, 20, 1, 1, &w, &h);
    EXPECT_GT(InkPixels(gGlyphRenderSlots[0]), smooth);
    // Ink stays inside the square the cell's four-times size leaves room for.
    EXPECT_EQ(gGlyphRenderSlots[0].keyFontHeight, 80);
}

TEST_F(FontTest, ProportionalSpaceMeasuresFourByFour) {
    SelectFace(kProportionalGothic);
    int32_t w = 0, h = 0;
    RasterizeGlyph(" ", 20, 20, 0, 1, &w, &h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(InkPixels(gGlyphRenderSlots[0]), 0);
    // A narrow letter measures narrower than the cell.
    RasterizeGlyph("i", 20, 20, 0, 1, &w, &h);
    EXPECT_GT(w, 4);
    EXPECT_LT(w, 20);
}

TEST_F(FontTest, FixedPitchMeasuresHalfAndFullCells) {
    SelectFace(kGothic);
    int32_t w = 0, h = 0;
    RasterizeGlyph("W", 21, 25, 0, 1, &w, &h);
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 25);
    RasterizeGlyph(kHiraganaA, 21, 25, 0, 1, &w, &h);
    EXPECT_EQ(w, 21);
}

TEST_F(FontTest, StyleObjectsAreRebuiltOnlyWhenTheKeyChanges) {
    SelectFace(kGothic);
    int32_t w = 0, h = 0;
    RasterizeGlyph(kHiraganaA, 20, 20, 0, 1, &w, &h);
    EXPECT_EQ(EnsureGlyphRenderSlot(20, 20, 0, 80, 128), 0);
    EXPECT_EQ(EnsureGlyphRenderSlot(20, 22, 0, 80, 128), 1);
    EXPECT_EQ(EnsureGlyphRenderSlot(20, 22, 0, 80, 128), 0);
    SelectFontByIndex(3);
    EXPECT_EQ(EnsureGlyphRenderSlot(20, 22, 0, 80, 128), 1);
}

TEST_F(FontTest, BadTextsAndSizesNeverCrash) {
    SelectFace(kGothic);
    struct Case {
        const char* text;
        int32_t size, lineHeight;
    };
    const Case cases[] = {
        {"\x82", 20, 20},       // a lone lead byte: no character
        {"", 20, 20},
        {kHiraganaA, 0, 0},     // size 0: nothing drawn, width 0
        {kHiraganaA, 256, 256},
        {kHiraganaA, 100000, -5},  // outside the style's range: kept to it
        {kHiraganaA, -3, 20},
        {"\xFF\xFF", 20, 20},   // no such character
    };
    for (const Case& c : cases) {
        int32_t w = -1, h = -1;
        EXPECT_EQ(RasterizeGlyph(c.text, c.size, c.lineHeight, 0, 1, &w, &h), 0);
        EXPECT_GE(w, 0);
        EXPECT_GE(h, 0);
        EXPECT_LE(w, std::max(0, std::min(c.size, 256)));
    }
    int32_t w = -1, h = -1;
    RasterizeGlyph("\x82", 20, 20, 0, 1, &w, &h);
    EXPECT_EQ(InkPixels(gGlyphRenderSlots[0]), 0);
}

TEST(FontFaces, UnknownFaceFallsBackToAnInstalledJapaneseFont) {
    GlyphRasterizer* unknown = AcquireGlyphRasterizer("NoSuchFaceAnywhere", 40, false);
    ASSERT_NE(unknown, nullptr);
    std::vector<uint8_t> bits(64 * 64 / 8, 0xFF);
    const GlyphInkExtent ink = DrawGlyphBits(unknown, kHiraganaA, 2, bits.data(), 64);
    EXPECT_GE(ink.rightColumn, 20);  // a Japanese font has the kana
    EXPECT_GE(ink.topRow, 0);
    ReleaseGlyphRasterizer(unknown);
    EXPECT_EQ(AcquireGlyphRasterizer(kGothic, 0, false), nullptr);
}

// The start-up reads the fonts on a thread of their own while it goes on:
// the list it gives is the one a reading on the spot gives, also after the
// fonts were let go while they were being read.
TEST(FontFaces, FontsReadAheadListAsAReadingOnTheSpot) {
    ReleaseGlyphRenderSlots();  // lets go of the fonts listed so far
    const std::vector<InstalledFontFace> direct = ListInstalledFontFaces();
    ASSERT_GE(direct.size(), 5u) << "the IPA fonts must be installed";

    for (int round = 0; round < 2; ++round) {
        ReleaseGlyphRenderSlots();
        StartInstalledFontListing();
        StartInstalledFontListing();  // already reading: nothing more
        const std::vector<InstalledFontFace> ahead = ListInstalledFontFaces();
        ASSERT_EQ(ahead.size(), direct.size()) << "round " << round;
        for (size_t i = 0; i < direct.size(); ++i) {
            EXPECT_EQ(ahead[i].name, direct[i].name) << i;
            EXPECT_EQ(ahead[i].japanese, direct[i].japanese) << i;
            EXPECT_EQ(ahead[i].pitch, direct[i].pitch) << i;
        }
        StartInstalledFontListing();
        ReleaseGlyphRenderSlots();  // while the reading may still run
    }

    // The list as the other tests expect it.
    BuildFontList();
    EXPECT_EQ(GetFontCount(), static_cast<int32_t>(direct.size()));
    EXPECT_STREQ(GetFontName(0), kGothic);
}

// A reading that takes long (fontconfig without valid caches) keeps nobody
// waiting who may not wait: a bounded wait ends with the reading still going,
// and letting the fonts go (a game ended meanwhile) leaves it to finish. What
// it reads is then the list. Here fontconfig reads its configuration from a
// pipe the test holds open: the reading waits until the test writes.
TEST(FontFaces, AReadingThatTakesLongIsWaitedForOnlyAsLongAsAsked) {
    ReleaseGlyphRenderSlots();
    AwaitInstalledFontListing();
    ReleaseGlyphRenderSlots();
    const std::filesystem::path configuration = MakeTempDir("held-fonts") / "fonts.conf";
    ASSERT_EQ(mkfifo(configuration.c_str(), 0600), 0);
    const char* before = std::getenv("FONTCONFIG_FILE");
    const std::string kept = before ? before : "";
    setenv("FONTCONFIG_FILE", configuration.c_str(), 1);
    StartInstalledFontListing();
    int held = -1;
    for (int i = 0; i < 10000 && held < 0; ++i) {
        held = open(configuration.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (held < 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Lets the reading go on: the configuration is the system's.
    const auto letGo = [&] {
        const std::string text = "<fontconfig><include>/etc/fonts/fonts.conf</include></fontconfig>";
        EXPECT_EQ(write(held, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(held);
    };
    ASSERT_GE(held, 0) << "the fonts were never read";
    EXPECT_FALSE(AwaitInstalledFontListingFor(50));
    auto release = std::async(std::launch::async, [] { ReleaseGlyphRenderSlots(); });
    const bool released = release.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    EXPECT_TRUE(released) << "letting the fonts go waited for the reading";
    letGo();
    release.wait();
    AwaitInstalledFontListing();
    if (before)
        setenv("FONTCONFIG_FILE", kept.c_str(), 1);
    else
        unsetenv("FONTCONFIG_FILE");
    EXPECT_GE(ListInstalledFontFaces().size(), 5u) << "the list is what the reading read";

    // The list as the other tests expect it.
    ReleaseGlyphRenderSlots();
    BuildFontList();
    EXPECT_STREQ(GetFontName(0), kGothic);
}

TEST(FontFaces, InkOutsideTheSquareIsDropped) {
    GlyphRasterizer* big = AcquireGlyphRasterizer(kGothic, 200, false);
    ASSERT_NE(big, nullptr);
    std::vector<uint8_t> bits(64 * 64 / 8 + 16, 0xFF);
    const GlyphInkExtent ink = DrawGlyphBits(big, kHiraganaA, 2, bits.data(), 64);
    EXPECT_LE(ink.rightColumn, 63);
    for (size_t i = 64 * 64 / 8; i < bits.size(); ++i) EXPECT_EQ(bits[i], 0xFF);
    ReleaseGlyphRasterizer(big);
}

}  // namespace
