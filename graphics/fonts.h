// Fonts and glyphs: the list of installed faces, the eight text styles that
// scripts set (slot 0 is the message window's), and the rasterising of one
// character into a per-style 1-bit bitmap with its measured size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/aligned_blocks.h"

struct GlyphRasterizer;

inline constexpr int kFontSlotCount = 8;
inline constexpr int kMaxCharacterSize = 256;

// One installed face per entry; font number N in scripts is entry N - 1.
struct FontListEntry {
    std::string faceName;    // Shift-JIS
    uint8_t notJapanese = 1;
    int8_t pitchFlag = 1;    // 1 default or variable pitch, 0 fixed pitch, -1 other
};
struct FontList {
    std::vector<FontListEntry> entries;
};
extern FontList gFontList;

// A text style.
struct FontSlot {
    int32_t selectedFont = 0;      // index into gFontList
    int32_t characterSize = 20;    // 0..256: font height and largest glyph width
    int32_t lineHeight = 20;       // 0..256: line height and largest glyph height
    uint32_t colour = 0xFFFFFF;
    uint32_t secondColour = 0xFFFFFF;
    uint8_t direction = 1;         // gradient direction 0..8
    uint8_t rotation = 0;          // quarter turns 1..3; other values none
    int32_t bold = 0;
    uint8_t glyphFlag = 0;
    uint8_t smoothing = 1;         // 1: drawn at four times the size and reduced
};
extern FontSlot gFontSlots[kFontSlotCount];
// The slot that slot 21 and the image operation work on; 0 between commands.
extern int32_t gCurrentFontSlot;

// The objects behind one style's glyphs: the opened face and the 1-bit bitmap
// (side x side, rows top-down of side / 8 bytes; a set bit is background).
struct GlyphRenderSlot {
    GlyphRasterizer* rasterizer = nullptr;
    std::vector<uint8_t> bits;
    int32_t side = 0;
    // What the objects were made for; -1 until the first use.
    int32_t keyCharacterSize = -1;
    int32_t keyLineHeight = -1;
    int32_t keyFontHeight = -1;
    int32_t keyBold = -1;
    int32_t keyFace = -1;
    int32_t lastWidth = 0;
    int32_t lastHeight = 0;
    // The character the bitmap holds now (one byte, or lead << 8 | trail, plus
    // 0x10000 for two bytes); -1 when unknown. Drawing the same character again
    // with the same key keeps the bitmap.
    int64_t drawnCharacter = -1;
    // Counts every change of the bitmap, so what is derived from it can tell
    // whether it is still current.
    uint32_t generation = 0;
    // Per cell pixel of the last blit: coverage alpha (smoothed) or 1 for ink
    // (hard-edged), row after row; rows without a source row are marked in
    // maskRowValid. Made for maskKey (generation, size, line height, kind).
    std::vector<uint8_t, AlignedAllocator<uint8_t>> mask;
    std::vector<uint8_t> maskRowValid;
    uint64_t maskKey = ~uint64_t{0};
};
extern GlyphRenderSlot gGlyphRenderSlots[kFontSlotCount];

// Glyph tables: bitmap side by character size, the 4-pixel ink counts of one
// bitmap byte (high part: bits 7..4, low byte: bits 3..0), and coverage alpha
// by the ink count of a 4 x 4 block.
extern int32_t gGlyphBitmapSide[kMaxCharacterSize + 1];
extern int32_t gGlyphCoverageTable[256];
extern uint8_t gGlyphAlphaSteps[32];

// Start-up: lists the installed faces, gives every slot the first default face
// that is installed, then InitGlyphRendering. Returns 0.
int BuildFontList();
// Builds the glyph tables and the slot defaults (all but the face).
void InitGlyphRendering();
// Shutdown: drops every slot's face and bitmap.
void ReleaseGlyphRenderSlots();

int SetCurrentFontSlot(int32_t slot);
// 1 after selecting, 0 (nothing changed) for an index outside the list.
int SelectFontByIndex(int64_t index);
// 1 after selecting the first entry of that exact name, 0 when none has it.
int SelectFontByName(const char* name);
const char* GetSelectedFontName();
int32_t GetSelectedFontIndex();
int8_t GetSelectedFontPitchFlag();
const char* GetFontName(int32_t index);
uint8_t GetFontScriptFlag(int32_t index);
int32_t GetFontCount();

// Draws the first character of `text` into the current slot's bitmap and
// measures it. Always 0; width and height are 0 when the glyph objects could
// not be made (already reported).
int RasterizeGlyph(const char* text, int32_t characterSize, int32_t lineHeight, int32_t bold,
                   uint8_t smoothing, int32_t* width, int32_t* height);
// 0 when the current slot's objects match the key, 1 after making them, -1 on
// failure (reported; the key stays unrecorded so the next call tries again).
int EnsureGlyphRenderSlot(int32_t characterSize, int32_t lineHeight, int32_t bold, int32_t fontHeight,
                          int32_t side);

// Measures a rasterised glyph from its bitmap, by the face's pitch flag.
// `oneByte` tells whether the character was a one-byte one; `rightColumn` and
// `topRow` are the rightmost ink column and the first ink row (-1: no ink).
void MeasureGlyph(int8_t pitchFlag, bool smoothed, bool oneByte, int32_t characterSize, int32_t lineHeight,
                  int32_t side, int32_t rightColumn, int32_t topRow, int32_t* width, int32_t* height);
