/*
 * Re-sorts one node among its siblings by unlinking it and inserting it again with the new key.
 */
#include "core/node_order.h"

#include "core/named_trees.h"

int SetNodeOrder(TreeNode* node, int64_t orderKey) {
    if (!node || !node->parent) return 0;
    TreeNode* parent = UnlinkTreeNode(node);
    InsertChildByOrder(parent, node, orderKey);
    return 1;
}
