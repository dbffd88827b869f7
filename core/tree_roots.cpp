/*
 * Creates and frees the four global trees for layers, tasks, sounds and menus, each with a zeroed
 * root, one starting node and a base path. The records hung on roots and nodes come from
 * gTreePayloadHooks. Any hook may be null, and a missing hook leaves that node without a payload.
 * CreateTreeRoots calls ReleaseTreeRoots first, so calling it again rebuilds fresh trees. Payloads
 * are freed only through release hooks that are set when the release runs.
 */
#include "core/tree_roots.h"

#include <cstring>
#include <new>

#include "core/error_codes.h"
#include "core/error_report.h"

TreeNode* gLayerTreeRoot = nullptr;
TreeNode* gTaskTreeRoot = nullptr;
TreeNode* gSoundTreeRoot = nullptr;
TreeNode* gMenuTreeRoot = nullptr;

char gLayerBasePath[kNodePathSize] = {};
char gTaskBasePath[kNodePathSize] = {};
char gSoundBasePath[kNodePathSize] = {};
char gMenuBasePath[kNodePathSize] = {};

TreePayloadHooks gTreePayloadHooks = {};

namespace {

// A zeroed root (no name, key 0, order key 0) holding `record`.
TreeNode* CreateRoot(void* record, uint8_t payloadKind) {
    // On allocation failure the error is reported as fatal and null is returned. That tree's
    // starting nodes are then skipped.
    auto* root = new (std::nothrow) TreeNode{};
    if (!root) {
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    root->payload = record;
    // A null record keeps kind kPayloadNone, so the kind never names a payload that is absent.
    root->payloadKind = record ? payloadKind : uint8_t{kPayloadNone};
    return root;
}

void SetBasePath(char* base, const char* value) {
    // At most kNodePathSize - 1 bytes are copied. The next line terminates a value that was cut
    // short.
    std::strncpy(base, value, kNodePathSize - 1);
    base[kNodePathSize - 1] = 0;
}

void SetPayload(TreeNode* node, void* record, uint8_t payloadKind) {
    // A null node or record leaves the node as it was.
    if (!node || !record) return;
    node->payload = record;
    node->payloadKind = payloadKind;
}

}  // namespace

TreeNode* CreateTreeRoots(int32_t gameWidth, int32_t gameHeight) {
    // Trees of an earlier start in this process go first.
    ReleaseTreeRoots();
    const TreePayloadHooks& hooks = gTreePayloadHooks;

    // Layers: the folder "W0" with a blank image of the game size.
    gLayerTreeRoot = CreateRoot(
        hooks.createLayerRootRecord ? hooks.createLayerRootRecord(gameWidth, gameHeight) : nullptr,
        kPayloadLayerImage);
    SetBasePath(gLayerBasePath, "W0");
    TreeNode* screenLayer = nullptr;
    if (gLayerTreeRoot) {
        if (hooks.createBlankLayer) {
            // With the hook present, creating "W0" is left to it. The lookup below finds the node
            // either way.
            hooks.createBlankLayer("W0", gameWidth, gameHeight, 1);
        } else {
            CreateTreeNode(gLayerTreeRoot, "W0", kNodeFolder, 1);
        }
        screenLayer = FindChildFolder(gLayerTreeRoot, "W0", 2);
        // The kind is set only when the node actually got a record.
        if (screenLayer && screenLayer->payload) screenLayer->payloadKind = kPayloadLayerImage;
    }

    // Tasks: the folder named by the empty current folder and the task "SYSTEM".
    gTaskTreeRoot = CreateRoot(hooks.createTaskRootRecord ? hooks.createTaskRootRecord() : nullptr,
                               kPayloadTaskContext);
    SetBasePath(gTaskBasePath, "");
    if (gTaskTreeRoot) {
        // The task base path is empty, so this folder is created with an empty name.
        TreeNode* folder = CreateTreeNode(gTaskTreeRoot, gTaskBasePath, kNodeFolder, 100);
        if (folder && hooks.createTaskContext)
            SetPayload(folder, hooks.createTaskContext(folder, 0), kPayloadTaskContext);
        TreeNode* system = CreateTreeNode(gTaskTreeRoot, "SYSTEM", kNodeLeaf, 100);
        if (system && hooks.createTaskContext)
            SetPayload(system, hooks.createTaskContext(system, 1), kPayloadTaskContext);
    }

    // Sounds: the folder "S0".
    gSoundTreeRoot = CreateRoot(hooks.createSoundRootRecord ? hooks.createSoundRootRecord() : nullptr,
                                kPayloadSoundSource);
    SetBasePath(gSoundBasePath, "S0");
    if (gSoundTreeRoot) {
        TreeNode* folder = CreateTreeNode(gSoundTreeRoot, "S0", kNodeFolder, 1);
        if (folder && hooks.createSoundSource)
            SetPayload(folder, hooks.createSoundSource(folder), kPayloadSoundSource);
    }

    // Menus: the folder "M0" captioned "M0".
    gMenuTreeRoot = CreateRoot(hooks.createMenuRootRecord ? hooks.createMenuRootRecord() : nullptr,
                               kPayloadMenuItem);
    SetBasePath(gMenuBasePath, "M0");
    if (gMenuTreeRoot) {
        TreeNode* folder = CreateTreeNode(gMenuTreeRoot, "M0", kNodeFolder, 0);
        if (folder && hooks.createMenuItemRecord)
            SetPayload(folder, hooks.createMenuItemRecord(folder, "M0"), kPayloadMenuItem);
    }
    // Null when the layer root failed or no "W0" folder was found.
    return screenLayer;
}

namespace {

void ReleaseTree(TreeNode*& root, void (*release)(void*)) {
    if (!root) return;
    // Depth first without recursion: free a node once its children are gone.
    TreeNode* node = root;
    while (node) {
        if (node->firstChild) {
            node = node->firstChild;
            continue;
        }
        // The root has no parent to follow, so the walk ends once the root is freed. The root
        // itself is not unlinked.
        TreeNode* parent = node == root ? nullptr : node->parent;
        // Progress depends on the unlink removing the node from its parent's children, because the
        // parent's firstChild is read again on the next pass.
        if (parent) UnlinkTreeNode(node);
        // The payload goes before its node. A null hook leaves payloads unreleased.
        if (release && node->payload) release(node->payload);
        FreeTreeNode(node);
        node = parent;
    }
    // Clearing the caller's pointer makes a second release of the same tree do nothing.
    root = nullptr;
}

}  // namespace

void ReleaseTreeRoots() {
    const TreePayloadHooks& hooks = gTreePayloadHooks;
    ReleaseTree(gLayerTreeRoot, hooks.releaseLayerRecord);
    ReleaseTree(gTaskTreeRoot, hooks.releaseTaskRecord);
    ReleaseTree(gSoundTreeRoot, hooks.releaseSoundRecord);
    ReleaseTree(gMenuTreeRoot, hooks.releaseMenuRecord);
    // The base paths are emptied along with the trees, so stale paths do not survive until the
    // next CreateTreeRoots.
    gLayerBasePath[0] = gTaskBasePath[0] = gSoundBasePath[0] = gMenuBasePath[0] = 0;
}
