/*
 * Reads 32-bit header words from a GIF frame record's bytes, and frees a frame table along with
 * the records it holds.
 */
#include "graphics/gif_frames.h"

uint32_t GifFrameHeader(const GifFrameRecord& frame, int word) {
    // Word N is bytes 4N..4N+3, little-endian. For example, word 2 (width) is bytes 8..11. A word
    // past the bytes reads as 0.
    const size_t at = static_cast<size_t>(word) * 4;
    if (word < 0 || at + 4 > frame.bytes.size()) return 0;
    return static_cast<uint32_t>(frame.bytes[at]) | static_cast<uint32_t>(frame.bytes[at + 1]) << 8 |
           static_cast<uint32_t>(frame.bytes[at + 2]) << 16 |
           static_cast<uint32_t>(frame.bytes[at + 3]) << 24;
}

void FreeGifFrameTable(GifFrameTable* table) {
    if (!table) return;
    // Each record is deleted and its pointer nulled before the table itself is deleted.
    for (GifFrameRecord*& frame : table->frames) {
        delete frame;
        frame = nullptr;
    }
    delete table;
}
