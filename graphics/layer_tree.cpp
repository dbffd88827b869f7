/*
 * Keeps the layer tree's per-frame dirty bookkeeping and handles its nodes' lifetime. A change is
 * marked dirty in one of two ways: into each parent's record with MarkLayerDirtyUpward, or into
 * each node's own record along the chain with MarkLayerChainDirty. The frame commits pending
 * visibility and opacity, which marks upward, and ResetLayerDirtyRects later clears the counts,
 * flags and compose rectangles. DestroyLayer first drops outside references through the two hooks
 * and the drag layer, then unlinks the node and releases its record. Subtrees are destroyed
 * children first, and swaps exchange order keys and names, with some record properties depending
 * on the mode.
 */
#include "graphics/layer_tree.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/error_codes.h"
#include "core/window_records.h"
#include "core/error_report.h"
#include "core/tree_roots.h"
#include "graphics/message_text.h"

namespace {

// A destroyed screen layer is no longer shown by any window.
void ForgetWindowScreenLayer(TreeNode* node) {
    // Every window record that shows this node loses it; null entries in the window list are
    // skipped.
    for (WindowRecord* window : gWindows)
        if (window && window->screenLayer == node) window->screenLayer = nullptr;
}

// The rectangle in the parent's coordinates starts at the layer's position; its right and bottom
// edges come from LastPixel of the position and the size.
LayerRect PlacementOf(const LayerImage& image) {
    return {image.x, image.y, LastPixel(image.x, image.width), LastPixel(image.y, image.height)};
}

// Grows `into` to the bounding box of both rectangles.
void UniteRect(LayerRect* into, const LayerRect& r) {
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

}  // namespace

// These are the default hooks. DestroyLayer checks each one for null before calling it.
void (*gForgetScreenLayerNode)(TreeNode* node) = ForgetWindowScreenLayer;
void (*gForgetMessageTextTarget)(TreeNode* node) = ForgetMessageTextTarget;

// The walk stops below the root, because a node without a parent has nowhere to mark. A node or
// parent without a record is skipped, but the walk still goes on upward.
void MarkLayerDirtyUpward(TreeNode* node) {
    for (TreeNode* n = node; n && n->parent; n = n->parent) {
        LayerImage* child = LayerImageOf(n);
        LayerImage* parent = LayerImageOf(n->parent);
        if (!child || !parent) continue;
        const LayerRect rect = PlacementOf(*child);
        if (rect.left >= parent->width || rect.top >= parent->height || rect.right < 0 ||
            rect.bottom < 0)
            continue;
        parent->changedFlag = 1;
        // A count of zero or a cleared flag means the parent's rectangle is stale, so the
        // placement replaces it. The count grows only here, on a fresh start; later placements are
        // united without counting.
        if (parent->dirtyCount == 0 || !parent->dirtyFlag) {
            parent->dirtyRect = rect;
            parent->dirtyFlag = 1;
            parent->dirtyCount += 1;
        } else {
            UniteRect(&parent->dirtyRect, rect);
        }
    }
}

// Unlike the upward walk, this loop also reaches the root.
void MarkLayerChainDirty(TreeNode* node) {
    for (TreeNode* n = node; n; n = n->parent) {
        LayerImage* image = LayerImageOf(n);
        if (!image) continue;
        image->changedFlag = 1;
        const LayerRect rect = PlacementOf(*image);
        if (image->dirtyCount == 0) {
            // The first marking runs from the canvas origin to the placement's far corner. For
            // example, a placement at x 10 gets a rectangle whose left edge is 0.
            image->dirtyRect = {0, 0, rect.right, rect.bottom};
            image->dirtyCount = 1;
        } else {
            UniteRect(&image->dirtyRect, rect);
            image->dirtyCount += 1;
        }
        image->dirtyFlag = 1;
    }
}

// The pending flags are cleared even when the value is unchanged. Only a real change marks the
// layer, once, after both properties are checked.
void CommitPendingLayerProperties(TreeNode* first) {
    for (TreeNode* n = first; n; n = n->nextSibling) {
        if (LayerImage* image = LayerImageOf(n)) {
            bool changed = false;
            if (image->pendingVisibleFlag) {
                image->pendingVisibleFlag = 0;
                if (image->pendingVisible != image->visible) {
                    image->visible = image->pendingVisible;
                    changed = true;
                }
            }
            if (image->pendingOpacityFlag) {
                image->pendingOpacityFlag = 0;
                if (image->pendingOpacity != image->opacity) {
                    image->opacity = image->pendingOpacity;
                    changed = true;
                }
            }
            if (changed) MarkLayerDirtyUpward(n);
        }
        // Folders are descended whether or not they carry a record.
        if (n->kind == kNodeFolder) CommitPendingLayerProperties(n->firstChild);
    }
}

void CommitPendingLayerProperties() {
    if (gLayerTreeRoot) CommitPendingLayerProperties(gLayerTreeRoot->firstChild);
}

void ResetLayerDirtyRects(TreeNode* first) {
    for (TreeNode* n = first; n; n = n->nextSibling) {
        if (LayerImage* image = LayerImageOf(n)) {
            image->dirtyCount = 0;
            image->changedFlag = 0;
            image->dirtyFlag = 0;
            image->composeRect = kEmptyComposeRect;
        }
        if (n->kind == kNodeFolder) ResetLayerDirtyRects(n->firstChild);
    }
}

// The root is cleared separately, because the sibling walk starts at its children.
void ResetLayerDirtyRects() {
    if (!gLayerTreeRoot) return;
    if (LayerImage* root = LayerImageOf(gLayerTreeRoot)) {
        root->dirtyCount = 0;
        root->changedFlag = 0;
        root->dirtyFlag = 0;
        root->composeRect = kEmptyComposeRect;
    }
    ResetLayerDirtyRects(gLayerTreeRoot->firstChild);
}

// The size checks and the allocation all come before the old pixels are freed, so a failure leaves
// the existing canvas untouched.
bool ResizeLayerCanvas(LayerImage* image, int32_t width, int32_t height, const char* name) {
    if (IsTooLargeImageSize(width, height)) {
        ShowImageTooLargeBox(width, height);
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return false;
    }
    // The canvas starts cleared, so the old pixels need no copying: a fresh
    // zeroed block leaves the pages the layer never draws on untouched.
    uint8_t* block =
        IsRefusedImageSize(width, height) ? nullptr : NewZeroedPixelBlock(PixelBufferBytes(width, height));
    if (!block) {
        ReportScriptError(kErrorFileOutOfMemory, kFatal, name ? name : "");
        return false;
    }
    FreePixelBuffer(image->pixels);
    image->pixels = block;
    return true;
}

LayerImage* CreateBlankLayer(const char* path, int32_t width, int32_t height, int64_t orderKey) {
    if (!path) {
        ReportScriptErrorNoArgs(kErrorNodeWithoutPath, kFatal);
        return nullptr;
    }
    // The node is always created as a folder.
    TreeNode* node = CreateTreeNode(gLayerTreeRoot, path, kNodeFolder, orderKey);
    if (!node) return nullptr;
    LayerImage* image = AttachNewLayerImage(node);
    if (!image) return nullptr;
    // Width and height are stored only after the canvas exists, so the record never claims a size
    // it has no pixels for.
    if (!ResizeLayerCanvas(image, width, height, path)) return nullptr;
    image->width = width;
    image->height = height;
    image->wholeImageFlag = 1;
    image->dirtyFlag = 1;
    image->dirtyRect = {0, 0, width - 1, height - 1};
    MarkLayerChainDirty(node);
    return image;
}

// Outside references are cleared while the node and its record are still intact, before the unlink
// and the release.
void DestroyLayer(TreeNode* node) {
    if (!node) return;
    LayerImage* image = LayerImageOf(node);
    if (image && image->screenLayerFlag) {
        image->screenLayerFlag = 0;
        if (gForgetScreenLayerNode) gForgetScreenLayerNode(node);
    }
    if (image && image->textTargetFlag) {
        image->textTargetFlag = 0;
        if (gForgetMessageTextTarget) gForgetMessageTextTarget(node);
    }
    // The window's drag layer refers to the node and its record directly.
    if (gDragLayer.node == node) {
        gDragLayer.enabled = 0;
        gDragLayer.node = nullptr;
        gDragLayer.image = nullptr;
    }
    UnlinkTreeNode(node);
    if (image) ReleaseLayerImage(image);
    // The payload is detached so the freed node keeps no pointer to the released record.
    node->payload = nullptr;
    node->payloadKind = kPayloadNone;
    FreeTreeNode(node);
}

void DestroyLayerChildren(TreeNode* node) {
    if (!node) return;
    TreeNode* child = node->firstChild;
    while (child) {
        // The next sibling is read first, because DestroyLayer frees the child.
        TreeNode* next = child->nextSibling;
        if (child->kind == kNodeFolder) DestroyLayerChildren(child);
        DestroyLayer(child);
        child = next;
    }
}

void DestroyLayerSubtree(TreeNode* node) {
    DestroyLayerChildren(node);
    DestroyLayer(node);
}

// The sum includes the node's own position and those of its ancestors, but not the root's. For
// example, a layer at x 5 inside a folder at x 100 gets 105. Each step saturates in 64 bits, and
// the result is clamped to 32 bits.
LayerPicture GetLayerAbsolutePicture(const TreeNode* node, const LayerImage* image) {
    LayerPicture picture;
    if (!node || !image) return picture;
    int64_t x = 0, y = 0;
    for (const TreeNode* n = node; n && n->parent; n = n->parent) {
        if (const LayerImage* r = LayerImageOf(n)) {
            x = AddSaturated(x, r->x);
            y = AddSaturated(y, r->y);
        }
    }
    picture.x = static_cast<int32_t>(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
    picture.y = static_cast<int32_t>(std::clamp<int64_t>(y, INT32_MIN, INT32_MAX));
    picture.width = image->width;
    picture.height = image->height;
    picture.pixels = image->pixels;
    // Four bytes per pixel, with rows packed without padding.
    picture.pitch = image->width * 4;
    return picture;
}

void SwapLayerZOrders(TreeNode* a, TreeNode* b) {
    if (!a || !b) return;
    // Both keys are read before either is set, because the first SetNodeOrder changes a's key.
    const int64_t keyA = a->orderKey;
    const int64_t keyB = b->orderKey;
    SetNodeOrder(a, keyB);
    SetNodeOrder(b, keyA);
}

void SwapLayers(TreeNode* a, TreeNode* b, int32_t mode) {
    if (!a || !b) return;
    // Both old places are marked before anything moves, so the areas they leave get redrawn.
    MarkLayerDirtyUpward(a);
    MarkLayerDirtyUpward(b);
    SwapLayerZOrders(a, b);
    std::swap(a->name, b->name);
    std::swap(a->nameLength, b->nameLength);
    // Each key is recomputed with the node's own folder kind, not the kind of the node the name
    // came from.
    a->nameKey = ComputeNameKey(a->name ? a->name : "", a->nameLength, a->kind == kNodeFolder);
    b->nameKey = ComputeNameKey(b->name ? b->name : "", b->nameLength, b->kind == kNodeFolder);
    LayerImage* ia = LayerImageOf(a);
    LayerImage* ib = LayerImageOf(b);
    // Nodes that share one record, or lack records, exchange only names and order. Modes other
    // than 1 and 2 do the same.
    if (!ia || !ib || ia == ib) return;
    if (mode == 1 || mode == 2) {
        std::swap(ia->x, ib->x);
        std::swap(ia->y, ib->y);
    }
    if (mode == 2) {
        std::swap(ia->visible, ib->visible);
        std::swap(ia->opacity, ib->opacity);
        std::swap(ia->maskProgress, ib->maskProgress);
        std::swap(ia->maskVagueness, ib->maskVagueness);
        std::swap(ia->blendMode, ib->blendMode);
    }
}
