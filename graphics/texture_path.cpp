#include "graphics/texture_path.h"

#include "core/config_files.h"

int ReleaseTextureSet(LayerImage* /*image*/) { return 0; }

int CaptureScreenToLayer(TreeNode* /*layer*/) { return 0; }

// Nothing in the engine makes a texture device or an exclusive-display object;
// the calls below answer as they do without one.
int CreateTileTextures(const TileTextureParams& /*params*/, int32_t /*keep*/) { return -1; }

int PasteSpriteGpu(TreeNode* target, TreeNode* second) {
    LayerImage* owner = LayerImageOf(second);
    if (!owner) return 0;
    TileTextureParams params;
    params.width = owner->width;
    params.height = owner->height;
    params.source = LayerImageOf(target);
    params.owner = owner;
    return CreateTileTextures(params, 1);
}

int EnterExclusiveDisplayMode(int32_t /*mode*/) {
    if (!gSettings.exclusiveFullScreen) return 0;
    ReleaseExclusiveDisplayObjects();
    return -1;
}

uint8_t gExclusiveDisplayInUse = 0;
void (*gExclusiveDisplayReleased)() = nullptr;

int ReleaseExclusiveDisplayObjects() {
    if (gExclusiveDisplayReleased) gExclusiveDisplayReleased();
    return 1;
}

void ResetExclusiveDisplayState() { gExclusiveDisplayInUse = 0; }
