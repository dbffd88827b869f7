/*
 * Resolves a command's path against gLayerBasePath and looks it up as a leaf under gLayerTreeRoot.
 * A failed resolution returns null, and a node without a layer image is reported with the
 * command's name and the resolved path.
 */
#include "graphics/command_layer_lookup.h"

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/tree_roots.h"
#include "graphics/layer_image.h"
#include "script/script_data.h"

TreeNode* FindCommandLayer(const char* path, uint32_t command) {
    char resolved[kNodePathSize];
    if (ResolveNodePath(resolved, path, gLayerBasePath, 0) < 0) return nullptr;
    TreeNode* node = gLayerTreeRoot ? FindNodeByPath(gLayerTreeRoot, resolved, kNodeLeaf) : nullptr;
    if (!LayerImageOf(node)) {
        ReportScriptError(kErrorLayerMissing, kFatal, GetCommandName(command), resolved);
        return nullptr;
    }
    return node;
}
