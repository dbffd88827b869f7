// Installed fonts and one-character rasterising into 1-bit bitmaps.
//
// The engine names faces and passes characters in Shift-JIS; this layer turns
// them into the host's UTF-8 names and Unicode characters, finds an installed
// font file for a face name and renders characters with hard (1-bit) edges.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One installed face as the font list shows it.
struct InstalledFontFace {
    std::string name;          // Shift-JIS
    uint8_t japanese = 0;      // the face covers Japanese
    int8_t pitch = 1;          // 1 proportional, 0 fixed pitch
};

// Starts reading the installed fonts on a thread of its own and returns at
// once (nothing is started when they were read already, or are being read);
// the first listing (or face lookup) takes what it read. The reading
// looks at the environment: nothing may change it until the reading is done
// (AwaitInstalledFontListing).
void StartInstalledFontListing();
void AwaitInstalledFontListing();
// Waits at most `milliseconds` for it; true once it is done (or none runs).
bool AwaitInstalledFontListingFor(uint32_t milliseconds);

// Whether a font is installed that dialog toolkits lay their text out with
// (GTK takes TrueType and CFF outlines only); without one a toolkit's box shows
// no text. Waits for a reading under way, or reads the fonts.
bool InstalledFontsServeToolkits();

// Every installed face, in a stable order: first the standard Japanese face
// names (when a Japanese font is installed; each stands for an installed
// family of the same kind), then the installed families sorted by name.
std::vector<InstalledFontFace> ListInstalledFontFaces();

// A face opened at one pixel height and weight, with a cache of the characters
// it has rendered.
struct GlyphRasterizer;

// Opens the face that `faceName` (Shift-JIS) names at `pixelHeight` (the cell
// height: ascent plus descent), bold or regular. A name no installed font
// matches falls back to the first installed Japanese font, then to any font.
// Null when no font can be opened at all or the height is below 1.
GlyphRasterizer* AcquireGlyphRasterizer(const char* faceName, int32_t pixelHeight, bool bold);
void ReleaseGlyphRasterizer(GlyphRasterizer* rasterizer);

// Draws the character `text` (`length` 1 or 2 Shift-JIS bytes) with its cell's
// top-left corner at (0, 0) into `bits`: `side` x `side` pixels, rows top-down
// of side / 8 bytes, bit 7 of a byte the leftmost pixel. Ink pixels clear their
// bit; nothing else is touched. Ink that falls outside the square is dropped.
// Returns the rightmost ink column and the topmost ink row drawn (-1 and -1
// when the character left no ink in the square).
struct GlyphInkExtent {
    int32_t rightColumn = -1;
    int32_t topRow = -1;
};
// A rasterizer is drawn with from one thread at a time (the frame thread).
GlyphInkExtent DrawGlyphBits(GlyphRasterizer* rasterizer, const char* text, size_t length, uint8_t* bits,
                             int32_t side);

// Forgets every opened face, cached character and the font listing (the
// shutdown); the next listing reads the installed fonts anew. A listing still
// reading is not waited for: it is left to finish, and nothing is forgotten.
void ReleaseAllGlyphRasterizers();
