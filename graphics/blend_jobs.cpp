// The layer-blend jobs of the workers: each blends its band of rows of a
// child's clipped part into the parent's canvas with the child's blend row.
#include <cstddef>

#include "graphics/blend_rows.h"
#include "graphics/blit_workers.h"

namespace {

uint8_t* PixelAt(const BlitLayerPixels& layer, int32_t x, int32_t y) {
    return layer.pixels + 4 * (static_cast<ptrdiff_t>(y) * layer.width + x);
}

// The row for the child. A blend mode outside 0..18 has no row of its own; such
// a child is blended as Normal instead of calling an empty entry.
const BlendRowEntry& RowFor(int kind, int mode, int variant) {
    const BlendRowEntry& row = FindBlendRow(kind, mode, variant);
    if (row.opacityRow || row.maskRow) return row;
    return FindBlendRow(kind, kBlendNormal, variant);
}

template <int Kind>
void RunBlendJob(const BlitJob& job) {
    const int variant = Kind == kBlendKindMaskSrcAlpha ? 0 : (job.opacity >= 256 ? 1 : 0);
    const BlendRowEntry& row = RowFor(Kind, job.blendMode, variant);
    const int32_t bytes = 4 * job.width;
    for (int32_t k = job.y0; k < job.y1; ++k) {
        uint8_t* dst = PixelAt(job.destination, job.destinationX, job.destinationY + k);
        const uint8_t* src = PixelAt(job.source, job.sourceX, job.sourceY + k);
        if constexpr (Kind == kBlendKindOpaque || Kind == kBlendKindSrcAlpha) {
            row.opacityRow(dst, src, job.opacity, bytes);
        } else {
            const uint8_t* mask = PixelAt(job.mask, job.sourceX, job.sourceY + k);
            row.maskRow(dst, src, mask, job.maskProgress, job.maskVague, bytes);
        }
    }
}

}  // namespace

void RunBlendJobOpaque(const BlitJob& job) { RunBlendJob<kBlendKindOpaque>(job); }
void RunBlendJobMask(const BlitJob& job) { RunBlendJob<kBlendKindMask>(job); }
void RunBlendJobSrcAlpha(const BlitJob& job) { RunBlendJob<kBlendKindSrcAlpha>(job); }
void RunBlendJobMaskSrcAlpha(const BlitJob& job) { RunBlendJob<kBlendKindMaskSrcAlpha>(job); }
