// The picture a layer cursor is made of.
#include "core/mouse_cursor.h"
#include "core/named_trees.h"

bool ReadLayerCursorPicture(TreeNode* node, LayerCursorPicture* picture) {
    // TODO(layers): the layer's LayerImage gives its pixels and size.
    (void)node;
    *picture = {};
    return false;
}
