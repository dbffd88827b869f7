// Glyph drawing: one character from the current style's bitmap onto 32-bit
// B, G, R, A pixels, hard-edged or smoothed, with a two-colour gradient over
// its cell, turned by quarter turns, and drawn as an outline or a shadow.
#pragma once
#include <cstddef>
#include <cstdint>

struct TreeNode;

// The pixels a glyph is drawn into: rows of `pitch` bytes, B, G, R, A each.
struct GlyphCanvas {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    ptrdiff_t pitch = 0;
    uint8_t* hasAlphaFlag = nullptr;  // set by every blit (the alpha bytes now matter); may be null
};

// A second colour of this value means the colour itself (no gradient).
inline constexpr uint32_t kSameColour = 0xFFFFFFFFu;

// The style one glyph is drawn in.
struct GlyphStyle {
    uint32_t colour = 0xFFFFFF;       // 0xRRGGBB
    uint32_t secondColour = kSameColour;
    int8_t direction = 1;             // 0 one colour, 1..8 gradient directions
    int8_t rotation = 0;              // 1..3 quarter turns; other values none
    int32_t characterSize = 20;       // cell width
    int32_t lineHeight = 20;          // cell height
    int32_t bold = 0;
    uint8_t smoothing = 1;            // 1 smoothed, else hard-edged
    uint8_t glyphFlag = 0;            // 0 the cell replaces the pixels; else the ink goes over them
};

// Edge values: 0 the glyph, 1..10 an outline of that width, 11 and above a
// shadow at offset edge - 10.
inline constexpr int32_t kGlyphEdgeNone = 0;

// Rasterises the first character of `text` with the style into the current
// font slot's bitmap and draws it with its cell's top-left corner at (x, y).
// Returns the glyph's measured width (the pen advance). A cell that does not
// lie wholly inside the canvas is not drawn; nor is a cell below 2 x 2 pixels.
int32_t DrawTextGlyph(const char* text, const GlyphStyle& style, int32_t edge, int32_t x, int32_t y,
                      const GlyphCanvas& canvas);

// The same onto a layer: its pixels, has-alpha flag and dirty marks. A node
// without a layer image draws nothing; the width is returned all the same.
int32_t DrawTextGlyph(const char* text, const GlyphStyle& style, int32_t edge, int32_t x, int32_t y,
                      TreeNode* layer);
// The pixels of a layer node as a canvas; false for a node without pixels.
bool GetLayerGlyphCanvas(TreeNode* layer, GlyphCanvas* canvas);

// Draws what the current font slot's bitmap holds now, once, at (x, y).
void BlitGlyphWithAlpha(const GlyphStyle& style, int32_t x, int32_t y, const GlyphCanvas& canvas);
void BlitGlyphOpaque(const GlyphStyle& style, int32_t x, int32_t y, const GlyphCanvas& canvas);

// The red, green and blue values of the cell's corners in the order top-left,
// top-right, bottom-left, bottom-right. Directions above 8 leave `corners`
// as it was.
void ComputeGradientCorners(int32_t direction, int32_t rotation, uint32_t colour, uint32_t secondColour,
                            uint8_t corners[12]);
