#include "graphics/glyph_drawing.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "graphics/fonts.h"
#include "graphics/glyph_overlay.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"

namespace {

// Corner choices: 0 the colour, 1 the second colour, 2 their middle.
using CornerPattern = std::array<uint8_t, 4>;  // top-left, top-right, bottom-left, bottom-right
constexpr CornerPattern kA{0, 0, 1, 1}, kB{1, 1, 0, 0}, kCp{0, 1, 0, 1}, kD{1, 0, 1, 0};
constexpr CornerPattern kE{0, 2, 2, 1}, kF{2, 0, 1, 2}, kG{1, 2, 2, 0}, kHp{2, 1, 0, 2};

// By direction 1..8 and quarter turns 0..3: the pattern that keeps the
// gradient's direction on the layer however the glyph is turned.
constexpr CornerPattern kPatternByDirection[8][4] = {
    {kA, kCp, kB, kD},  {kB, kD, kA, kCp},  {kCp, kB, kD, kA},  {kD, kA, kCp, kB},
    {kE, kHp, kG, kF},  {kF, kE, kHp, kG},  {kG, kF, kE, kHp},  {kHp, kG, kF, kE},
};

int32_t QuarterTurns(int32_t rotation) { return rotation >= 1 && rotation <= 3 ? rotation : 0; }

// n / d for |n| <= 65280 and 1 <= d <= 256, truncating toward zero, without a
// division: ceil(2^32 / d) is exact over that range.
struct Reciprocals {
    uint64_t of[257];
    Reciprocals() {
        of[0] = 0;
        for (uint64_t d = 1; d <= 256; ++d) of[d] = ((uint64_t{1} << 32) + d - 1) / d;
    }
};
const Reciprocals kReciprocals;


// Where the pixel of glyph row r and column k lands, as a start and a step.
struct RowPlacement {
    int32_t x, y;      // layer position of column 0
    int32_t dx, dy;    // layer step per column
};

RowPlacement PlaceRow(int32_t turns, int32_t x, int32_t y, int32_t s, int32_t h, int32_t r) {
    switch (turns) {
    case 1: return {x + h - 1 - r, y, 0, 1};
    case 2: return {x + s - 1, y + h - 1 - r, -1, 0};
    case 3: return {x + r, y + s - 1, 0, -1};
    default: return {x, y + r, 1, 0};
    }
}

enum class BlitKind { kOpaque, kSmoothed };

// The cell's coverage from the bitmap, made once per bitmap, size and line
// height and shared by every blit of it (an outline blits nine times). The
// source row of output row r stretches the bitmap to the line height; a row
// whose source lies past the bitmap stays undrawn.
template <BlitKind kind>
const uint8_t* CellMask(GlyphRenderSlot& slot, int32_t s, int32_t h, int32_t V) {
    const uint64_t key = uint64_t{slot.generation} << 32 | uint64_t(s) << 20 | uint64_t(h) << 8 |
                         (kind == BlitKind::kSmoothed ? 1u : 0u);
    if (slot.maskKey == key) return slot.mask.data();
    const int32_t rowBytes = slot.side / 8;
    slot.mask.assign(static_cast<size_t>(s) * static_cast<size_t>(h), 0);
    slot.maskRowValid.assign(static_cast<size_t>(h), 0);
    for (int32_t r = 0; r < h; ++r) {
        const int32_t sourceRow = kind == BlitKind::kSmoothed ? r * 400 / V : r * 100 / V;
        const int32_t lastRow = kind == BlitKind::kSmoothed ? sourceRow + 3 : sourceRow;
        if (lastRow >= slot.side) continue;
        slot.maskRowValid[static_cast<size_t>(r)] = 1;
        const uint8_t* source = slot.bits.data() + static_cast<size_t>(sourceRow) * static_cast<size_t>(rowBytes);
        uint8_t* out = slot.mask.data() + static_cast<size_t>(r) * static_cast<size_t>(s);
        if constexpr (kind == BlitKind::kOpaque) {
            for (int32_t k = 0; k < s; ++k) out[k] = (source[k >> 3] & (0x80 >> (k & 7))) == 0 ? 1 : 0;
        } else {
            // One bitmap byte covers two cell pixels: its high and its low four columns.
            for (int32_t k = 0; k < s; k += 2) {
                const size_t at = static_cast<size_t>(k >> 1);
                const int32_t sum = gGlyphCoverageTable[source[at]] + gGlyphCoverageTable[source[at + rowBytes]] +
                                    gGlyphCoverageTable[source[at + 2 * rowBytes]] +
                                    gGlyphCoverageTable[source[at + 3 * rowBytes]];
                out[k] = gGlyphAlphaSteps[sum >> 8];
                if (k + 1 < s) out[k + 1] = gGlyphAlphaSteps[sum & 0xFF];
            }
        }
    }
    slot.maskKey = key;
    return slot.mask.data();
}

// D + ((S - D) x b) / (newA + 1), truncating toward zero; the divisor's
// reciprocal is exact over the products that occur.
inline uint8_t BlendChannel(uint8_t d, uint8_t source, int32_t b, uint64_t reciprocal) {
    const int32_t n = (source - d) * b;
    const int32_t q = n >= 0 ? static_cast<int32_t>((static_cast<uint64_t>(n) * reciprocal) >> 32)
                             : -static_cast<int32_t>((static_cast<uint64_t>(-n) * reciprocal) >> 32);
    return static_cast<uint8_t>(d + q);
}

// One output row of a glyph; `overlay` and `clip` are fixed per row loop so the
// pixel loop carries no tests of its own.
template <BlitKind kind, bool overlay, bool clip>
void BlitGlyphRow(const uint8_t* mask, const int32_t left[3], const int32_t span[3], bool flat,
                  const RowPlacement& place, uint8_t* out, ptrdiff_t step, int32_t s, int32_t W, int32_t H) {
    uint8_t sb = static_cast<uint8_t>(left[2]), sg = static_cast<uint8_t>(left[1]), sr = static_cast<uint8_t>(left[0]);
    int32_t k = 0;
    if constexpr (kind == BlitKind::kSmoothed && overlay && !clip) {
        if (gOverlayGlyphPixels && flat && step == 4) {
            k = gOverlayGlyphPixels(out, mask, s, sb, sg, sr);
            out += 4 * k;
        }
    }
    for (; k < s; ++k, out += step) {
        if constexpr (clip) {
            const int32_t px = place.x + place.dx * k, py = place.y + place.dy * k;
            if (px < 0 || py < 0 || px >= W || py >= H) continue;
        }
        if (!flat) {
            // corners hold R, G, B; pixels are B, G, R, A.
            sr = static_cast<uint8_t>(left[0] + span[0] * k / (s - 1));
            sg = static_cast<uint8_t>(left[1] + span[1] * k / (s - 1));
            sb = static_cast<uint8_t>(left[2] + span[2] * k / (s - 1));
        }
        const uint8_t m = mask[k];
        if constexpr (kind == BlitKind::kOpaque) {
            if (m) {
                out[0] = sb, out[1] = sg, out[2] = sr, out[3] = 255;
            } else if (!overlay) {
                out[0] = 0, out[1] = 0, out[2] = 0, out[3] = 255;
            }
        } else if constexpr (!overlay) {
            out[0] = sb, out[1] = sg, out[2] = sr, out[3] = m;
        } else {
            const uint32_t b = m + 1u;
            const uint32_t A = out[3];
            // The formula's common cases without the divisions: full ink gives
            // the colour, opaque; no ink leaves an opaque pixel and gives a
            // transparent one the colour.
            if (b == 256) {
                out[0] = sb, out[1] = sg, out[2] = sr, out[3] = 255;
                continue;
            }
            if (b == 1) {
                if (A == 255) continue;
                if (A == 0) {
                    out[0] = sb, out[1] = sg, out[2] = sr;
                    continue;
                }
            }
            const uint32_t newA = (A + b - ((A * b) >> 8) - 1) & 0xFF;
            const uint64_t reciprocal = kReciprocals.of[newA + 1];
            const auto weight = static_cast<int32_t>(b);
            out[0] = BlendChannel(out[0], sb, weight, reciprocal);
            out[1] = BlendChannel(out[1], sg, weight, reciprocal);
            out[2] = BlendChannel(out[2], sr, weight, reciprocal);
            out[3] = static_cast<uint8_t>(newA);
        }
    }
}

// `corners` are the style's gradient corners (ComputeGradientCorners), made
// once for all the blits of one character.
template <BlitKind kind>
void BlitGlyph(const GlyphStyle& style, int32_t x, int32_t y, const GlyphCanvas& canvas, const uint8_t corners[12]) {
    if (canvas.hasAlphaFlag) *canvas.hasAlphaFlag = 1;
    const int32_t s = style.characterSize, h = style.lineHeight;
    const int32_t W = canvas.width, H = canvas.height;
    if (!canvas.pixels || x < 0 || y < 0 || static_cast<int64_t>(x) + s - 1 >= W ||
        static_cast<int64_t>(y) + h - 1 >= H)
        return;
    // Below 2 x 2 the colour steps divide by zero; a line height much smaller
    // than the size leaves no source row to stretch.
    if (s < 2 || h < 2 || s > kMaxCharacterSize || h > kMaxCharacterSize) return;
    const int32_t V = h * 100 / s;
    if (V == 0) return;
    GlyphRenderSlot& slot = gGlyphRenderSlots[static_cast<uint32_t>(gCurrentFontSlot) % kFontSlotCount];
    if (slot.bits.empty()) return;
    // The columns read must lie inside a bitmap row (a bitmap made for this size always has them).
    if ((kind == BlitKind::kSmoothed ? (s - 1) / 2 : (s - 1) / 8) >= slot.side / 8) return;
    const uint8_t* mask = CellMask<kind>(slot, s, h, V);

    const int32_t turns = QuarterTurns(style.rotation);
    // A turned cell with a line height other than the size reaches past the
    // tested cell: its pixels are clipped one by one.
    bool clip = false;
    if (turns == 1 || turns == 3)
        clip = static_cast<int64_t>(x) + h - 1 >= W || static_cast<int64_t>(y) + s - 1 >= H;
    const bool overlay = style.glyphFlag != 0;
    auto row = clip ? (overlay ? BlitGlyphRow<kind, true, true> : BlitGlyphRow<kind, false, true>)
                    : (overlay ? BlitGlyphRow<kind, true, false> : BlitGlyphRow<kind, false, false>);

    // One colour at every corner (no gradient) needs no steps between them.
    const bool oneColour = std::memcmp(corners, corners + 3, 3) == 0 && std::memcmp(corners, corners + 6, 6) == 0;
    // The usual message glyph: upright, one colour, over the layer, wholly
    // inside it. Its rows are consecutive runs of the canvas.
    if (kind == BlitKind::kSmoothed && overlay && !clip && turns == 0 && oneColour && gOverlayGlyphPixels) {
        uint8_t* out = canvas.pixels + static_cast<ptrdiff_t>(y) * canvas.pitch + static_cast<ptrdiff_t>(x) * 4;
        if (gOverlayGlyphCell) {
            gOverlayGlyphCell(out, canvas.pitch, mask, slot.maskRowValid.data(), s, h, corners[2], corners[1],
                              corners[0]);
            return;
        }
        const int32_t left[3] = {corners[0], corners[1], corners[2]}, span[3] = {0, 0, 0};
        const RowPlacement place{x, y, 1, 0};
        for (int32_t r = 0; r < h; ++r, out += canvas.pitch) {
            if (slot.maskRowValid[static_cast<size_t>(r)])
                BlitGlyphRow<kind, true, false>(mask + static_cast<size_t>(r) * static_cast<size_t>(s), left, span, true,
                                                place, out, 4, s, W, H);
        }
        return;
    }
    for (int32_t r = 0; r < h; ++r) {
        if (!slot.maskRowValid[static_cast<size_t>(r)]) continue;
        int32_t left[3] = {corners[0], corners[1], corners[2]}, span[3] = {0, 0, 0};
        for (int c = 0; c < 3 && !oneColour; ++c) {
            const int32_t tl = corners[c], tr = corners[3 + c], bl = corners[6 + c], br = corners[9 + c];
            left[c] = static_cast<uint8_t>(tl + (bl - tl) * r / (h - 1));
            const int32_t right = static_cast<uint8_t>(tr + (br - tr) * r / (h - 1));
            span[c] = right - left[c];
        }
        const bool flat = span[0] == 0 && span[1] == 0 && span[2] == 0;
        const RowPlacement place = PlaceRow(turns, x, y, s, h, r);
        const ptrdiff_t step = place.dx * 4 + place.dy * canvas.pitch;
        uint8_t* out = canvas.pixels + static_cast<ptrdiff_t>(place.y) * canvas.pitch + place.x * 4;
        row(mask + static_cast<size_t>(r) * static_cast<size_t>(s), left, span, flat, place, out, step, s, W, H);
    }
}

void StyleCorners(const GlyphStyle& style, uint8_t corners[12]) {
    ComputeGradientCorners(style.direction, style.rotation, style.colour,
                           style.secondColour == kSameColour ? style.colour : style.secondColour, corners);
}

}  // namespace

void ComputeGradientCorners(int32_t direction, int32_t rotation, uint32_t colour, uint32_t secondColour,
                            uint8_t corners[12]) {
    if (direction < 0 || direction > 8) return;
    uint8_t choices[3][3];  // [C1, C2, M][R, G, B]
    for (int c = 0; c < 3; ++c) {
        const int32_t one = static_cast<int32_t>((colour >> (16 - 8 * c)) & 0xFF);
        const int32_t two = static_cast<int32_t>((secondColour >> (16 - 8 * c)) & 0xFF);
        choices[0][c] = static_cast<uint8_t>(one);
        choices[1][c] = static_cast<uint8_t>(two);
        choices[2][c] = static_cast<uint8_t>(one + (two - one) / 2);
    }
    const CornerPattern pattern =
        direction == 0 ? CornerPattern{0, 0, 0, 0} : kPatternByDirection[direction - 1][QuarterTurns(rotation)];
    for (int corner = 0; corner < 4; ++corner)
        for (int c = 0; c < 3; ++c) corners[3 * corner + c] = choices[pattern[corner]][c];
}

void BlitGlyphWithAlpha(const GlyphStyle& style, int32_t x, int32_t y, const GlyphCanvas& canvas) {
    uint8_t corners[12] = {};
    StyleCorners(style, corners);
    BlitGlyph<BlitKind::kSmoothed>(style, x, y, canvas, corners);
}

void BlitGlyphOpaque(const GlyphStyle& style, int32_t x, int32_t y, const GlyphCanvas& canvas) {
    uint8_t corners[12] = {};
    StyleCorners(style, corners);
    BlitGlyph<BlitKind::kOpaque>(style, x, y, canvas, corners);
}

int32_t DrawTextGlyph(const char* text, const GlyphStyle& style, int32_t edge, int32_t x, int32_t y,
                      const GlyphCanvas& canvas) {
    int32_t width = 0, height = 0;
    RasterizeGlyph(text, style.characterSize, style.lineHeight, style.bold, style.smoothing, &width, &height);
    auto blit = style.smoothing == 1 ? BlitGlyph<BlitKind::kSmoothed> : BlitGlyph<BlitKind::kOpaque>;
    uint8_t corners[12] = {};
    StyleCorners(style, corners);
    // Offsets are added in 64 bits: a copy whose place does not fit the
    // coordinates lies outside every canvas anyway.
    auto blitAt = [&](int64_t dx, int64_t dy) {
        const int64_t px = x + dx, py = y + dy;
        if (px < INT32_MIN || px > INT32_MAX || py < INT32_MIN || py > INT32_MAX) {
            if (canvas.hasAlphaFlag) *canvas.hasAlphaFlag = 1;
            return;
        }
        blit(style, static_cast<int32_t>(px), static_cast<int32_t>(py), canvas, corners);
    };
    if (edge == kGlyphEdgeNone) {
        blitAt(0, 0);
    } else if (edge >= 11) {
        const int64_t d = static_cast<int64_t>(edge) - 10;
        blitAt(d, 0);
        blitAt(0, d);
        blitAt(d, d);
    } else {
        const int64_t e = edge;
        const int64_t offsets[9][2] = {{e, -e}, {e, 0}, {e, e}, {0, -e}, {0, 0}, {0, e}, {-e, -e}, {-e, 0}, {-e, e}};
        for (const auto& offset : offsets) blitAt(offset[0], offset[1]);
    }
    return width;
}

bool GetLayerGlyphCanvas(TreeNode* layer, GlyphCanvas* canvas) {
    LayerImage* image = LayerImageOf(layer);
    if (!image || !image->pixels) return false;
    // A side of 0 or less is a canvas without pixels, which every character
    // misses (and a message finds full at once).
    const int32_t width = std::max(image->width, 0), height = std::max(image->height, 0);
    *canvas = GlyphCanvas{image->pixels, width, height, static_cast<ptrdiff_t>(width) * 4, &image->hasAlpha};
    return true;
}

int32_t DrawTextGlyph(const char* text, const GlyphStyle& style, int32_t edge, int32_t x, int32_t y,
                      TreeNode* layer) {
    GlyphCanvas canvas;
    if (!GetLayerGlyphCanvas(layer, &canvas)) {
        int32_t width = 0, height = 0;
        RasterizeGlyph(text, style.characterSize, style.lineHeight, style.bold, style.smoothing, &width, &height);
        return width;
    }
    const int32_t width = DrawTextGlyph(text, style, edge, x, y, canvas);
    MarkLayerDirtyUpward(layer);
    return width;
}
