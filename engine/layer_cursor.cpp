// The picture a layer cursor is made of: the layer's own image, folder or not.
#include "engine/mouse_cursor.h"
#include "core/named_trees.h"
#include "graphics/layer_image.h"

bool ReadLayerCursorPicture(TreeNode* node, LayerCursorPicture* picture) {
    *picture = {};
    if (!node || node->payloadKind != kPayloadLayerImage || !node->payload) return false;
    const auto* image = static_cast<const LayerImage*>(node->payload);
    if (!image->pixels || image->width <= 0 || image->height <= 0) return false;
    picture->pixels = image->pixels;
    picture->width = image->width;
    picture->height = image->height;
    picture->pitch = image->width * 4;
    return true;
}
