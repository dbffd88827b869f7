// The leaf layer that a command's path argument names, relative to the
// current layer folder.
#pragma once
#include <cstdint>

#include "core/named_trees.h"


// Null after a report: the resolver's own errors, 100230 for a missing folder
// on the way, then 101250 with `command`'s name and the resolved path.
TreeNode* FindCommandLayer(const char* path, uint32_t command);
