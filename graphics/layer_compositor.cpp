/*
 * Redraws a folder layer's canvas from its children. The folder's dirty rectangle is clamped and
 * merged into its compose rectangle, and the topmost child that opaquely covers that rectangle is
 * found. The children from that one upward are then blended in order, each clipped to the dirty
 * rectangle. Child folders are composed recursively before they are blended into their parent.
 * Each blend is split into row bands for the blit workers, and a masked child first fills the
 * shared gMaskWeightTable from its progress, vagueness and opacity. ComposeWindowLayers is the
 * per-frame entry point for one window's screen layer.
 */
#include "graphics/layer_compositor.h"

#include <algorithm>
#include <cstring>

#include "core/engine_state.h"
#include "core/error_codes.h"
#include "core/window_records.h"
#include "core/error_report.h"
#include "core/tree_roots.h"
#include "graphics/blit_workers.h"
#include "graphics/pixel_primitives.h"

namespace {

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return std::min(std::max(v, lo), hi); }

// Opacity as the rows take it. Values above 256 (stored unclamped by a set
// operator) blend as full opacity; the rows have no entry beyond it.
int32_t RowOpacity(const LayerImage& image) {
    return static_cast<int32_t>(Clamp(image.opacity, 0, 256));
}

// A mask applies only when the path buffer's first byte is nonzero.
bool HasMaskPath(const LayerImage& image) { return image.maskLayerPath[0] != 0; }

// True when the child's span covers every column and row of r, inclusive; LastPixel gives the
// child's last covered coordinate.
bool Contains(const LayerImage& child, const LayerRect& r) {
    return child.x <= r.left && child.y <= r.top && LastPixel(child.x, child.width) >= r.right &&
           LastPixel(child.y, child.height) >= r.bottom;
}

// A child counts as a cover only if drawing it alone fixes every dirty pixel: visible, blend mode
// 0, opacity exactly 256, no alpha, no mask still in progress, and spanning the whole dirty
// rectangle. Children below it need not be drawn.
bool IsOpaqueCover(const LayerImage& child, const LayerRect& dirty) {
    return child.pixels && child.visible == 1 && child.blendMode == 0 && child.opacity == 256 &&
           child.hasAlpha == 0 && (!HasMaskPath(child) || child.maskProgress == 256) &&
           Contains(child, dirty);
}

// Finds the mask layer of a child. Returns -1 when the path does not resolve
// (reported by the resolver), else 0 with *mask null when no mask applies.
int FindMaskLayer(const LayerImage& child, const LayerImage** mask, const TreeNode** maskNode) {
    *mask = nullptr;
    if (!HasMaskPath(child)) return 0;
    char resolved[kNodePathSize];
    // The path is resolved against gLayerBasePath before the lookup; if it fails to resolve, the
    // composition aborts through the -1.
    if (ResolveNodePath(resolved, child.maskLayerPath, gLayerBasePath, 0) < 0) return -1;
    const TreeNode* node = FindNodeByPath(gLayerTreeRoot, resolved, kNodeAnyKind);
    const LayerImage* image = LayerImageOf(node);
    // A mask layer without pixels, or a progress of 256 or more, blends as if unmasked. *maskNode
    // is set only together with *mask.
    if (image && image->pixels && child.maskProgress <= 255) {
        *mask = image;
        *maskNode = node;
    }
    return 0;
}

const char* NameOf(const TreeNode* node) { return node && node->name ? node->name : ""; }

}  // namespace

// Each of the 256 entries maps a mask byte i to a weight scaled by opacity/256. With vagueness 256
// the edge is hard: progress 100 gives 256 for i >= 156 and 0 below. Otherwise the weight climbs
// by v/2 per step; for example, v 2 and p 128 give min(255, i + 128 - 256 + 128) + 1 = i + 1.
void BuildMaskWeightTable(int32_t progress, int32_t vagueness, int32_t opacity) {
    const int64_t p = progress;
    const int64_t v = vagueness;
    for (int i = 0; i < 256; ++i) {
        int64_t w;
        if (v == 256) {
            w = i >= 256 - p ? 256 : 0;
        } else {
            w = std::min<int64_t>(255, ((i * v) >> 1) + (v >> 1) * p - 128 * v + p) + 1;
            // Every weight of 1 or less leaves the pixel alike; the floor keeps a
            // vagueness far outside 0..256 from wrapping into the 32-bit entry.
            w = std::max<int64_t>(w, -65536);
        }
        // Multiplying before the shift keeps the scaling exact to 1/256; for example, w 256 at
        // opacity 128 gives 128.
        gMaskWeightTable[i] = static_cast<int32_t>((w * opacity) >> 8);
    }
}

void AccumulateDirtyRect(LayerImage* image) {
    // A set whole-image flag replaces the compose rectangle with the full canvas and is cleared
    // here, so the next call merges normally again.
    if (image->wholeImageFlag) {
        image->wholeImageFlag = 0;
        image->composeRect = {0, 0, image->width - 1, image->height - 1};
        return;
    }
    LayerRect& c = image->composeRect;
    const LayerRect& d = image->dirtyRect;
    // Otherwise the compose rectangle becomes the union of itself and the dirty rectangle; it
    // never shrinks here.
    c.left = std::min(c.left, d.left);
    c.top = std::min(c.top, d.top);
    c.right = std::max(c.right, d.right);
    c.bottom = std::max(c.bottom, d.bottom);
}

ClipRect ComputeChildClipRect(const LayerImage& parent, const LayerImage& child) {
    const LayerRect& d = parent.dirtyRect;
    const int64_t dx = std::max(child.x, d.left);
    const int64_t dy = std::max(child.y, d.top);
    ClipRect clip;
    clip.destinationX = static_cast<int32_t>(dx);
    clip.destinationY = static_cast<int32_t>(dy);
    clip.sourceX = static_cast<int32_t>(dx - child.x);
    clip.sourceY = static_cast<int32_t>(dy - child.y);
    clip.width = static_cast<int32_t>(std::min(LastPixel(child.x, child.width), d.right) - dx + 1);
    clip.height = static_cast<int32_t>(std::min(LastPixel(child.y, child.height), d.bottom) - dy + 1);
    return clip;
}

// Hands the rows of a child's clipped part to the workers and waits for them.
static void DispatchChildBlend(int32_t type, const ClipRect& clip, LayerImage* destination,
                               const LayerImage& child, const LayerImage* mask) {
    // Each band gets the same clip and child parameters plus its own row slice from SplitRowBand.
    // RunBlitJobs is called after all bands are filled, so the jobs for one child finish before
    // the next child's jobs are set up.
    const int bands = BlitBandCount();
    for (int band = 0; band < bands; ++band) {
        BlitJob& job = BlitJobRecord(band);
        job.type = type;
        SplitRowBand(0, clip.height, bands, band, &job.y0, &job.y1);
        job.width = clip.width;
        job.sourceX = clip.sourceX;
        job.sourceY = clip.sourceY;
        job.destinationX = clip.destinationX;
        job.destinationY = clip.destinationY;
        job.destination = {destination->pixels, destination->width};
        job.source = {child.pixels, child.width};
        job.mask = mask ? BlitLayerPixels{mask->pixels, mask->width} : BlitLayerPixels{};
        job.opacity = RowOpacity(child);
        job.blendMode = child.blendMode;
        job.maskProgress = child.maskProgress;
        job.maskVague = child.maskVagueness;
    }
    RunBlitJobs();
}

int ComposeLayerTree(TreeNode* folder, int32_t flag, int32_t depth) {
    if (!folder) return 0;
    LayerImage* f = LayerImageOf(folder);
    if (!f) return 0;
    // hasAlpha is set before any early return, so even a folder that is skipped takes 0 as a
    // screen layer and 1 when nested.
    f->hasAlpha = static_cast<uint8_t>(1 - flag);
    // Nothing is redrawn unless the folder has a canvas and is marked dirty.
    if (!f->pixels || !f->dirtyFlag) return 0;
    if (IsEmptyImageSize(f->width, f->height)) {
        // A canvas without pixels shows nothing; its folders still bring their
        // own canvases up to date, as they do under an opaque cover.
        for (TreeNode* k = folder->firstChild; k; k = k->nextSibling)
            if (k->kind == kNodeFolder) ComposeLayerTree(k, 1, depth + 1);
        return 0;
    }

    LayerRect& dirty = f->dirtyRect;
    // The dirty rectangle is clamped into the canvas in place before use. A rectangle with left
    // above right stays inverted and skips the clear below.
    dirty.left = Clamp(dirty.left, 0, f->width - 1);
    dirty.right = Clamp(dirty.right, 0, f->width - 1);
    dirty.top = Clamp(dirty.top, 0, f->height - 1);
    dirty.bottom = Clamp(dirty.bottom, 0, f->height - 1);
    AccumulateDirtyRect(f);

    TreeNode* start = nullptr;
    // The search runs from the topmost child down; the first opaque cover becomes the starting
    // child, because everything below it is hidden inside the dirty area.
    for (TreeNode* k = folder->lastChild; k; k = k->previousSibling) {
        const LayerImage* child = LayerImageOf(k);
        if (child && IsOpaqueCover(*child, dirty)) {
            start = k;
            break;
        }
    }
    if (start) {
        // Folders under the cover still bring their own canvases up to date, so
        // that they show what changed in them once the cover moves away.
        for (TreeNode* k = folder->firstChild; k != start; k = k->nextSibling)
            if (k->kind == kNodeFolder) ComposeLayerTree(k, 1, depth + 1);
    } else {
        // Without a cover the dirty area is first cleared to zero, so transparent children blend
        // onto an empty background.
        start = folder->firstChild;
        if (dirty.top <= dirty.bottom && dirty.left <= dirty.right) {
            // Bytes per cleared row; for example, left 10 and right 19 give 40.
            const int32_t bytes = static_cast<int32_t>(dirty.right - dirty.left + 1) * 4;
            for (int64_t y = dirty.top; y <= dirty.bottom; ++y)
                gPixelPrimitives.zeroBytes(
                    f->pixels + (static_cast<size_t>(y) * static_cast<size_t>(f->width) +
                                 static_cast<size_t>(dirty.left)) * 4,
                    bytes);
        }
    }

    for (TreeNode* k = start; k; k = k->nextSibling) {
        // A child folder is brought up to date before it is read as a source.
        if (k->kind == kNodeFolder) ComposeLayerTree(k, 1, depth + 1);
        const LayerImage* child = LayerImageOf(k);
        if (!child) continue;
        // Hidden children, fully transparent ones, those with mask progress 0 and those wholly
        // outside the dirty rectangle contribute nothing.
        if (child->visible == 0 || child->opacity <= 0) continue;
        if (HasMaskPath(*child) && child->maskProgress == 0) continue;
        if (child->x > dirty.right || child->y > dirty.bottom || LastPixel(child->x, child->width) < dirty.left ||
            LastPixel(child->y, child->height) < dirty.top)
            continue;
        const ClipRect clip = ComputeChildClipRect(*f, *child);

        const LayerImage* mask = nullptr;
        const TreeNode* maskNode = nullptr;
        // A mask path that does not resolve stops this level's composition with -1.
        if (FindMaskLayer(*child, &mask, &maskNode) < 0) return -1;
        if (!child->pixels) continue;

        int32_t type;
        if (mask) {
            // Mask and child pixels are read at the same offsets, so their sizes must match
            // exactly; a mismatch is reported as fatal and aborts.
            if (mask->width != child->width || mask->height != child->height) {
                ReportScriptError(kErrorMaskSizeMismatch, kFatal, NameOf(k), child->width, child->height,
                                  NameOf(maskNode), mask->width, mask->height);
                return -1;
            }
            // The blit type depends on whether the child has alpha and whether a mask applies. The
            // weight table is rebuilt for each masked child, since each has its own progress,
            // vagueness and opacity.
            type = child->hasAlpha ? kBlitBlendMaskSrcAlpha : kBlitBlendMask;
            BuildMaskWeightTable(child->maskProgress, child->maskVagueness, RowOpacity(*child));
        } else {
            type = child->hasAlpha ? kBlitBlendSrcAlpha : kBlitBlendOpaque;
        }
        // A child without pixels (a side of 0 or less) reaches the rectangle
        // with no column or no row of its own: nothing to blend.
        if (clip.width <= 0 || clip.height <= 0) continue;
        DispatchChildBlend(type, clip, f, *child, mask);
    }
    return 0;
}

int ComposeLayer(TreeNode* folder, int32_t flag) { return ComposeLayerTree(folder, flag, 0); }

int ComposeWindowLayers(int window) {
    // A window number outside 0..kWindowCount - 1 resolves to no record.
    WindowRecord* record = window >= 0 && window < kWindowCount ? gWindows[window] : nullptr;
    LayerImage* screen = record ? LayerImageOf(record->screenLayer) : nullptr;
    // A window that isn't shown, or whose screen layer is missing or hidden, is skipped without
    // being marked drawn; the quit flag is still returned.
    if (!record || !record->shown || !screen || !screen->visible) return gQuitRequested.load();
    record->drawn = 1;
    // Composition runs only when the screen layer changed; flag 0 marks it as a screen layer.
    if (screen->changedFlag && ComposeLayerTree(record->screenLayer, 0, 0) != 0) return -1;
    return gQuitRequested.load();
}
