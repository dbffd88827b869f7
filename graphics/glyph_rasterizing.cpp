// One character at a time into the current style's 1-bit bitmap, measured by
// the face's pitch; and the tables that reduce a 4 x 4 supersampled bitmap to
// coverage.
#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"
#include "graphics/fonts.h"
#include "platform/glyph_rasterizer.h"

GlyphRenderSlot gGlyphRenderSlots[kFontSlotCount];
// Side in pixels of the square 1-bit glyph bitmap for each character size, filled by
// InitGlyphRendering.
int32_t gGlyphBitmapSide[kMaxCharacterSize + 1];
// For each row byte, the clear bits of its high nibble times 256 plus the clear bits of its low
// nibble; clear bits are ink, since bitmaps start at 0xFF.
int32_t gGlyphCoverageTable[256];
uint8_t gGlyphAlphaSteps[32];

namespace {

GlyphRenderSlot& CurrentRenderSlot() {
    // The unsigned cast keeps a negative slot number from indexing below the array.
    return gGlyphRenderSlots[static_cast<uint32_t>(gCurrentFontSlot) % kFontSlotCount];
}

void DropSlotObjects(GlyphRenderSlot& slot) {
    ReleaseGlyphRasterizer(slot.rasterizer);
    slot.rasterizer = nullptr;
    std::vector<uint8_t>().swap(slot.bits);
    slot.side = 0;
    // -1 matches no character key, so the next RasterizeGlyph draws again.
    slot.drawnCharacter = -1;
    slot.generation += 1;
}

}  // namespace

void InitGlyphRendering() {
    // A multiple of 32 above 4 x size + 32, so the supersampled glyph fits and the side passes the
    // multiple-of-8 check; size 10 gives (72 / 32) x 32 + 32 = 96.
    for (int size = 0; size <= kMaxCharacterSize; ++size) gGlyphBitmapSide[size] = (4 * size + 32) / 32 * 32 + 32;
    for (int byte = 0; byte < 256; ++byte) {
        const int high = 4 - std::popcount(static_cast<unsigned>(byte >> 4));
        const int low = 4 - std::popcount(static_cast<unsigned>(byte & 0x0F));
        gGlyphCoverageTable[byte] = high * 256 + low;
    }
    for (int i = 0; i < 32; ++i) gGlyphAlphaSteps[i] = static_cast<uint8_t>(std::min(18 * i, 255));
    for (FontSlot& slot : gFontSlots) {
        const int32_t face = slot.selectedFont;
        slot = FontSlot{};
        slot.selectedFont = face;
    }
    for (GlyphRenderSlot& slot : gGlyphRenderSlots) {
        DropSlotObjects(slot);
        slot = GlyphRenderSlot{};
    }
}

void ReleaseGlyphRenderSlots() {
    for (GlyphRenderSlot& slot : gGlyphRenderSlots) {
        DropSlotObjects(slot);
        // Keys of -1 make the next EnsureGlyphRenderSlot miss and rebuild.
        slot.keyCharacterSize = slot.keyLineHeight = slot.keyFontHeight = slot.keyBold = slot.keyFace = -1;
    }
    ReleaseAllGlyphRasterizers();
}

// Returns 0 when the slot already holds this key and side, 1 after rebuilding it, and -1 after a
// reported fatal error.
int EnsureGlyphRenderSlot(int32_t characterSize, int32_t lineHeight, int32_t bold, int32_t fontHeight,
                          int32_t side) {
    GlyphRenderSlot& slot = CurrentRenderSlot();
    const int32_t face = GetSelectedFontIndex();
    if (slot.keyCharacterSize == characterSize && slot.keyLineHeight == lineHeight &&
        slot.keyFontHeight == fontHeight && slot.keyBold == bold && slot.keyFace == face && slot.side == side)
        return 0;
    DropSlotObjects(slot);
    // The keys are cleared before anything can fail, so a half-built slot never matches a later
    // request.
    slot.keyCharacterSize = slot.keyLineHeight = slot.keyFontHeight = slot.keyBold = slot.keyFace = -1;
    if (side < 8 || side % 8 != 0) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    // One bit per pixel in whole-byte rows: side 96 gives 96 x 96 / 8 = 1152 bytes.
    const size_t bytes = static_cast<size_t>(side) * static_cast<size_t>(side) / 8;
    try {
        slot.bits.assign(bytes, 0xFF);
    } catch (const std::bad_alloc&) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    slot.side = side;
    // A font height of 0 draws nothing: such a style has no glyph cell to fill.
    if (fontHeight > 0) {
        slot.rasterizer = AcquireGlyphRasterizer(GetSelectedFontName(), fontHeight, bold != 0);
        if (!slot.rasterizer) {
            DropSlotObjects(slot);
            ReportErrorNoArgs(kErrorGlyphFont, kFatal);
            return -1;
        }
    }
    slot.keyCharacterSize = characterSize;
    slot.keyLineHeight = lineHeight;
    slot.keyFontHeight = fontHeight;
    slot.keyBold = bold;
    slot.keyFace = face;
    return 1;
}

void MeasureGlyph(int8_t pitchFlag, bool smoothed, bool oneByte, int32_t characterSize, int32_t lineHeight,
                  int32_t side, int32_t rightColumn, int32_t topRow, int32_t* width, int32_t* height) {
    switch (pitchFlag) {
    case 1: {
        // A negative column or row means no ink, which gives 0 / f + 4 = 4 in both directions;
        // when smoothed, a right column of 80 gives 80 / 4 + 4 = 24, capped by the character size.
        const bool ink = rightColumn >= 0 && topRow >= 0;
        const int32_t w = ink ? rightColumn : 0;
        const int32_t h = ink ? side - topRow : 0;
        const int32_t f = smoothed ? 4 : 1;
        *width = std::min(characterSize, w / f + 4);
        *height = std::min(lineHeight, h / f + 4);
        break;
    }
    case 0:
        *width = oneByte ? characterSize / 2 : characterSize;
        *height = lineHeight;
        break;
    default:
        *width = std::min(characterSize, 4);
        *height = std::min(lineHeight, 4);
        break;
    }
}

// Always returns 0; when the slot fails, width and height stay 0.
int RasterizeGlyph(const char* text, int32_t characterSize, int32_t lineHeight, int32_t bold, uint8_t smoothing,
                   int32_t* width, int32_t* height) {
    *width = 0;
    *height = 0;
    // Sizes outside the style's range would index past the side table.
    characterSize = std::clamp(characterSize, 0, kMaxCharacterSize);
    lineHeight = std::clamp(lineHeight, 0, kMaxCharacterSize);
    const int32_t side = gGlyphBitmapSide[characterSize];
    const bool smoothed = smoothing == 1;
    // Smoothed glyphs are drawn at four times the height, for the 4 x 4 supersampling that the
    // coverage table reduces.
    const int32_t fontHeight = smoothed ? 4 * characterSize : characterSize;
    if (EnsureGlyphRenderSlot(characterSize, lineHeight, bold, fontHeight, side) < 0) return 0;
    GlyphRenderSlot& slot = CurrentRenderSlot();
    // One byte, or two when the first is a lead byte; a lead byte right before
    // the terminator has no second byte and draws nothing.
    const auto first = static_cast<uint8_t>(text ? text[0] : 0);
    const bool twoBytes = IsLeadByte(first);
    // The 0x10000 bit keeps two-byte keys apart from one-byte ones: lead 0x81 and trail 0x40 give
    // 0x18140.
    const int64_t character =
        twoBytes ? (0x10000 | first << 8 | static_cast<uint8_t>(text[1])) : static_cast<int64_t>(first);
    // A hit skips the redraw and reports the size saved by the last draw.
    if (character == slot.drawnCharacter) {
        // The outline, shadow and body of one character draw it three times in a row.
        *width = slot.lastWidth;
        *height = slot.lastHeight;
        return 0;
    }
    // Every draw starts from a blank bitmap; the generation changes with each redraw and each
    // drop.
    std::memset(slot.bits.data(), 0xFF, slot.bits.size());
    slot.generation += 1;
    slot.drawnCharacter = character;
    GlyphInkExtent ink;
    // A null or empty text, or a lead byte right before the terminator, leaves the bitmap blank
    // and measures with the default ink extent.
    if (first != 0 && !(twoBytes && text[1] == 0))
        ink = DrawGlyphBits(slot.rasterizer, text, twoBytes ? 2 : 1, slot.bits.data(), side);
    MeasureGlyph(GetSelectedFontPitchFlag(), smoothed, !twoBytes, characterSize, lineHeight, side, ink.rightColumn,
                 ink.topRow, width, height);
    slot.lastWidth = *width;
    slot.lastHeight = *height;
    return 0;
}
