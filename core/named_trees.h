// The named object trees: layers, tasks, sounds and menus share one node type,
// one path syntax and one set of routines.
//
// Paths are Shift-JIS texts of components separated by "/". A leading ":" starts
// at the tree's root, any other path is relative to the tree's current folder;
// "./" stays, "../" goes up one folder (never above the root), runs of "/" are
// kept (an empty component names a folder with the empty name) and a path that
// ends in "/" names a folder. Callers resolve a script's path with
// ResolveNodePath first and hand the resolved text to the lookups.
#pragma once
#include <cstddef>
#include <cstdint>

enum NodeKind : uint8_t {
    kNodeLeaf = 0,
    kNodeFolder = 1,
};
// Lookup kind that accepts a leaf or a folder (any value other than 0 and 1 does).
inline constexpr uint8_t kNodeAnyKind = 2;

// What the opaque payload of a node is; each tree holds one kind.
enum NodePayloadKind : uint8_t {
    kPayloadNone = 0,
    kPayloadLayerImage = 1,
    kPayloadTaskContext = 2,
    kPayloadSoundSource = 3,
    kPayloadMenuItem = 4,
};

// Bit 31 of a name key marks a folder.
inline constexpr uint32_t kFolderKeyBit = 0x80000000u;

// Resolved paths, work texts and current folders hold at most 255 bytes.
inline constexpr size_t kNodePathSize = 256;

struct TreeNode {
    // First field, so a node can stand wherever the address of a first-child
    // link is asked for.
    TreeNode* firstChild;
    TreeNode* lastChild;
    TreeNode* previousSibling;
    TreeNode* nextSibling;
    TreeNode* parent;        // set on insertion; unlinking leaves it
    char* name;              // heap copy, NUL-terminated Shift-JIS; null in a root
    uint32_t nameLength;     // bytes without the terminator
    uint32_t nameKey;        // low 31 bits of adler32(name), bit 31 for a folder
    uint32_t childCount;
    int64_t orderKey;        // siblings stand in ascending order
    uint8_t kind;            // NodeKind
    uint8_t payloadKind;     // NodePayloadKind
    void* payload;           // the tree's record for this node (owned by its subsystem)
};

// Name key of `length` bytes: adler32 with start value 0, low 31 bits, plus
// bit 31 for a folder.
uint32_t ComputeNameKey(const char* name, size_t length, bool folder);

// Resolves `path` against `base` (a tree's current folder) into `out`
// (kNodePathSize bytes). Returns 1 when the path ended in "/" (a folder is meant;
// the "/" is not copied), 0 otherwise, -1 after a reported error: 100242 for a
// space in a component when `allowSpace` is 0, 100245 for a result longer than
// 255 bytes. Both are fatal and carry the script location.
int ResolveNodePath(char* out, const char* path, const char* base, uint8_t allowSpace);

// The node named by a resolved path below `node`, of kind 0 (leaves), 1 (folders)
// or either (any other value; the first in sibling order). A missing folder on
// the way reports 100230 and gives null; a missing last component gives null
// silently.
TreeNode* FindNodeByPath(TreeNode* node, const char* path, uint8_t kind);

// The folder child of `node` named by `length` bytes of `name`, or null.
TreeNode* FindChildFolder(TreeNode* node, const char* name, size_t length);

// The folder that holds the last component of a resolved path, walking from
// `node`; a path without "/" gives `node`. A missing folder reports 100230 (fatal,
// with the script location, naming the component) and gives null.
TreeNode* ResolveParentNode(const char* path, TreeNode* node);

// Makes a node (without payload) for a resolved path below `node` and links it in
// by its order key. No check for a sibling of the same name: callers look the
// path up first. Null after a reported error (900020 no path, 100230, 100010).
TreeNode* CreateTreeNode(TreeNode* node, const char* path, uint8_t kind, int64_t orderKey);

// Links `node` into `parent`'s children after every sibling whose order key is
// less than or equal to `orderKey` (signed), and stores the key.
void InsertChildByOrder(TreeNode* parent, TreeNode* node, int64_t orderKey);

// Takes `node` out of its parent's child list and returns the parent (null for a
// null node). The node keeps its own links, parent and payload; freeing is the
// caller's.
TreeNode* UnlinkTreeNode(TreeNode* node);

// The n-th child counting from 1 in ascending order key; the first child for
// n < 2; null past the end.
TreeNode* GetNthChild(TreeNode* node, int64_t n);

// Frees a node made by CreateTreeNode and its name; not its payload, not its
// children. The node must be unlinked first.
void FreeTreeNode(TreeNode* node);
// Moves the node among its siblings to the new order key (after siblings with
// an equal key). 1, or 0 for no node or a node without a parent.
int SetNodeOrder(TreeNode* node, int64_t orderKey);
