// Rotation about the image centre. The source position of an output pixel is
// ((Kc dx - Ks dy) >> 16) + cx, ((Ks dx + Kc dy) >> 16) + cy with Kc and Ks the
// cosine and sine in 16.16 fixed point; along a row both coordinates step by
// Kc and Ks. Sizes are at most 8192, so every product fits 32 bits.
#include "graphics/image_rotation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"

namespace {

int32_t NormalisedAngle(int32_t angle) {
    const int32_t a = angle % 360;
    return a < 0 ? a + 360 : a;
}

// Runs the mapping; `outside` is called for output pixels whose source lies
// outside the image.
template <class OutsideFn>
void RotatePixels(uint32_t* out, const uint32_t* in, int32_t width, int32_t height, int32_t angle,
                  OutsideFn outside) {
    const int32_t a = NormalisedAngle(angle);
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (a == 0) {
        std::memcpy(out, in, 4 * count);
        return;
    }
    if (a == 180) {
        for (size_t k = 0; k < count; ++k) out[k] = in[count - 1 - k];
        return;
    }
    const double radians = a * 3.1415926535 / 180;
    const auto kc = static_cast<int32_t>(65536 * std::cos(radians));
    const auto ks = static_cast<int32_t>(65536 * std::sin(radians));
    const int32_t cx = width / 2, cy = height / 2;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = out + static_cast<ptrdiff_t>(y) * width;
        int32_t u = -kc * cx - ks * (y - cy);  // 16.16 source offsets at x = 0
        int32_t v = -ks * cx + kc * (y - cy);
        for (int32_t x = 0; x < width; ++x, u += kc, v += ks) {
            const int32_t sx = (u >> 16) + cx, sy = (v >> 16) + cy;
            if (sx >= 0 && sx < width && sy >= 0 && sy < height) {
                row[x] = in[static_cast<ptrdiff_t>(sy) * width + sx];
            } else {
                outside(row, x);
            }
        }
    }
}

// The buffer the rotation writes: the second layer's own when it has exactly
// the target's size and is not the source, else a new cleared one.
uint32_t* OutputBuffer(const LayerImage& target, const LayerImage& output, bool* reused) {
    *reused = &output != &target && output.pixels && output.pixels != target.pixels &&
              output.width == target.width && output.height == target.height;
    if (*reused) return reinterpret_cast<uint32_t*>(output.pixels);
    if (target.width > kMaxImageSide || target.height > kMaxImageSide) {
        ShowImageTooLargeBox(target.width, target.height);
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    auto* buffer = reinterpret_cast<uint32_t*>(NewZeroedPixelBlock(PixelBufferBytes(target.width, target.height)));
    if (!buffer) ReportErrorNoArgs(kErrorFileOutOfMemory, kFatal);
    return buffer;
}

}  // namespace

void RotateBlitClearOutside(uint32_t* out, const uint32_t* in, int32_t width, int32_t height, int32_t angle) {
    RotatePixels(out, in, width, height, angle, [](uint32_t* row, int32_t x) { row[x] = 0; });
}

void RotateBlitKeepOutside(uint32_t* out, const uint32_t* in, int32_t width, int32_t height, int32_t angle) {
    RotatePixels(out, in, width, height, angle, [](uint32_t*, int32_t) {});
    const int32_t a = NormalisedAngle(angle);
    if (a != 90 && a != 270) return;
    // A quarter turn of a wide image leaves side bands that no source reaches.
    const int32_t left = width / 2 - height / 2, right = width / 2 + height / 2;
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = out + static_cast<ptrdiff_t>(y) * width;
        for (int32_t x = 0; x < left && x < width; ++x) row[x] = 0;
        for (int32_t x = right < 0 ? 0 : right; x < width; ++x) row[x] = 0;
    }
}

int RotateLayerFromSource(TreeNode* targetNode, TreeNode* secondNode, int32_t /*x1*/, int32_t /*y1*/,
                          int32_t /*x2*/, int32_t /*y2*/, int32_t angle, int32_t layerCount, int32_t mode) {
    LayerImage* target = LayerImageOf(targetNode);
    // An image with a side of 0 or less has nothing to turn.
    if (!target || !HasImagePixels(*target) || (mode != kRotateClearOutside && mode != kRotateKeepOutside)) return 0;
    TreeNode* outputNode = layerCount != 0 ? secondNode : targetNode;
    LayerImage* output = LayerImageOf(outputNode);
    if (!output) return 0;
    bool reused = false;
    uint32_t* buffer = OutputBuffer(*target, *output, &reused);
    if (!buffer) return -1;
    const auto* in = reinterpret_cast<const uint32_t*>(target->pixels);
    if (mode == kRotateClearOutside) {
        RotateBlitClearOutside(buffer, in, target->width, target->height, angle);
    } else {
        RotateBlitKeepOutside(buffer, in, target->width, target->height, angle);
    }
    MarkLayerDirtyUpward(outputNode);
    if (!reused) {
        FreePixelBuffer(output->pixels);
        output->pixels = reinterpret_cast<uint8_t*>(buffer);
        output->width = target->width;
        output->height = target->height;
    }
    output->hasAlpha = angle % 180 == 0 ? target->hasAlpha : 1;
    MarkLayerDirtyUpward(outputNode);
    return 0;
}
