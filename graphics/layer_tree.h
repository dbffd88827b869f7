// The layer tree: dirty marking, the per-frame commit of pending visibility and
// opacity, the per-frame reset, creation of folder layers, destruction with the
// shared-record reference count, z-order moves and the swap of two layers.
#pragma once
#include <cstdint>

#include "core/named_trees.h"
#include "graphics/layer_image.h"

// Marks the node's placement rectangle dirty in its parent, then each ancestor's
// placement in its own parent, up to the root. A placement wholly outside the
// parent's canvas marks nothing in that parent; the walk goes on above it.
void MarkLayerDirtyUpward(TreeNode* node);
// For the node and each ancestor: adds that node's own placement to its own
// dirty rectangle (the folder form of the layer command and new folders).
void MarkLayerChainDirty(TreeNode* node);

// Applies the pending visibility and opacity of every node in the sibling list
// that starts at `first`, and of the subtrees of folder nodes. A node whose value
// changes is marked dirty upward.
void CommitPendingLayerProperties(TreeNode* first);
// The same for the whole layer tree (the frame, after the script passes).
void CommitPendingLayerProperties();

// Clears the dirty counts and flags and empties the compose rectangles of the
// sibling list and of folder subtrees.
void ResetLayerDirtyRects(TreeNode* first);
// The same for the whole layer tree, the layer root included (the frame, after
// presentation).
void ResetLayerDirtyRects();

// Creates the folder node at the resolved `path` with a new record and a
// cleared canvas of width x height (without pixels for an empty size), marked
// dirty as a whole. Returns the record, or null after a reported error (900020
// no path, 100010, 104030).
LayerImage* CreateBlankLayer(const char* path, int32_t width, int32_t height, int64_t orderKey);

// Drops the node: clears the window and message-text references to it, unlinks
// it, releases its record's reference and frees the node. Its children (if any)
// are left unreachable; use DestroyLayerSubtree for folders.
void DestroyLayer(TreeNode* node);
// Destroys every child, folders with their own children first.
void DestroyLayerChildren(TreeNode* node);
// DestroyLayerChildren, then DestroyLayer of the node.
void DestroyLayerSubtree(TreeNode* node);

// Hooks of the code that refers to layer nodes from outside the tree: the
// windows drop a screen layer they show (the default clears every window
// record's reference), the message text a target it draws into (the default
// tells the message text). Null hooks do nothing.
extern void (*gForgetScreenLayerNode)(TreeNode* node);
extern void (*gForgetMessageTextTarget)(TreeNode* node);

// A layer's picture where the screen shows it: the position is the sum of the
// positions of the node and of every ancestor below the tree root (limited to
// the 32-bit range), rows of `pitch` bytes.
struct LayerPicture {
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
    const uint8_t* pixels = nullptr;
    int32_t pitch = 0;
};
LayerPicture GetLayerAbsolutePicture(const TreeNode* node, const LayerImage* image);

// Gives each node the other's order key.
void SwapLayerZOrders(TreeNode* a, TreeNode* b);
// Exchanges the places of two layers: marks both old places dirty, swaps their
// z-orders and names (so each path reaches the other record), and with mode 1
// the positions, with mode 2 also visibility, opacity, mask progress, mask
// vagueness and blend mode. Each node keeps a name key of its own kind, so a
// folder swapped with a leaf stays a folder that its paths find.
void SwapLayers(TreeNode* a, TreeNode* b, int32_t mode);

// The canvas of a folder: (re)allocated to width x height, cleared to zero; an
// empty size gets a canvas without pixels. A size too large shows the size box
// and reports 100010; a refused size or allocation reports 104030 (all through
// the script-error reporter). Returns false after a report, the old canvas left
// as it was.
bool ResizeLayerCanvas(LayerImage* image, int32_t width, int32_t height, const char* name);
