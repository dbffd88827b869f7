// Moving a node among its siblings of a named tree.
#pragma once
#include <cstdint>

struct TreeNode;

// Gives `node` a new order key and moves it among its siblings accordingly: it
// is unlinked and inserted again under the same parent after every sibling whose
// key is less than or equal to the new one. Returns 1, or 0 for no node or a
// node without a parent (which is left as it is).
int SetNodeOrder(TreeNode* node, int64_t orderKey);
