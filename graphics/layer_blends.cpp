/*
 * Performs the one-shot blends, fades and comparisons between layer images. Each operation
 * resolves its layers to images that have pixels, computes where S lands in the destination after
 * clipping, then walks the clipped rows and hands each row to a pixel primitive or a transition
 * row function. InputImage sits between the inputs and the rows: it reads from a private copy when
 * an input shares the destination's buffer, and it pads rows that run past an input's edges with
 * zeros. ForEachRow skips empty clips, so the per-row lambdas can rely on a positive width and
 * height.
 */
#include "graphics/layer_blends.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/aligned_blocks.h"
#include "graphics/pixel_primitives.h"
#include "graphics/transition_rows.h"

namespace {

// A layer's image when it has pixels.
const LayerImage* Pixels(const TreeNode* node) {
    // Returns null both for a node without an image and for an image whose pixel buffer is null,
    // so callers need only one test.
    const LayerImage* image = LayerImageOf(node);
    return image && image->pixels ? image : nullptr;
}
LayerImage* MutablePixels(TreeNode* node) {
    LayerImage* image = LayerImageOf(node);
    return image && image->pixels ? image : nullptr;
}

// Opacity runs 0..256, with 256 as full opacity. For example, 300 becomes 256 and -5 becomes 0;
// the operations pick their full-opacity primitive by comparing the result with 256.
int32_t ClampOpacity(int32_t opacity) { return std::clamp<int32_t>(opacity, 0, 256); }

uint8_t* RowOf(const LayerImage& image, int32_t x, int32_t y) {
    // Byte address of pixel (x, y) at 4 bytes per pixel. The row offset is computed in size_t so y
    // * width cannot overflow int32. For example, width 100, x 3, y 2 gives (200 + 3) * 4 = 812.
    // There is no bounds check, so callers pass in-image coordinates.
    return image.pixels + (static_cast<size_t>(y) * image.width + x) * 4;
}

// An input image as the rows read it: its own pixels, or a copy when it shares
// them with the destination.
class InputImage {
public:
    // The copy is taken before any row is written, so an operation whose input is also its
    // destination reads the original pixels throughout, not pixels it has already written.
    InputImage(const LayerImage& image, const LayerImage& destination) : view_(image) {
        if (image.pixels == destination.pixels) {
            copy_.assign(image.pixels, image.pixels + ImagePixelBytes(image.width, image.height));
            view_.pixels = copy_.data();
        }
    }
    // `count` pixels of row y from column x; pixels outside the image read as 0.
    const uint8_t* Row(int32_t x, int32_t y, int32_t count) {
        // Fast path: the whole requested span lies inside the image, so the image row is returned
        // directly without a copy. The int64 sum keeps x + count from overflowing.
        if (x >= 0 && y >= 0 && y < view_.height && int64_t{x} + count <= view_.width)
            return RowOf(view_, x, y);
        // Otherwise the span is built in padded_, zero-filled, and only its overlap with the image
        // is copied in. For example, x = -2, count 5, width 10 copies columns 0..2 into padded_
        // slots 2..4. The pointer returned here stays valid only until the next Row call on this
        // object.
        padded_.assign(size_t{4} * count, 0);
        if (y >= 0 && y < view_.height && x < view_.width) {
            const int32_t from = std::max(x, 0);
            const int32_t to = static_cast<int32_t>(std::min<int64_t>(int64_t{x} + count, view_.width));
            if (to > from)
                std::memcpy(padded_.data() + size_t{4} * (from - x), RowOf(view_, from, y),
                            size_t{4} * (to - from));
        }
        return padded_.data();
    }

private:
    // view_ describes what the rows read; its pixels point into copy_ when a copy was taken, so
    // copy_ must outlive every row pointer handed out.
    LayerImage view_;
    std::vector<uint8_t, AlignedAllocator<uint8_t>> copy_;
    // Scratch row that every out-of-range Row call reuses.
    std::vector<uint8_t, AlignedAllocator<uint8_t>> padded_;
};

// Runs row(dst, j) over the clipped rows when the clip is not empty.
template <class Row>
void ForEachRow(const ClipRect& clip, Row row) {
    // A zero or negative width or height means S does not overlap D at all.
    if (clip.width <= 0 || clip.height <= 0) return;
    for (int32_t j = 0; j < clip.height; ++j) row(j);
}

}  // namespace

ClipRect ComputeBlitClipRect(const LayerImage& destination, int32_t width, int32_t height, int64_t x,
                             int64_t y) {
    // The destination start is (x, y) clamped to 0, and the source start is how far that clamp
    // moved it. For example, x = -5, width 20, destination width 10 gives dx 0, sourceX 5 and w =
    // min(15, 10) - 0 = 10.
    const int64_t dx = std::max<int64_t>(x, 0);
    const int64_t dy = std::max<int64_t>(y, 0);
    ClipRect clip{};
    // Positions beyond the destination leave an empty clip; the casts below see
    // only values inside the images.
    const int64_t w = std::min<int64_t>(x + width, destination.width) - dx;
    const int64_t h = std::min<int64_t>(y + height, destination.height) - dy;
    if (w <= 0 || h <= 0) return clip;
    clip.destinationX = static_cast<int32_t>(dx);
    clip.destinationY = static_cast<int32_t>(dy);
    clip.sourceX = static_cast<int32_t>(dx - x);
    clip.sourceY = static_cast<int32_t>(dy - y);
    clip.width = static_cast<int32_t>(w);
    clip.height = static_cast<int32_t>(h);
    return clip;
}

int BlendLayerOnto(TreeNode* target, TreeNode* second, int64_t x, int64_t y) {
    const LayerImage* s = Pixels(target);
    LayerImage* d = MutablePixels(second);
    if (!s || !d) return 0;
    // Opacity 0 returns before hasAlpha is set and before any copy is taken, so a fully
    // transparent S leaves D untouched.
    const int32_t opacity = ClampOpacity(s->opacity);
    if (opacity == 0) return 0;
    // D is marked as having alpha, which makes the compositor choose its alpha-aware blit types
    // when D is later drawn as a child.
    d->hasAlpha = 1;
    InputImage source(*s, *d);
    const ClipRect clip = ComputeBlitClipRect(*d, s->width, s->height, x, y);
    ForEachRow(clip, [&](int32_t j) {
        uint8_t* out = RowOf(*d, clip.destinationX, clip.destinationY + j);
        const uint8_t* in = source.Row(clip.sourceX, clip.sourceY + j, clip.width);
        // At full opacity the primitive without an opacity factor is used. Counts are passed in
        // bytes, 4 per pixel.
        if (opacity == 256)
            gPixelPrimitives.compositeOverAlpha(out, in, clip.width * 4);
        else
            gPixelPrimitives.compositeOverAlphaOpacity(out, in, opacity, clip.width * 4);
    });
    return 0;
}

int BlendLayerOntoWithDestOpacity(TreeNode* target, TreeNode* second, int64_t x, int64_t y) {
    const LayerImage* s = Pixels(target);
    LayerImage* d = MutablePixels(second);
    if (!s || !d) return 0;
    d->hasAlpha = 1;
    const int32_t sourceOpacity = ClampOpacity(s->opacity);
    const int32_t destinationOpacity = ClampOpacity(d->opacity);
    InputImage source(*s, *d);
    const ClipRect clip = ComputeBlitClipRect(*d, s->width, s->height, x, y);
    ForEachRow(clip, [&](int32_t j) {
        uint8_t* out = RowOf(*d, clip.destinationX, clip.destinationY + j);
        const uint8_t* in = source.Row(clip.sourceX, clip.sourceY + j, clip.width);
        // Source opacity 256 selects the primitive that scales only D's alpha; otherwise both
        // opacities are applied.
        if (sourceOpacity == 256)
            gPixelPrimitives.compositeOverAlphaScaledDst(out, in, destinationOpacity, clip.width * 4);
        else
            gPixelPrimitives.compositeOverAlphaTwoOpacities(out, in, destinationOpacity, sourceOpacity,
                                                            clip.width * 4);
    });
    return 0;
}

int BlendLayerWithOpacity(TreeNode* target, TreeNode* second, TreeNode* third, int64_t x, int64_t y,
                          int64_t v) {
    const LayerImage* s = Pixels(target);
    const LayerImage* b = Pixels(second);
    LayerImage* d = MutablePixels(third);
    if (!s || !b || !d) return 0;
    d->hasAlpha = 1;
    // A negative value would turn the fade outside S..B and wrap the bytes.
    const int32_t alpha = static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255)) + 1;
    // Each input is copied separately if it shares D's pixels, because D is written row by row
    // while both inputs are still being read.
    InputImage first(*s, *d), other(*b, *d);
    const ClipRect clip = ComputeBlitClipRect(*d, s->width, s->height, x, y);
    ForEachRow(clip, [&](int32_t j) {
        const uint8_t* a = first.Row(clip.sourceX, clip.sourceY + j, clip.width);
        const uint8_t* bb = other.Row(clip.sourceX, clip.sourceY + j, clip.width);
        gPixelPrimitives.crossfadeBytes(RowOf(*d, clip.destinationX, clip.destinationY + j), a, bb, alpha,
                                        clip.width * 4);
    });
    return 0;
}

int CrossfadeLayersByMask(TreeNode* target, TreeNode* second, TreeNode* third, TreeNode* fourth,
                          int64_t x, int64_t y, int64_t v, int64_t w) {
    const LayerImage* s = Pixels(target);
    const LayerImage* b = Pixels(second);
    const LayerImage* m = Pixels(third);
    LayerImage* d = MutablePixels(fourth);
    if (!s || !b || !m || !d) return 0;
    d->hasAlpha = 1;
    // progress runs from 256 at v = 0 down to 1 at v = 255 and above; for example, v 100 gives
    // 156. At the two ends one input is copied unchanged.
    const int32_t progress = 256 - static_cast<int32_t>(std::clamp<int64_t>(v, 0, 255));
    const int32_t vagueness = static_cast<int32_t>(w);  // the command's second value is 32-bit
    InputImage first(*s, *d), other(*b, *d), rule(*m, *d);
    const ClipRect clip = ComputeBlitClipRect(*d, s->width, s->height, x, y);
    TransitionWeights weights;
    // The weight table is needed only for intermediate progress. It lives in the shared
    // gMaskWeightTable, which the compositor also fills for masked children, so it is rebuilt here
    // at opacity 256 on every call.
    if (progress != 256 && progress != 1) {
        BuildMaskWeightTable(progress, vagueness, 256);
        PrepareTransitionWeights(&weights);
    }
    ForEachRow(clip, [&](int32_t j) {
        uint8_t* out = RowOf(*d, clip.destinationX, clip.destinationY + j);
        const int32_t sy = clip.sourceY + j;
        // At the ends the selected input row is copied verbatim, and pixels outside that input
        // copy in as 0.
        if (progress == 256)
            std::memcpy(out, first.Row(clip.sourceX, sy, clip.width), size_t{4} * clip.width);
        else if (progress == 1)
            std::memcpy(out, other.Row(clip.sourceX, sy, clip.width), size_t{4} * clip.width);
        else
            CrossfadeRowByMask(out, first.Row(clip.sourceX, sy, clip.width),
                               other.Row(clip.sourceX, sy, clip.width),
                               rule.Row(clip.sourceX, sy, clip.width), clip.width, weights);
    });
    return 0;
}

int KeepDifferingPixels(TreeNode* target, TreeNode* second, int64_t x, int64_t y) {
    const LayerImage* s = Pixels(target);
    LayerImage* d = MutablePixels(second);
    if (!s || !d) return 0;
    d->hasAlpha = 1;
    InputImage source(*s, *d);
    const ClipRect clip = ComputeBlitClipRect(*d, s->width, s->height, x, y);
    ForEachRow(clip, [&](int32_t j) {
        // KeepDifferingRow rewrites D in place one row at a time, reading S through the copy when
        // S shares D's pixels.
        KeepDifferingRow(RowOf(*d, clip.destinationX, clip.destinationY + j),
                         source.Row(clip.sourceX, clip.sourceY + j, clip.width), clip.width);
    });
    return 0;
}

int KeepEqualPixels(TreeNode* target, TreeNode* second, int64_t x, int64_t y) {
    const LayerImage* s = Pixels(target);
    LayerImage* d = MutablePixels(second);
    if (!s || !d) return 0;
    d->hasAlpha = 1;
    InputImage source(*s, *d);
    const ClipRect clip = ComputeBlitClipRect(*d, s->width, s->height, x, y);
    ForEachRow(clip, [&](int32_t j) {
        // Same shape as KeepDifferingPixels, with the opposite test applied per pixel by
        // KeepEqualRow.
        KeepEqualRow(RowOf(*d, clip.destinationX, clip.destinationY + j),
                     source.Row(clip.sourceX, clip.sourceY + j, clip.width), clip.width);
    });
    return 0;
}
