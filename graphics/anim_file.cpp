/*
 * Loads one animation file into the global gLoadedAnim, checks its frame tables against the file's
 * size, unscrambles every frame's parts once and decodes a chosen frame into a layer. LoadAnimFile
 * reads the file as a resource and hands the bytes to LoadAnimBytes; both free the previous data
 * first, so a failed load leaves nothing loaded. DecodeAnimFrame only reads gLoadedAnim.
 * AllocAnimPixelBuffer gives the frame decoder its pixel memory, holding both sides to
 * 1..kMaxImageSide.
 */
#include "graphics/anim_file.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/anim_scramble.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/resource_files.h"
#include "graphics/layer_tree.h"

LoadedAnim gLoadedAnim;

namespace {

// Little-endian, with no bounds check: callers keep at + 4 within the data. Bytes 01 00 00 00 give
// 1.
int32_t ReadInt32(const std::vector<uint8_t>& data, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t{data[at + i]} << (8 * i);
    return static_cast<int32_t>(v);
}

// Negative lengths in the tables mean "no part".
size_t PartLength(int32_t length) { return length > 0 ? static_cast<size_t>(length) : 0; }

// The frame entries of the tables; false when the tables or a frame's parts
// reach outside the file.
bool ReadFrameTable(const std::vector<uint8_t>& file, int32_t frames, std::vector<AnimFrameEntry>* entries) {
    const uint64_t size = file.size();
    const uint64_t n = static_cast<uint64_t>(frames);
    // The three tables take 12 bytes per frame. The sum is done in 64 bits, so it cannot wrap for
    // any int32 count. With 2 frames the file needs 32 + 24 = 56 bytes.
    if (kAnimHeaderSize + 12 * n > size) return false;
    entries->reserve(n);
    for (uint64_t i = 0; i < n; ++i) {
        // A negative offset is taken as unsigned 32-bit, so it becomes a large value that fails
        // the bound below.
        const uint64_t offset = static_cast<uint32_t>(ReadInt32(file, kAnimHeaderSize + 4 * i));
        const uint64_t colour = PartLength(ReadInt32(file, kAnimHeaderSize + 4 * (n + i)));
        const uint64_t alpha = PartLength(ReadInt32(file, kAnimHeaderSize + 4 * (2 * n + i)));
        // Each term is below 2^32, so this 64-bit sum cannot wrap.
        if (offset + colour + alpha > size) return false;
        entries->push_back({offset, colour, alpha});
    }
    return true;
}

}  // namespace

// alphaFlag and info are kept, so GetAnimFileInfo still returns the last file's values;
// ResetAnimState clears them too.
void FreeAnimFile() {
    gLoadedAnim.data = {};
    gLoadedAnim.frames = {};
    gLoadedAnim.frameCount = 0;
}

void ResetAnimState() { gLoadedAnim = LoadedAnim{}; }

int LoadAnimFile(const char* name) {
    FreeAnimFile();
    ResourceLocator locator;
    if (LoadResourceFile(&locator, name, 1, 1) != 0) {
        ReportScriptError(kErrorFileUnreadable, kFatal, name);
        return -1;
    }
    return LoadAnimBytes(std::move(locator.buffer), name);
}

int LoadAnimBytes(std::vector<uint8_t> file, const char* name) {
    FreeAnimFile();
    if (file.size() < kAnimHeaderSize) {
        ReportScriptError(kErrorAnimFileDamaged, kFatal, name);
        return -1;
    }
    const int32_t count = ReadInt32(file, 8);
    // A count of 0 or below loads a file with no frames.
    const int32_t frames = count > 0 ? count : 0;
    std::vector<AnimFrameEntry> entries;
    if (!ReadFrameTable(file, frames, &entries)) {
        ReportScriptError(kErrorAnimFileDamaged, kFatal, name);
        return -1;
    }
    // Read only after the tables pass, so a refused file keeps the previous values.
    gLoadedAnim.alphaFlag = ReadInt32(file, 12);
    for (int k = 0; k < 3; ++k) gLoadedAnim.info[k] = ReadInt32(file, 16 + 4 * static_cast<size_t>(k));
    // Unscrambled once, so a frame can be decoded any number of times.
    for (const AnimFrameEntry& e : entries) {
        ScrambleAnimPart(file.data() + e.offset, e.colourLength);
        ScrambleAnimPart(file.data() + e.offset + e.colourLength, e.alphaLength);
    }
    gLoadedAnim.data = std::move(file);
    gLoadedAnim.frames = std::move(entries);
    gLoadedAnim.frameCount = frames;
    return 0;
}

void DecodeAnimFrame(TreeNode* node, int64_t frame) {
    LayerImage* image = LayerImageOf(node);
    if (gLoadedAnim.frameCount < 1 || !image) return;
    const int32_t last = gLoadedAnim.frameCount - 1;
    // With 5 frames, frame 9 clamps to 4 and frame -3 to 0.
    const int32_t i = frame < 0 ? 0 : frame > last ? last : static_cast<int32_t>(frame);
    image->hasAlpha = gLoadedAnim.alphaFlag == 1 ? 1 : 0;
    const AnimFrameEntry& e = gLoadedAnim.frames[static_cast<size_t>(i)];
    const uint8_t* colour = gLoadedAnim.data.data() + e.offset;
    DecodeJpegToLayer(colour, e.colourLength, node);
    // Runs after the colour decode, whose size the alpha JPEG must match.
    if (gLoadedAnim.alphaFlag != 0) DecodeJpegAlphaToLayer(colour + e.colourLength, e.alphaLength, node);
    MarkLayerDirtyUpward(node);
}

uint8_t* AllocAnimPixelBuffer(uint8_t* old, int32_t width, int32_t height) {
    // The layer code holds both sides to the image limit, so a frame does too.
    if (width > kMaxImageSide || height > kMaxImageSide || width < 1 || height < 1) {
        // The size box is shown only for oversized sides; a side below 1 reports out of memory
        // only.
        if (width > kMaxImageSide || height > kMaxImageSide) ShowImageTooLargeBox(width, height);
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    uint8_t* block = ResizePixelBlock(old, PixelBufferBytes(width, height));
    if (!block) ReportError(kErrorFileOutOfMemory, kFatal, "");
    return block;
}
