// The layer image record: what every node of the layer tree shows, and the form
// in which a layer travels inside save data.
//
// A record belongs to every layer node whose payload points at it; the
// reference count says how many. Folder layers use the pixels as the canvas the
// compositor fills from their children; leaf layers hold an image.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/named_trees.h"

// Inclusive pixel rectangle in a layer's own coordinates.
struct LayerRect {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};

inline constexpr int64_t kEmptyRectLow = 999999999;
inline constexpr int64_t kEmptyRectHigh = -999999999;
inline constexpr LayerRect kEmptyComposeRect{kEmptyRectLow, kEmptyRectLow, kEmptyRectHigh,
                                             kEmptyRectHigh};

// Positions are 64-bit values that scripts may push to the ends of the range:
// sums with them saturate instead of overflowing.
inline int64_t AddSaturated(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}
// The last pixel column (row) of a layer at position `position` and size `size`.
inline int64_t LastPixel(int64_t position, int32_t size) { return AddSaturated(position, int64_t{size} - 1); }

// Largest width and height of any image or canvas. A build for the libFuzzer
// programs may set a smaller one (CMake's QORVEL_FUZZ_MAX_IMAGE_SIDE): a
// damaged header that declares the largest allowed size then costs a run a
// small picture instead of 256 MB written and read again.
#ifdef QORVEL_FUZZ_MAX_IMAGE_SIDE
inline constexpr int32_t kMaxImageSide = QORVEL_FUZZ_MAX_IMAGE_SIDE;
#else
inline constexpr int32_t kMaxImageSide = 8192;
#endif
// Size of the two path buffers of a record (260 bytes and the terminator).
inline constexpr size_t kLayerPathBufferSize = 261;

// Every image block of a GIF file keeps its header and palette in a frame
// record, held in a table of this many entries per layer record.
inline constexpr int kGifFrameTableSize = 8192;
struct GifFrameTable;

struct LayerImage {
    uint8_t screenLayerFlag = 0;  // a window shows this record's node as its screen layer
    uint8_t textTargetFlag = 0;   // the message text draws into this layer
    uint32_t dirtyCount = 0;      // dirty marks since the last reset
    LayerRect composeRect{};      // union of what was recomposed since the last presentation
    LayerRect dirtyRect{};        // part of the canvas that must be recomposed
    uint8_t dirtyFlag = 0;
    uint8_t wholeImageFlag = 0;   // the next accumulation takes the whole image
    uint8_t changedFlag = 0;      // set by every dirty mark, cleared by the per-frame reset
    int64_t referenceCount = 0;
    int64_t scriptValue = 0;      // stored and read back by the layer commands only
    int64_t x = 0;                // top-left pixel in the parent's canvas
    int64_t y = 0;
    int32_t width = 1;
    int32_t height = 1;
    int16_t opacity = 256;        // 0..256
    int16_t maskProgress = 256;   // 256: the mask plane is not applied
    int16_t maskVagueness = 0;    // soft-edge width of the mask threshold; 256 = hard step
    uint8_t hasAlpha = 0;         // the image's alpha bytes weigh its blend
    int8_t blendMode = 0;         // 0..18
    uint8_t visible = 1;
    uint8_t pendingVisible = 0;
    uint8_t pendingVisibleFlag = 0;
    int16_t pendingOpacity = 0;
    uint8_t pendingOpacityFlag = 0;
    uint8_t* pixels = nullptr;    // width x height B, G, R, A pixels, rows top-down
    uint8_t resampleFlag = 0;     // lets a resize keep the buffer when the image shrinks
    GifFrameTable* gifFrames = nullptr;
    // Values of the texture drawing path; stored and read back, never drawn here.
    int64_t drawPositionX = 0;    // 1/100 pixel
    int64_t drawPositionY = 0;
    int64_t drawScaleX = 0;       // 1/100 percent
    int64_t drawScaleY = 0;
    int64_t drawValues[2] = {};
    float drawFloats[3] = {};
    int32_t saturation = 128;
    int32_t colourBalance = 0x808080;
    uint8_t drawingByte = 0;
    int16_t drawingLevel = 0;
    char maskLayerPath[kLayerPathBufferSize] = {};    // layer whose pixels weight the blend
    char secondLayerPath[kLayerPathBufferSize] = {};
};

// The stored form: 1536 bytes, little-endian, at the offsets below. Pointer
// fields are written as 0 so a stored record does not depend on the machine; the
// bytes of the texture drawing path (161..427, 512..1535) stay zero.
inline constexpr size_t kStoredLayerImageSize = 1536;
inline constexpr size_t kStoredLayerWidthOffset = 112;
inline constexpr size_t kStoredLayerHeightOffset = 116;
void StoreLayerImageRecord(const LayerImage& image, uint8_t* out /* kStoredLayerImageSize */);
// Reads back what a stored record holds (pixels, texts and tables stay empty).
void LoadStoredLayerImageRecord(const uint8_t* stored, LayerImage* image);

// The record of a layer node, or null.
inline LayerImage* LayerImageOf(const TreeNode* node) {
    return node && node->payloadKind == kPayloadLayerImage ? static_cast<LayerImage*>(node->payload)
                                                          : nullptr;
}

// Payload constructors. CreateLayerImage gives `node` a new record with the
// defaults and reference count 1; 0, or 1 after reporting 100010.
int CreateLayerImage(TreeNode* node);
// CreateLayerImage and the new record, or null.
LayerImage* AttachNewLayerImage(TreeNode* node);
// `image` becomes `node`'s payload and its count goes up by 1; 0.
int AttachLayerImage(TreeNode* node, LayerImage* image);
// AttachLayerImage and `image`; null for a null node.
LayerImage* AttachSharedLayerImage(TreeNode* node, LayerImage* image);

// Drops one reference; the last one frees the pixels, the GIF frames and the
// record. Returns true when the record was freed.
bool ReleaseLayerImage(LayerImage* image);

// Sizes. A layer keeps the width and height its commands give it, 0 and
// negative values included (a panel collapsed to width 0 stays a layer). An
// image with a side of 0 or less has no pixels: it draws nothing, and nothing
// reads or writes a byte of it. A buffer made for such a size holds only the
// 4 spare bytes.
inline bool IsEmptyImageSize(int32_t width, int32_t height) { return width <= 0 || height <= 0; }
inline bool HasImagePixels(const LayerImage& image) {
    return image.pixels && !IsEmptyImageSize(image.width, image.height);
}
// 4 x width x height: the bytes of an image's pixels, 0 for an empty size.
inline size_t ImagePixelBytes(int32_t width, int32_t height) {
    return IsEmptyImageSize(width, height) ? 0 : 4 * static_cast<size_t>(width) * static_cast<size_t>(height);
}
// A size above the limit: a width above 8192, and (as the engine holds both
// sides of an image with pixels to the limit, so that no size product can
// wrap) a height above 8192 when the width is above 0. An image without pixels
// needs no memory, so a height alone makes no size too large for it.
inline bool IsTooLargeImageSize(int32_t width, int32_t height) {
    return width > kMaxImageSide || (height > kMaxImageSide && width > 0);
}
// A size whose pixel count is negative (one side below 0, the other above 0)
// asks for a block that no heap gives: its allocation is refused, as a block
// of more memory than there is.
inline bool IsRefusedImageSize(int32_t width, int32_t height) {
    return (width < 0 && height > 0) || (width > 0 && height < 0);
}

// Pixel buffers: 4 x width x (height + 1) + 4 bytes, one spare row and 4 spare
// bytes past the image, so readers of a pixel's neighbours never leave the
// block, starting on a 64-byte boundary. `old` is resized (contents kept, not
// cleared) or, when null, a new block is made. A size too large shows the box
// "ＣＧサイズが大きすぎます。X=%d, Y=%d" and reports 100010; a
// refused size and a refused allocation report 100010. Null after a failure
// (`old` is then left as it was). An empty size gets the 4 spare bytes.
uint8_t* AllocPixelBuffer(uint8_t* old, int32_t width, int32_t height, const char* name);
// The byte count AllocPixelBuffer gives: 4 for an empty size.
size_t PixelBufferBytes(int32_t width, int32_t height);
// A new buffer of PixelBufferBytes for an image of width x height (not too
// large), the bytes past the image cleared and the image's own left to
// the caller; null for a refused size or when the heap refuses, with nothing
// reported.
uint8_t* NewImagePixelBuffer(int32_t width, int32_t height);
// The box "ＣＧサイズが大きすぎます。X=%d, Y=%d" (empty caption) that goes before the
// report of a size above the limit.
void ShowImageTooLargeBox(int32_t width, int32_t height);
// Frees a buffer made by AllocPixelBuffer or the block functions below.
void FreePixelBuffer(uint8_t* pixels);

// Every pixel buffer starts on a 64-byte boundary, where the vector rows load
// and store whole cache lines. These give such blocks of `bytes` (uninitialised,
// cleared, or `old` resized with its contents kept); null when the heap refuses,
// with nothing reported and `old` left as it was. Freed by FreePixelBuffer.
uint8_t* NewPixelBlock(size_t bytes);
uint8_t* NewZeroedPixelBlock(size_t bytes);
uint8_t* ResizePixelBlock(uint8_t* old, size_t bytes);

// Fills the tree hooks through which the start-up makes the layer root's record
// and the screen layer "W0", and the hooks through which the message text finds
// the pixels of its target layer, marks it dirty and flags it. Called once by
// the start-up before the tree roots are made.
void InstallLayerTreeHooks();
