/*
 * Manages layer image records: their allocation, their sharing between tree nodes by reference
 * count, and their release together with textures, pixels and GIF frames. It also writes and reads
 * each record's fixed-layout, little-endian save form. Pixel buffers are aligned blocks sized with
 * one extra row plus four bytes past the image, and resizing keeps the contents while restoring
 * alignment when realloc moves them. InstallLayerTreeHooks routes the trees' record creation and
 * release through this code, so a record is freed when its last holder drops it.
 */
#include "graphics/layer_image.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/aligned_blocks.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/tree_roots.h"
#include "graphics/gif_frames.h"
#include "graphics/layer_tree.h"
#include "graphics/message_text.h"
#include "graphics/texture_path.h"

namespace {

// ＣＧサイズが大きすぎます。X=%d, Y=%d
constexpr char kImageTooLargeFormat[] =
    "\x82\x62\x82\x66\x83\x54\x83\x43\x83\x59\x82\xaa\x91\xe5\x82\xab\x82\xb7\x82\xac\x82\xdc\x82"
    "\xb7\x81\x42\x58\x3d\x25\x64\x2c\x20\x59\x3d\x25\x64";

// Writes value as sizeof(T) bytes, lowest first, whatever the host byte order; for example,
// Put<int16_t>(out, 0, -2) writes FE then FF.
template <class T>
void Put(uint8_t* out, size_t offset, T value) {
    using U = std::make_unsigned_t<T>;
    U u = static_cast<U>(value);
    for (size_t i = 0; i < sizeof(T); ++i) out[offset + i] = static_cast<uint8_t>(u >> (8 * i));
}

// Inverse of Put: bytes are assembled lowest first in the unsigned type and converted back, so
// negative values round-trip.
template <class T>
T Get(const uint8_t* in, size_t offset) {
    using U = std::make_unsigned_t<T>;
    U u = 0;
    for (size_t i = 0; i < sizeof(T); ++i) u |= static_cast<U>(static_cast<U>(in[offset + i]) << (8 * i));
    return static_cast<T>(u);
}

// A rectangle takes 32 bytes: left, top, right and bottom, 8 bytes each.
void PutRect(uint8_t* out, size_t offset, const LayerRect& r) {
    Put<int64_t>(out, offset, r.left);
    Put<int64_t>(out, offset + 8, r.top);
    Put<int64_t>(out, offset + 16, r.right);
    Put<int64_t>(out, offset + 24, r.bottom);
}

LayerRect GetRect(const uint8_t* in, size_t offset) {
    return {Get<int64_t>(in, offset), Get<int64_t>(in, offset + 8), Get<int64_t>(in, offset + 16),
            Get<int64_t>(in, offset + 24)};
}

// Root records start with reference count 1. An allocation failure is reported and yields null.
void* CreateLayerRootRecord(int32_t width, int32_t height) {
    auto* image = new (std::nothrow) LayerImage{};
    if (!image) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    image->width = width;
    image->height = height;
    image->referenceCount = 1;
    return image;
}

void* CreateBlankLayerHook(const char* path, int32_t width, int32_t height, int64_t orderKey) {
    return CreateBlankLayer(path, width, height, orderKey);
}

}  // namespace

void StoreLayerImageRecord(const LayerImage& image, uint8_t* out) {
    // The buffer is zeroed first, so unused bytes and every field not written below read back as
    // 0; kStoredLayerImageSize bytes must be writable at out.
    std::memset(out, 0, kStoredLayerImageSize);
    out[0] = image.screenLayerFlag;
    out[1] = image.textTargetFlag;
    Put<uint32_t>(out, 4, image.dirtyCount);
    PutRect(out, 8, image.composeRect);
    PutRect(out, 40, image.dirtyRect);
    out[72] = image.dirtyFlag;
    out[73] = image.wholeImageFlag;
    out[74] = image.changedFlag;
    // 76: the mask-layer path buffer (a pointer in memory) is stored as 0.
    Put<int64_t>(out, 80, image.referenceCount);
    Put<int64_t>(out, 88, image.scriptValue);
    Put<int64_t>(out, 96, image.x);
    Put<int64_t>(out, 104, image.y);
    Put<int32_t>(out, kStoredLayerWidthOffset, image.width);
    Put<int32_t>(out, kStoredLayerHeightOffset, image.height);
    Put<int16_t>(out, 120, image.opacity);
    Put<int16_t>(out, 122, image.maskProgress);
    Put<int16_t>(out, 124, image.maskVagueness);
    out[126] = image.hasAlpha;
    out[127] = static_cast<uint8_t>(image.blendMode);
    out[129] = image.visible;
    out[130] = image.pendingVisible;
    out[131] = image.pendingVisibleFlag;
    Put<int16_t>(out, 132, image.pendingOpacity);
    out[134] = image.pendingOpacityFlag;
    // 144: pixels, stored as 0.
    out[153] = image.resampleFlag;
    // 156: GIF frame table, stored as 0.
    Put<int64_t>(out, 432, image.drawPositionX);
    Put<int64_t>(out, 440, image.drawPositionY);
    Put<int64_t>(out, 448, image.drawScaleX);
    Put<int64_t>(out, 456, image.drawScaleY);
    Put<int64_t>(out, 464, image.drawValues[0]);
    Put<int64_t>(out, 472, image.drawValues[1]);
    // Floats are stored as their 32-bit patterns, so the round trip is bit-exact.
    for (int i = 0; i < 3; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &image.drawFloats[i], 4);
        Put<uint32_t>(out, 480 + 4 * i, bits);
    }
    Put<int32_t>(out, 492, image.saturation);
    Put<int32_t>(out, 496, image.colourBalance);
    out[500] = image.drawingByte;
    // 504: the second layer path buffer, stored as 0.
    Put<int16_t>(out, 508, image.drawingLevel);
}

void LoadStoredLayerImageRecord(const uint8_t* in, LayerImage* image) {
    *image = LayerImage{};
    image->screenLayerFlag = in[0];
    image->textTargetFlag = in[1];
    image->dirtyCount = Get<uint32_t>(in, 4);
    image->composeRect = GetRect(in, 8);
    image->dirtyRect = GetRect(in, 40);
    image->dirtyFlag = in[72];
    image->wholeImageFlag = in[73];
    image->changedFlag = in[74];
    image->referenceCount = Get<int64_t>(in, 80);
    image->scriptValue = Get<int64_t>(in, 88);
    image->x = Get<int64_t>(in, 96);
    image->y = Get<int64_t>(in, 104);
    image->width = Get<int32_t>(in, kStoredLayerWidthOffset);
    image->height = Get<int32_t>(in, kStoredLayerHeightOffset);
    image->opacity = Get<int16_t>(in, 120);
    image->maskProgress = Get<int16_t>(in, 122);
    image->maskVagueness = Get<int16_t>(in, 124);
    image->hasAlpha = in[126];
    image->blendMode = static_cast<int8_t>(in[127]);
    image->visible = in[129];
    image->pendingVisible = in[130];
    image->pendingVisibleFlag = in[131];
    image->pendingOpacity = Get<int16_t>(in, 132);
    image->pendingOpacityFlag = in[134];
    image->resampleFlag = in[153];
    image->drawPositionX = Get<int64_t>(in, 432);
    image->drawPositionY = Get<int64_t>(in, 440);
    image->drawScaleX = Get<int64_t>(in, 448);
    image->drawScaleY = Get<int64_t>(in, 456);
    image->drawValues[0] = Get<int64_t>(in, 464);
    image->drawValues[1] = Get<int64_t>(in, 472);
    for (int i = 0; i < 3; ++i) {
        uint32_t bits = Get<uint32_t>(in, 480 + 4 * i);
        std::memcpy(&image->drawFloats[i], &bits, 4);
    }
    image->saturation = Get<int32_t>(in, 492);
    image->colourBalance = Get<int32_t>(in, 496);
    image->drawingByte = in[500];
    image->drawingLevel = Get<int16_t>(in, 508);
}

int CreateLayerImage(TreeNode* node) {
    auto* image = new (std::nothrow) LayerImage{};
    if (!image) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return 1;
    }
    // The node takes one reference on top of the fresh record's initial count. On failure 1 is
    // returned and the node is left unchanged.
    node->payload = image;
    node->payloadKind = kPayloadLayerImage;
    image->referenceCount += 1;
    return 0;
}

LayerImage* AttachNewLayerImage(TreeNode* node) {
    if (!node) return nullptr;
    if (CreateLayerImage(node) != 0) return nullptr;
    return static_cast<LayerImage*>(node->payload);
}

int AttachLayerImage(TreeNode* node, LayerImage* image) {
    // A null node or image is ignored, yet 0 is still returned. Each attachment adds one
    // reference, so one image may be shared by several nodes.
    if (node && image) {
        node->payload = image;
        node->payloadKind = kPayloadLayerImage;
        image->referenceCount += 1;
    }
    return 0;
}

LayerImage* AttachSharedLayerImage(TreeNode* node, LayerImage* image) {
    if (!node) return nullptr;
    AttachLayerImage(node, image);
    return image;
}

bool ReleaseLayerImage(LayerImage* image) {
    // Returns true only when this call dropped the last reference and freed the image with its
    // textures, pixels and GIF frames; a count already at 0 or below frees nothing.
    if (!image || image->referenceCount <= 0) return false;
    if (--image->referenceCount > 0) return false;
    ReleaseTextureSet(image);
    FreePixelBuffer(image->pixels);
    FreeGifFrameTable(image->gifFrames);
    delete image;
    return true;
}

size_t PixelBufferBytes(int32_t width, int32_t height) {
    if (IsEmptyImageSize(width, height)) return 4;
    // One row more than the image plus four bytes; for example, 10 by 2 gives 4 * 10 * 3 + 4 =
    // 124. An empty size still gets 4 bytes.
    return 4 * static_cast<size_t>(width) * (static_cast<size_t>(height) + 1) + 4;
}

void ShowImageTooLargeBox(int32_t width, int32_t height) {
    ShowMessageBox("", kImageTooLargeFormat, width, height);
}

uint8_t* AllocPixelBuffer(uint8_t* old, int32_t width, int32_t height, const char* /*name*/) {
    // Too-large sizes show a message box and report out of memory. Refused sizes and failed
    // resizes only report out of memory, and every failure returns null.
    if (IsTooLargeImageSize(width, height)) {
        ShowImageTooLargeBox(width, height);
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    uint8_t* block =
        IsRefusedImageSize(width, height) ? nullptr : ResizePixelBlock(old, PixelBufferBytes(width, height));
    if (!block) ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
    return block;
}

uint8_t* NewImagePixelBuffer(int32_t width, int32_t height) {
    // Unlike AllocPixelBuffer, this reports nothing. Only the bytes past the image are zeroed; the
    // image area keeps whatever the allocation held.
    if (IsRefusedImageSize(width, height)) return nullptr;
    const size_t bytes = PixelBufferBytes(width, height);
    uint8_t* block = NewPixelBlock(bytes);
    const size_t image = ImagePixelBytes(width, height);
    if (block) std::memset(block + image, 0, bytes - image);
    return block;
}

uint8_t* NewPixelBlock(size_t bytes) { return static_cast<uint8_t*>(AllocAlignedBlock(bytes)); }

uint8_t* NewZeroedPixelBlock(size_t bytes) {
    auto* block = static_cast<uint8_t*>(AllocAlignedBlock(bytes));
    if (block) std::memset(block, 0, bytes);
    return block;
}

uint8_t* ResizePixelBlock(uint8_t* old, size_t bytes) {
    if (!old) return NewPixelBlock(bytes);
    const size_t size = AlignedBlockSize(bytes);
    // If AlignedBlockSize gives 0, the resize fails before realloc runs, so old stays untouched.
    if (size == 0) return nullptr;
    // realloc keeps the contents but not the alignment: a block it moves to a
    // place off the boundary is copied once more into an aligned one.
    void* moved = std::realloc(old, size);
    if (!moved) return nullptr;
    if (reinterpret_cast<uintptr_t>(moved) % kPixelAlignment == 0) return static_cast<uint8_t*>(moved);
    uint8_t* aligned = NewPixelBlock(bytes);
    // Without memory for the copy the moved block serves: every row gives the
    // same bytes at any start, only more slowly.
    if (!aligned) return static_cast<uint8_t*>(moved);
    std::memcpy(aligned, moved, bytes);
    std::free(moved);
    return aligned;
}

void FreePixelBuffer(uint8_t* pixels) { std::free(pixels); }

void InstallLayerTreeHooks() {
    // The trees create root and blank layer records, and release them, through these hooks.
    gTreePayloadHooks.createLayerRootRecord = CreateLayerRootRecord;
    gTreePayloadHooks.createBlankLayer = CreateBlankLayerHook;
    // Each holder drops its reference when the trees are released.
    gTreePayloadHooks.releaseLayerRecord = [](void* record) {
        auto* image = static_cast<LayerImage*>(record);
        // The message text must not keep typing into a layer that is gone.
        if (image->textTargetFlag && gMessageText) ForgetMessageTextTarget(gMessageText->targetLayer);
        ReleaseLayerImage(image);
    };
}
