// ResizeLayerFromSource and the method table: chooses the output buffer
// (reused or new), runs the method and installs the result.
#include "graphics/image_resampling.h"

#include <cstdlib>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "graphics/image_resampling_internal.h"
#include "graphics/layer_image.h"
#include "graphics/layer_tree.h"
#include "graphics/pixel_primitives.h"
#include "graphics/scalers.h"

// Position tables shared by the workers; ResetResamplingState swaps them with empty vectors so
// their memory is released, not just emptied.
std::vector<int64_t> gResampleColumns;
std::vector<int64_t> gResampleRows;

// Entry k is k/count of span in 1/256 units: the fraction is taken in 1/65536 steps, scaled by
// span, then shifted down 8 bits. With count 4 and span 10, entry 1 is 16384 * 10 >> 8 = 640,
// which is 2.5 * 256.
void BuildFixedPositions(std::vector<int64_t>* table, int64_t count, int64_t span) {
    table->resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) (*table)[k] = ((k * 65536) / count) * span >> 8;
}

// Whole-unit positions, truncated. With count 4 and span 10 the entries are 0, 2, 5, 7.
void BuildPointPositions(std::vector<int64_t>* table, int64_t count, int64_t span) {
    table->resize(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) (*table)[k] = k * span / count;
}

// Only the first of each output's entriesPerOutput entries is tested, shifted down to pixels and
// offset by base. The run is found on the assumption that positions rise with i. With base -1,
// shift 0, entries 0..3 and size 2, the sources are -1, 0, 1, 2, so first is 1 and end is 3.
ValidRun FindValidRun(const std::vector<int64_t>& table, int32_t outputs, int32_t entriesPerOutput,
                      int64_t base, int32_t size, int shift) {
    auto source = [&](int32_t i) { return base + (table[static_cast<size_t>(i) * entriesPerOutput] >> shift); };
    ValidRun run;
    int32_t i = 0;
    while (i < outputs && source(i) < 0) ++i;
    run.first = i;
    while (i < outputs && source(i) >= 0 && source(i) < size) ++i;
    run.end = i;
    return run;
}

// Zeroes every output pixel whose row or column lies outside its run. When the column run is
// empty, each row is cleared whole.
void ClearOutsideRuns(uint32_t* out, int32_t outWidth, int32_t outHeight, ValidRun columns, ValidRun rows) {
    for (int32_t j = 0; j < outHeight; ++j) {
        uint32_t* row = out + static_cast<ptrdiff_t>(j) * outWidth;
        if (j < rows.first || j >= rows.end || columns.first >= columns.end) {
            for (int32_t i = 0; i < outWidth; ++i) row[i] = 0;
            continue;
        }
        for (int32_t i = 0; i < columns.first; ++i) row[i] = 0;
        for (int32_t i = columns.end; i < outWidth; ++i) row[i] = 0;
    }
}

// All methods but bilinear get whole pixels, truncated toward zero, so fx1 = 250 gives x1 = 2.
// Bilinear keeps the 1/100 coordinates and gets the output size scaled by 100 to match.
void RunResampleMethod(int32_t method, uint32_t* out, const uint32_t* in, int32_t fx1, int32_t fy1,
                       int32_t fx2, int32_t fy2, int32_t srcWidth, int32_t srcHeight, int32_t outWidth,
                       int32_t outHeight) {
    const int32_t x1 = fx1 / 100, y1 = fy1 / 100, x2 = fx2 / 100, y2 = fy2 / 100;
    switch (method) {
        case kResampleNearest:
            ScaleImageNearestThreaded(out, in, x1, y1, x2, y2, srcWidth, srcHeight, outWidth, outHeight);
            break;
        case kResampleBilinear:
            // The threaded scaler rounds once and the plain one per stage; the
            // settings' SSE permission chooses, as for presentation.
            if (SseRoutinesPermitted()) {
                ScaleImageBilinearThreaded(out, in, fx1, fy1, fx2, fy2, srcWidth, srcHeight, outWidth * 100,
                                           outHeight * 100);
            } else {
                ScaleImageBilinear(out, in, fx1, fy1, fx2, fy2, srcWidth, srcHeight, outWidth * 100,
                                   outHeight * 100);
            }
            break;
        case kResampleBicubic:
            ResampleBicubic(out, in, x1, y1, x2, y2, srcWidth, srcHeight, outWidth, outHeight);
            break;
        case kResampleLinearSuper:
            ResampleLinear(out, in, x1, y1, x2, y2, srcWidth, srcHeight, outWidth, outHeight);
            break;
        case kResamplePoint2x4:
            ResampleSupersample2x4(out, in, x1, y1, x2, y2, srcWidth, srcHeight, outWidth, outHeight);
            break;
        case kResamplePoint2x2:
            ResampleSupersample2x2(out, in, x1, y1, x2, y2, srcWidth, srcHeight, outWidth, outHeight);
            break;
        case kResampleBoxShrink:
            ShrinkImageThreaded(out, in, x1, y1, x2, y2, srcWidth, srcHeight, outWidth, outHeight);
            break;
        case kResampleSinc:
            ResampleLanczos(out, in, x1, y1, x2, y2, srcWidth, srcHeight, outWidth, outHeight);
            break;
        // A method not listed writes nothing, and leaves the buffer as it was.
        default:
            break;
    }
}

namespace {

// Lists the same methods as RunResampleMethod's switch. An unknown method therefore returns before
// any buffer is made or replaced.
bool IsKnownMethod(int32_t method) {
    switch (method) {
        case kResampleNearest: case kResampleBilinear: case kResampleBicubic: case kResampleLinearSuper:
        case kResamplePoint2x4: case kResamplePoint2x2: case kResampleBoxShrink: case kResampleSinc:
            return true;
        default:
            return false;
    }
}

}  // namespace

int ResizeLayerFromSource(TreeNode* targetNode, TreeNode* secondNode, int32_t fx1, int32_t fy1, int32_t fx2,
                          int32_t fy2, int32_t fw, int32_t fh, int32_t layerCount, int32_t method) {
    LayerImage* target = LayerImageOf(targetNode);
    // An image with a side of 0 or less has no pixel to sample.
    if (!target || !HasImagePixels(*target) || !IsKnownMethod(method)) return 0;
    // A nonzero layer count sends the result to the second layer, whatever its count is.
    TreeNode* outputNode = layerCount != 0 ? secondNode : targetNode;
    LayerImage* output = LayerImageOf(outputNode);
    if (!output) return 0;
    // Truncating division: fw = 1050 gives 10 pixels, and fw = 99 gives 0, which is refused below.
    const int32_t outWidth = fw / 100, outHeight = fh / 100;
    // Any size outside 1..kMaxImageSide is reported as a fatal out-of-memory error. The size box
    // appears only when a side is too large.
    if (outWidth > kMaxImageSide || outHeight > kMaxImageSide || outWidth < 1 || outHeight < 1) {
        if (outWidth > kMaxImageSide || outHeight > kMaxImageSide) ShowImageTooLargeBox(outWidth, outHeight);
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    MarkLayerDirtyUpward(outputNode);

    // A buffer that is also the source is never written while it is read.
    const bool separate = output != target && output->pixels && output->pixels != target->pixels;
    const bool sameSize = separate && output->width == outWidth && output->height == outHeight;
    // The larger buffer is kept. Rows are then written at the new, narrower width from its start,
    // and width and height are lowered afterwards.
    const bool shrinkInPlace = separate && output->resampleFlag == 1 && output->width > outWidth &&
                               output->height > outHeight;
    uint32_t* buffer = nullptr;
    if (sameSize || shrinkInPlace) {
        buffer = reinterpret_cast<uint32_t*>(output->pixels);
    } else {
        // The flag is copied only when a new buffer is made. A reused buffer keeps the output's
        // own flag.
        output->hasAlpha = target->hasAlpha;
        // Cleared, so what a method leaves unwritten is 0 rather than old heap.
        buffer = reinterpret_cast<uint32_t*>(NewZeroedPixelBlock(PixelBufferBytes(outWidth, outHeight)));
        if (!buffer) {
            ReportErrorNoArgs(kErrorFileOutOfMemory, kFatal);
            return -1;
        }
    }
    RunResampleMethod(method, buffer, reinterpret_cast<const uint32_t*>(target->pixels), fx1, fy1, fx2, fy2,
                      target->width, target->height, outWidth, outHeight);
    // The size is already right, so nothing more is set. The layer was marked dirty above.
    if (sameSize) return 0;
    // A kept shrink buffer stays owned by the output. Only a new one replaces the old pixels,
    // which are freed.
    if (!shrinkInPlace) {
        FreePixelBuffer(output->pixels);
        output->pixels = reinterpret_cast<uint8_t*>(buffer);
    }
    output->width = outWidth;
    output->height = outHeight;
    // Marked again once the new size is in place.
    MarkLayerDirtyUpward(outputNode);
    return 0;
}

void ResetResamplingState() {
    // Swapping with a temporary frees the capacity, where clear() would keep it.
    std::vector<int64_t>().swap(gResampleColumns);
    std::vector<int64_t>().swap(gResampleRows);
}
