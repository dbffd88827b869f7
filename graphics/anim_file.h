// JPEG-frame animations: one animation file loaded at a time, whose frames are
// decoded one by one into a layer.
//
// The file (numbers little-endian 32-bit, offsets from the file's start):
//   0   8 bytes not read
//   8   frame count N (signed; below 1: no frames)
//   12  alpha flag: 1 every frame has an alpha JPEG and the layer gets its
//       has-alpha flag; any value but 0 makes the decoder read the alpha JPEG
//   16  info values 1, 2, 3 (the engine only hands them back to scripts)
//   28  4 bytes not read
//   32  N frame offsets, then N colour lengths, then N alpha lengths (signed)
// Frame i is a colour JPEG at its offset, directly followed by its greyscale
// alpha JPEG of the same size; each part is XOR-scrambled by itself with the
// pattern of core/anim_scramble.h. The tables are checked against the file
// when it is loaded, so no frame can reach outside the loaded block.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/named_trees.h"
#include "graphics/layer_image.h"

inline constexpr size_t kAnimHeaderSize = 32;

// Where one frame's parts lie in the loaded block (read from the tables once,
// before any part is unscrambled: a part may overlap the tables).
struct AnimFrameEntry {
    size_t offset;
    size_t colourLength;
    size_t alphaLength;  // the alpha part follows the colour part
};

struct LoadedAnim {
    std::vector<uint8_t> data;  // the whole file, its JPEG parts unscrambled
    std::vector<AnimFrameEntry> frames;
    int32_t frameCount = 0;     // 0 while nothing is loaded
    int32_t alphaFlag = 0;      // these four keep the last loaded file's values
    int32_t info[3] = {};
};
extern LoadedAnim gLoadedAnim;

// Frees the loaded file and forgets the last file's values (start-up).
void ResetAnimState();

// Frees the previous file, then reads `name` as a data file. 0, or -1 after a
// report (104010 unreadable, 107410 tables that lie); nothing is then loaded.
int LoadAnimFile(const char* name);
// The same over a file already in memory (the loader's second half).
int LoadAnimBytes(std::vector<uint8_t> file, const char* name);
// Frees the data and clears the frame count.
void FreeAnimFile();

// Decodes frame `frame` (clamped to 0..N-1) of the loaded file into the layer
// of `node` and marks the layer dirty. Nothing happens without a loaded frame.
void DecodeAnimFrame(TreeNode* node, int64_t frame);

// A colour (or grey) JPEG into the layer's pixels, resized when the JPEG's
// size differs. 0, -1 when the pixel buffer cannot be had (the layer keeps its
// pixels), -2 after a library error or for a stream too short to hold the size
// it declares (a damaged stream; refused before the library decodes a row).
int DecodeJpegToLayer(const uint8_t* data, size_t length, TreeNode* node);
// A greyscale JPEG into the alpha bytes. Only a grey JPEG of exactly the
// layer's size is used; 0, or -2 after a library error or a refused stream.
int DecodeJpegAlphaToLayer(const uint8_t* data, size_t length, TreeNode* node);

// A pixel buffer for a frame: a width above 8192 shows the size box and
// reports 100010; a refused allocation reports 104030. Null after a report.
uint8_t* AllocAnimPixelBuffer(uint8_t* old, int32_t width, int32_t height);
