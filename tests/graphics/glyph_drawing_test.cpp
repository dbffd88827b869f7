// Glyph blits on synthetic 1-bit bitmaps: gradients and turns, coverage,
// writing modes, clipping and the sizes that would divide by zero.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/fonts.h"
#include "graphics/glyph_drawing.h"
#include "graphics/glyph_overlay.h"
#include "tests/support/restore_on_exit.h"

namespace {

struct Canvas {
    int32_t width, height;
    std::vector<uint8_t> pixels;
    uint8_t hasAlpha = 0;
    Canvas(int32_t w, int32_t h, uint32_t fill = 0) : width(w), height(h), pixels(size_t(w) * h * 4) {
        for (size_t i = 0; i < pixels.size(); i += 4) std::memcpy(&pixels[i], &fill, 4);
    }
    GlyphCanvas View() { return GlyphCanvas{pixels.data(), width, height, width * 4, &hasAlpha}; }
    uint32_t At(int32_t x, int32_t y) const {
        uint32_t p;
        std::memcpy(&p, &pixels[(size_t(y) * width + x) * 4], 4);
        return p;
    }
};

// Puts a bitmap of `side` into slot 0: every pixel ink when `ink`, else none.
GlyphRenderSlot& SetBitmap(int32_t side, bool ink) {
    InitGlyphRendering();
    SetCurrentFontSlot(0);
    GlyphRenderSlot& slot = gGlyphRenderSlots[0];
    slot.side = side;
    slot.bits.assign(size_t(side) * side / 8, ink ? 0x00 : 0xFF);
    return slot;
}

void SetInk(GlyphRenderSlot& slot, int32_t row, int32_t column) {
    slot.bits[size_t(row) * (slot.side / 8) + column / 8] &= uint8_t(~(0x80 >> (column % 8)));
}

GlyphStyle Style(int32_t s, int32_t h, uint8_t smoothing, uint8_t glyphFlag) {
    GlyphStyle style;
    style.characterSize = s;
    style.lineHeight = h;
    style.smoothing = smoothing;
    style.glyphFlag = glyphFlag;
    return style;
}

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;
constexpr uint32_t kOpaqueRed = 0xFFFF0000, kOpaqueBlue = 0xFF0000FF;

TEST(GlyphGradient, KeepsItsDirectionOnTheLayerForEveryTurn) {
    // Where C1 (red) and C2 (blue) land on the layer: corners top-left,
    // top-right, bottom-left, bottom-right of the drawn cell.
    struct Case {
        int8_t direction;
        uint32_t corners[4];
    };
    const Case cases[] = {
        {1, {kOpaqueRed, kOpaqueRed, kOpaqueBlue, kOpaqueBlue}},
        {2, {kOpaqueBlue, kOpaqueBlue, kOpaqueRed, kOpaqueRed}},
        {3, {kOpaqueRed, kOpaqueBlue, kOpaqueRed, kOpaqueBlue}},
        {4, {kOpaqueBlue, kOpaqueRed, kOpaqueBlue, kOpaqueRed}},
        {5, {kOpaqueRed, 0, 0, kOpaqueBlue}},
        {6, {0, kOpaqueRed, kOpaqueBlue, 0}},
        {7, {kOpaqueBlue, 0, 0, kOpaqueRed}},
        {8, {0, kOpaqueBlue, kOpaqueRed, 0}},
    };
    for (const Case& c : cases) {
        for (int8_t rotation = 0; rotation <= 4; ++rotation) {
            SetBitmap(64, true);
            Canvas canvas(20, 20);
            GlyphStyle style = Style(8, 8, 0, 0);
            style.colour = kRed;
            style.secondColour = kBlue;
            style.direction = c.direction;
            style.rotation = rotation;  // 4: not a turn
            BlitGlyphOpaque(style, 2, 3, canvas.View());
            const uint32_t seen[4] = {canvas.At(2, 3), canvas.At(9, 3), canvas.At(2, 10), canvas.At(9, 10)};
            for (int k = 0; k < 4; ++k) {
                if (c.corners[k]) {
                    EXPECT_EQ(seen[k], c.corners[k]) << "direction " << int(c.direction) << " rotation "
                                                     << int(rotation) << " corner " << k;
                } else {
                    // The middle colour: red 255 + (0 - 255) / 2 = 128, blue 0 + 255 / 2 = 127.
                    EXPECT_EQ(seen[k], 0xFF80007Fu) << "direction " << int(c.direction) << " rotation "
                                                    << int(rotation) << " corner " << k;
                }
            }
        }
    }
}

TEST(GlyphGradient, RowsBetweenAreInterpolatedAndDirectionZeroIsOneColour) {
    SetBitmap(64, true);
    Canvas canvas(16, 16);
    GlyphStyle style = Style(4, 6, 0, 0);
    style.colour = kRed;
    style.secondColour = kBlue;
    BlitGlyphOpaque(style, 0, 0, canvas.View());
    // Row r: red 255 + (0 - 255) * r / 5, blue 255 * r / 5, truncating.
    const uint32_t expected[6] = {0xFFFF0000, 0xFFCC0033, 0xFF990066, 0xFF660099, 0xFF3300CC, 0xFF0000FF};
    for (int r = 0; r < 6; ++r) EXPECT_EQ(canvas.At(3, r), expected[r]) << r;
    uint8_t corners[12];
    std::memset(corners, 7, sizeof corners);
    ComputeGradientCorners(0, 1, 0x123456, 0x654321, corners);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(corners[3 * k], 0x12);
        EXPECT_EQ(corners[3 * k + 2], 0x56);
    }
    std::memset(corners, 7, sizeof corners);
    ComputeGradientCorners(9, 0, 0x123456, 0x654321, corners);  // out of range: untouched
    EXPECT_EQ(corners[0], 7);
    // A second colour of 0xFFFFFFFF is the colour itself.
    style.secondColour = kSameColour;
    BlitGlyphOpaque(style, 0, 8, canvas.View());
    EXPECT_EQ(canvas.At(3, 13), kOpaqueRed);
}

TEST(GlyphBlit, WritingModes) {
    const uint32_t background = 0x80102030;
    for (uint8_t flag : {0, 1}) {
        GlyphRenderSlot& slot = SetBitmap(64, false);
        SetInk(slot, 1, 2);
        Canvas canvas(8, 8, background);
        GlyphStyle style = Style(4, 4, 0, flag);
        style.colour = 0x00FF00;
        BlitGlyphOpaque(style, 1, 1, canvas.View());
        EXPECT_EQ(canvas.hasAlpha, 1);
        EXPECT_EQ(canvas.At(3, 2), 0xFF00FF00u) << int(flag);                    // the ink pixel
        EXPECT_EQ(canvas.At(1, 1), flag ? background : 0xFF000000u) << int(flag); // the rest of the cell
        EXPECT_EQ(canvas.At(0, 0), background);                                  // outside the cell
        EXPECT_EQ(canvas.At(5, 5), background);
    }
}

TEST(GlyphBlit, SmoothedCoverageComesFromFourByFourBlocks) {
    // Cell 4 x 4: output row r reads bitmap rows 4r..4r+3; column k the
    // left (even k) or right (odd k) nibble of byte k / 2.
    GlyphRenderSlot& slot = SetBitmap(64, false);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) SetInk(slot, r, c);  // block (0, 0): 16 ink pixels
        for (int c = 4; c < 6; ++c) SetInk(slot, r, c);  // block (0, 1): 8
    }
    SetInk(slot, 4, 8);                                  // block (1, 2): 1
    Canvas canvas(8, 8, 0xFF404040);
    GlyphStyle style = Style(4, 4, 1, 0);
    style.colour = 0x0000FF;
    BlitGlyphWithAlpha(style, 0, 0, canvas.View());
    EXPECT_EQ(canvas.At(0, 0), 0xFF0000FFu);                    // 16 ink: alpha 255
    EXPECT_EQ(canvas.At(1, 0), (uint32_t(8 * 18) << 24) | 0xFF);
    EXPECT_EQ(canvas.At(2, 1), (uint32_t(18) << 24) | 0xFF);
    EXPECT_EQ(canvas.At(3, 3), 0x000000FFu);                    // no ink: the colour, transparent
    EXPECT_EQ(canvas.At(4, 4), 0xFF404040u);                    // outside the cell
}

TEST(GlyphBlit, SmoothedOverTheLayerComposites) {
    struct Case {
        bool ink;
        uint32_t background;
        uint32_t expected;
    };
    const Case cases[] = {
        {false, 0xFF336699, 0xFF336699},  // b = 1 over an opaque pixel: unchanged
        {true, 0x00336699, 0xFFAABBCC},   // b = 256 over a transparent pixel: the colour, opaque
        {true, 0xFF336699, 0xFFAABBCC},
        // b = 1 over a transparent pixel: new A = 0; D += (S - D) / 1 takes the colour.
        {false, 0x00336699, 0x00AABBCC},
    };
    for (const Case& c : cases) {
        SetBitmap(64, c.ink);
        Canvas canvas(4, 4, c.background);
        GlyphStyle style = Style(2, 2, 1, 1);
        style.colour = 0xAABBCC;
        BlitGlyphWithAlpha(style, 1, 1, canvas.View());
        EXPECT_EQ(canvas.At(1, 1), c.expected) << std::hex << c.background << " ink " << c.ink;
        EXPECT_EQ(canvas.At(0, 0), c.background);
    }
    // A half-covered pixel over half alpha: A = 128, a = 8 * 18 = 144, b = 145:
    // new A = 128 + 145 - 72 - 1 = 200; D = 0 + (255 * 145) / 201 = 183.
    GlyphRenderSlot& slot = SetBitmap(64, false);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 2; ++c) SetInk(slot, r, c);
    Canvas canvas(4, 4, 0x80000000);
    GlyphStyle style = Style(2, 2, 1, 1);
    style.colour = 0xFFFFFF;
    BlitGlyphWithAlpha(style, 0, 0, canvas.View());
    EXPECT_EQ(canvas.At(0, 0), 0xC8B7B7B7u);
}

// Random bitmaps over random pixels (every alpha, transparent and opaque ones
// among them) against the composite written out pixel by pixel, with real
// divisions: the vector and scalar paths must give the same bytes.
void CheckSmoothedCompositeOnRandomPixels() {
    std::mt19937 rng(7);
    for (int32_t s : {2, 7, 8, 19, 24, 37, 64}) {
        const int32_t h = s + 3;
        GlyphRenderSlot& slot = SetBitmap(gGlyphBitmapSide[s], false);
        for (uint8_t& byte : slot.bits) byte = static_cast<uint8_t>(rng() & rng());  // more ink than not
        Canvas canvas(s + 5, h + 4);
        for (size_t i = 0; i < canvas.pixels.size(); ++i) canvas.pixels[i] = static_cast<uint8_t>(rng());
        for (size_t i = 3; i < canvas.pixels.size(); i += 16) canvas.pixels[i] = (i / 16) % 2 ? 0 : 255;
        const std::vector<uint8_t> before = canvas.pixels;
        GlyphStyle style = Style(s, h, 1, 1);
        style.colour = rng() & 0xFFFFFF;
        BlitGlyphWithAlpha(style, 3, 2, canvas.View());

        const int32_t rowBytes = slot.side / 8, V = h * 100 / s;
        auto nibbleInk = [&](int32_t row, int32_t k) {
            int32_t ink = 0;
            for (int32_t bit = 0; bit < 4; ++bit) ink += (slot.bits[size_t(row) * rowBytes + k / 2] >> (7 - 4 * (k % 2) - bit) & 1) == 0;
            return ink;
        };
        const uint8_t S[3] = {uint8_t(style.colour), uint8_t(style.colour >> 8), uint8_t(style.colour >> 16)};
        for (int32_t r = 0; r < h; ++r) {
            const int32_t source = r * 400 / V;
            for (int32_t k = 0; k < s; ++k) {
                const uint8_t* d = &before[(size_t(r + 2) * canvas.width + k + 3) * 4];
                uint8_t expected[4] = {d[0], d[1], d[2], d[3]};
                if (source + 3 < slot.side) {
                    int32_t ink = 0;
                    for (int32_t q = 0; q < 4; ++q) ink += nibbleInk(source + q, k);
                    const int32_t b = std::min(18 * ink, 255) + 1;
                    const int32_t A = d[3];
                    const int32_t newA = (A + b - ((A * b) >> 8) - 1) % 256;
                    for (int c = 0; c < 3; ++c) expected[c] = uint8_t(d[c] + ((S[c] - d[c]) * b) / (newA + 1));
                    expected[3] = uint8_t(newA);
                }
                const uint8_t* got = &canvas.pixels[(size_t(r + 2) * canvas.width + k + 3) * 4];
                ASSERT_EQ(std::memcmp(got, expected, 4), 0) << "size " << s << " row " << r << " column " << k;
            }
        }
    }
}

// With the widest vector form, and with the AVX2 run form row by row as on
// processors without AVX-512 (same as the first where the processor lacks it).
TEST(GlyphBlit, SmoothedCompositeMatchesTheFormulaOnRandomPixels) {
    const OnScopeExit widestForm([] { SetOverlayGlyphAvx512Allowed(true); });
    for (bool avx512 : {true, false}) {
        SCOPED_TRACE(avx512 ? "widest form" : "AVX2 form");
        SetOverlayGlyphAvx512Allowed(avx512);
        CheckSmoothedCompositeOnRandomPixels();
    }
}

TEST(GlyphBlit, LineHeightStretchesTheBitmapRows) {
    GlyphRenderSlot& slot = SetBitmap(64, false);
    SetInk(slot, 1, 0);  // only bitmap row 1 has ink
    Canvas canvas(8, 8);
    GlyphStyle style = Style(4, 8, 0, 1);
    style.colour = 0xFFFFFF;
    BlitGlyphOpaque(style, 0, 0, canvas.View());
    // V = 800 / 4 = 200: output row r reads bitmap row r / 2.
    for (int r = 0; r < 8; ++r) EXPECT_EQ(canvas.At(0, r), (r == 2 || r == 3) ? 0xFFFFFFFFu : 0u) << r;
}

TEST(GlyphBlit, CellsOutsideTheLayerAreNotDrawn) {
    struct Case {
        int32_t x, y;
        bool drawn;
    };
    const Case cases[] = {{6, 0, true}, {7, 0, false}, {0, 6, true}, {0, 7, false}, {-1, 0, false}, {0, -1, false}};
    for (const Case& c : cases) {
        SetBitmap(64, true);
        Canvas canvas(10, 10);
        GlyphStyle style = Style(4, 4, 0, 0);
        BlitGlyphOpaque(style, c.x, c.y, canvas.View());
        bool any = false;
        for (size_t i = 0; i < canvas.pixels.size(); ++i) any = any || canvas.pixels[i];
        EXPECT_EQ(any, c.drawn) << c.x << "," << c.y;
        EXPECT_EQ(canvas.hasAlpha, 1);  // set even when nothing is drawn
    }
}

TEST(GlyphBlit, SizesThatWouldDivideByZeroOrReadPastTheBitmapDrawNothing) {
    struct Case {
        int32_t s, h;
        uint8_t smoothing;
        int32_t side;
    };
    const Case cases[] = {
        {0, 20, 1, 64}, {1, 20, 1, 64}, {20, 0, 1, 128}, {20, 1, 0, 128},
        {201, 2, 1, 864},   // V = 200 / 201 = 0
        {256, 2, 0, 1088},
        {172, 12, 1, 736},  // the smoothed rows near the end would read past the bitmap
        {100, 50, 1, 64},   // a bitmap too small for the cell's columns
    };
    for (const Case& c : cases) {
        SetBitmap(c.side, true);
        Canvas canvas(300, 300);
        GlyphStyle style = Style(c.s, c.h, c.smoothing, 0);
        if (c.smoothing == 1)
            BlitGlyphWithAlpha(style, 0, 0, canvas.View());
        else
            BlitGlyphOpaque(style, 0, 0, canvas.View());
    }
    // The 172 x 12 case draws the rows it has and skips the rest.
    SetBitmap(736, true);
    Canvas canvas(200, 20);
    BlitGlyphWithAlpha(Style(172, 12, 1, 0), 0, 0, canvas.View());
    EXPECT_EQ(canvas.At(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(canvas.At(0, 11), 0u);  // row 11 reads bitmap rows 734..737
}

TEST(GlyphBlit, TurnedCellsThatReachPastTheLayerAreClipped) {
    // Rotation 1 of a 4-wide, 8-high cell covers 8 columns and 4 rows: at x = 4
    // in an 8-wide layer half of it lies outside, which must not be written.
    for (int8_t rotation : {1, 3}) {
        SetBitmap(64, true);
        Canvas canvas(8, 8);
        GlyphStyle style = Style(4, 8, 0, 0);
        style.rotation = rotation;
        style.colour = 0xFFFFFF;
        BlitGlyphOpaque(style, 4, 0, canvas.View());
        EXPECT_EQ(canvas.At(7, 0), 0xFFFFFFFFu);
        EXPECT_EQ(canvas.At(3, 0), 0u);
    }
}

}  // namespace
