/*
 * Trims transparent borders and resizes a layer's canvas. Both read the target's LayerImage and
 * write to the second node when layerCount is not 0, else to the target. Each obtains a buffer (a
 * new one, or for trim a second layer's own buffer when it already has the right size), copies
 * rows into it, then installs it with InstallPixels. The output node is marked dirty upward before
 * the work and again once the new pixels are in place. When NewImageBuffer fails, it reports and
 * returns null, and the caller returns -1 before any image is changed.
 */
#include "graphics/canvas_trim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_primitives.h"

namespace {


// リサイズ後のサイズが不正です。
constexpr char kInvalidCanvasSize[] =
    "\x83\x8a\x83\x54\x83\x43\x83\x59\x8c\xe3\x82\xcc\x83\x54\x83\x43\x83\x59\x82\xaa\x95\x73\x90"
    "\xb3\x82\xc5\x82\xb7\x81\x42";

// Saturates a 64-bit size to int32 for the too-large box only, so that a huge computed side shows
// as the int32 limit rather than as a wrapped value.
int32_t ForDisplay(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// A pixel buffer for a new image of width x height (both at least 1), or null
// after the report. Both sides are limited, not only the width, so no size
// product can wrap.
uint8_t* NewImageBuffer(int64_t width, int64_t height, const char* name) {
    // Checked in 64 bits before narrowing, so the int32 casts below cannot truncate.
    if (width > kMaxImageSide || height > kMaxImageSide) {
        ShowImageTooLargeBox(ForDisplay(width), ForDisplay(height));
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    // The spare row and bytes past the image read as 0, never as old heap.
    uint8_t* pixels = NewImagePixelBuffer(static_cast<int32_t>(width), static_cast<int32_t>(height));
    // The caller returns -1 on null, so no image is touched after this report.
    if (!pixels) ReportScriptError(kErrorFileOutOfMemory, kFatal, name);
    return pixels;
}

// An empty string stands in for a missing node or name, so the report never receives null.
const char* NameOf(const TreeNode* node) { return node && node->name ? node->name : ""; }

uint8_t* RowOf(const LayerImage& image, int64_t x, int64_t y) {
    // The offset is computed in size_t, so y x width x 4 cannot overflow int32; pixels are 4 bytes
    // and the pitch equals the width.
    return image.pixels + (static_cast<size_t>(y) * image.width + static_cast<size_t>(x)) * 4;
}

void InstallPixels(LayerImage* image, uint8_t* pixels, int32_t width, int32_t height) {
    // The old buffer is freed only when it differs, so installing a reused buffer does not free
    // it.
    if (image->pixels != pixels) FreePixelBuffer(image->pixels);
    image->pixels = pixels;
    image->width = width;
    image->height = height;
}

struct Box {
    int32_t left, top, right, bottom;
};

// The bounding box of the pixels whose alpha is not 0; the whole image when
// there is none (nothing to trim toward).
Box OpaqueBounds(const LayerImage& image) {
    // Starts inverted (left = width, right = -1) so that the first pixel with alpha sets every
    // edge; right still -1 afterwards means there was no such pixel.
    Box box{image.width, image.height, -1, -1};
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = RowOf(image, 0, y);
        for (int32_t x = 0; x < image.width; ++x) {
            // Alpha is byte 3 of each 4-byte pixel.
            if (row[4 * x + 3] == 0) continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    if (box.right < 0) return {0, 0, image.width - 1, image.height - 1};
    return box;
}

}  // namespace

int TrimTransparentBorders(TreeNode* target, TreeNode* second, int32_t layerCount, int32_t sides) {
    LayerImage* source = LayerImageOf(target);
    // An image with a side of 0 or less has no pixel to keep: every layer
    // stays as it is.
    if (!source || !HasImagePixels(*source)) return 0;
    TreeNode* outputNode = layerCount != 0 ? second : target;
    LayerImage* output = LayerImageOf(outputNode);
    if (!output) return 0;
    MarkLayerDirtyUpward(outputNode);

    Box box = OpaqueBounds(*source);
    // Sides outside the mask go back to the image edge. For example, sides = kTrimLeft |
    // kTrimRight on a 100 x 50 image with content in x 10..89 gives 80 x 50.
    if (!(sides & kTrimTop)) box.top = 0;
    if (!(sides & kTrimBottom)) box.bottom = source->height - 1;
    if (!(sides & kTrimLeft)) box.left = 0;
    if (!(sides & kTrimRight)) box.right = source->width - 1;
    const int32_t width = box.right - box.left + 1;
    const int32_t height = box.bottom - box.top + 1;

    // A second layer that already has the trimmed size is overwritten in place instead of getting
    // a new buffer.
    const bool reuse = output != source && output->pixels && output->width == width &&
                       output->height == height;
    uint8_t* pixels = reuse ? output->pixels : NewImageBuffer(width, height, NameOf(outputNode));
    if (!pixels) return -1;
    output->hasAlpha = source->hasAlpha;
    // memmove: a second layer that shares the target's pixels overlaps them.
    for (int32_t y = 0; y < height; ++y)
        std::memmove(pixels + size_t{4} * width * y, RowOf(*source, box.left, box.top + y),
                     size_t{4} * width);
    // Installed only after the copy, because InstallPixels frees the old buffer, which is the
    // source when the output is the target.
    InstallPixels(output, pixels, width, height);
    MarkLayerDirtyUpward(outputNode);
    return 0;
}

void CopyIntoCanvas(uint8_t* canvas, int32_t canvasWidth, int32_t canvasHeight, const uint8_t* old,
                    int32_t width, int32_t height, int64_t left, int64_t top) {
    // Clips the old image to the canvas: x0..x1 and y0..y1 are the old columns and rows that land
    // inside. For example, left = -10 on a 100-wide image in a 90-wide canvas gives x0 = 10 and x1
    // = 100, so 90 columns go to canvas column 0.
    const int64_t x0 = std::max<int64_t>(0, -left);
    const int64_t x1 = std::min<int64_t>(width, canvasWidth - left);
    const int64_t y0 = std::max<int64_t>(0, -top);
    const int64_t y1 = std::min<int64_t>(height, canvasHeight - top);
    // An empty horizontal span returns here; an empty vertical span simply runs no rows.
    if (x1 <= x0) return;
    for (int64_t y = y0; y < y1; ++y)
        std::memcpy(canvas + (static_cast<size_t>(y + top) * canvasWidth + static_cast<size_t>(x0 + left)) * 4,
                    old + (static_cast<size_t>(y) * width + static_cast<size_t>(x0)) * 4,
                    static_cast<size_t>(x1 - x0) * 4);
}

int ResizeLayerCanvas(TreeNode* target, TreeNode* second, int32_t layerCount, int32_t left,
                      int32_t right, int32_t top, int32_t bottom) {
    LayerImage* source = LayerImageOf(target);
    if (!source || !source->pixels) return 0;
    TreeNode* outputNode = layerCount != 0 ? second : target;
    LayerImage* output = LayerImageOf(outputNode);
    if (!output) return 0;
    MarkLayerDirtyUpward(outputNode);

    // Summed in 64 bits so that large margins cannot wrap. For example, width 100 with left = -30
    // and right = 10 gives 80.
    const int64_t width = int64_t{source->width} + left + right;
    const int64_t height = int64_t{source->height} + top + bottom;
    if (width <= 0 || height <= 0) {
        ShowMessageBox("", kInvalidCanvasSize);
        return -1;
    }
    uint8_t* canvas = NewImageBuffer(width, height, NameOf(outputNode));
    if (!canvas) return -1;
    // The whole canvas is filled first, so after the copy only the gained margins keep
    // kCanvasFillPixel.
    gPixelPrimitives.fillDwords(canvas, static_cast<int32_t>(width * height * 4), kCanvasFillPixel);
    // A positive margin brings in fill pixels, so the result is flagged as having alpha; pure cuts
    // keep the source's flag.
    output->hasAlpha = left > 0 || right > 0 || top > 0 || bottom > 0 ? 1 : source->hasAlpha;
    CopyIntoCanvas(canvas, static_cast<int32_t>(width), static_cast<int32_t>(height), source->pixels,
                   source->width, source->height, left, top);
    // Installed after CopyIntoCanvas has read source->pixels, which InstallPixels frees when the
    // output is the target.
    InstallPixels(output, canvas, static_cast<int32_t>(width), static_cast<int32_t>(height));
    MarkLayerDirtyUpward(outputNode);
    return 0;
}
