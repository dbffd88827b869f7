// The texture drawing path and the exclusive full-screen path as far as a run
// reaches them. This engine composes and presents every frame on the CPU: the
// settings reader maps every drawing method onto a CPU filter, so no texture
// device and no exclusive-display object is ever made. What remains are the
// calls that the layer code, the image operation command, the start-up and the
// shutdown make; each gives the result the engine gives without a device.
#pragma once
#include <cstdint>

#include "core/drawing_methods.h"
#include "core/named_trees.h"
#include "graphics/layer_image.h"

// Gives up the textures of a record whose last reference goes. A record never
// holds textures here; 0.
int ReleaseTextureSet(LayerImage* image);

// The screen capture of the layer command: without a texture device it returns
// 0 at once and the layer keeps its pixels.
int CaptureScreenToLayer(TreeNode* layer);

// What a tile upload works on: the pixel source and the record that owns the
// texture set.
struct TileTextureParams {
    int32_t width = 0;
    int32_t height = 0;
    const LayerImage* source = nullptr;
    LayerImage* owner = nullptr;
};
// Tiles and uploads an image; -1 without a texture device, which is always.
int CreateTileTextures(const TileTextureParams& params, int32_t keep);

// The sprite paste: the target's pixels uploaded into the second layer's
// textures. 0 without a second layer, else CreateTileTextures' result; no
// pixel changes.
int PasteSpriteGpu(TreeNode* target, TreeNode* second);

// The exclusive full-screen path. With the setting off, 0 at once. With it on
// there is no exclusive-display object to work on, so it releases what it
// holds and returns -1: the callers then take the ordinary display-mode path.
// Mode 0 keeps the display mode, 1 would also set the game size.
int EnterExclusiveDisplayMode(int32_t mode);
// Releases the exclusive-display objects and the tracked objects: there are
// none, so nothing is released; always 1.
int ReleaseExclusiveDisplayObjects();

// Whether the exclusive full-screen path holds the display. Nothing takes the
// path into use here; the callers of EnterExclusiveDisplayMode clear the byte
// whenever that fails, and the display-mode code gives the path's objects up
// while it is set.
extern uint8_t gExclusiveDisplayInUse;
// Called at the end of every ReleaseExclusiveDisplayObjects; null normally.
// Tests watch through it where the shutdown gives the objects up.
extern void (*gExclusiveDisplayReleased)();
// Start-up: the path not in use.
void ResetExclusiveDisplayState();
