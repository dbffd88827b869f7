// The frames of a GIF file decoded into a layer: one record per image block,
// kept with the layer's record and reused by the next GIF decode into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "graphics/layer_image.h"

// One image block: a 1024-byte head (16 32-bit little-endian header words at 0,
// the 256-entry colour table as R, G, B triples from byte 64). The colour
// indices are not kept: only frame 0 is shown, and it is decoded straight into
// the layer's pixels, so a file of many large blocks costs no more than its heads.
struct GifFrameRecord {
    std::vector<uint8_t> bytes;
};

inline constexpr size_t kGifFramePaletteOffset = 64;
inline constexpr size_t kGifFrameHeadSize = 1024;
// Header word numbers.
enum GifFrameHeaderWord : int {
    kGifFrameLeft = 0, kGifFrameTop, kGifFrameWidth, kGifFrameHeight, kGifFrameDisposal,
    kGifFrameTransparencyFlag, kGifFrameDelay, kGifFrameTransparentIndex, kGifFrameLoopCount,
};

struct GifFrameTable {
    GifFrameRecord* frames[kGifFrameTableSize] = {};
};

// Reads header word `word` of a frame record.
uint32_t GifFrameHeader(const GifFrameRecord& frame, int word);

void FreeGifFrameTable(GifFrameTable* table);
