/*
 * Implements path resolution, node lookup, creation and ordering for the named trees. A script
 * path first goes through ResolveNodePath, which joins it to the current folder, applies "./" and
 * "../" and bounds the result. The lookups then walk the resolved text with WalkToParent, one
 * folder per "/"-ended component, and match the last component by key, length and bytes. Children
 * form a doubly linked list in ascending order key; InsertChildByOrder and UnlinkTreeNode update
 * firstChild, lastChild and childCount together. Separators are found character by character, so a
 * Shift-JIS trail byte equal to "/" never splits a name.
 */
#include "core/named_trees.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/shift_jis.h"

namespace {

// One byte of kNodePathSize is kept for the terminator.
constexpr size_t kMaxPathBytes = kNodePathSize - 1;

// Bytes of the character at `p` (2 for a lead byte followed by a byte, else 1).
inline size_t CharLength(const char* p) {
    // The p[1] check keeps a lead byte at the end of the text from stepping over the terminator.
    return (IsLeadByte(static_cast<uint8_t>(*p)) && p[1] != 0) ? 2 : 1;
}

// Offset of the next "/" at or after `from`, or the end of the text, stepping
// over two-byte characters.
size_t FindSeparator(std::string_view text, size_t from) {
    size_t i = from;
    while (i < text.size()) {
        if (text[i] == '/') return i;
        // The same rule on a text bounded by length: a lead byte in the last position counts as
        // one byte.
        i += (IsLeadByte(static_cast<uint8_t>(text[i])) && i + 1 < text.size()) ? 2 : 1;
    }
    return text.size();
}

bool HasPathMark(const char* path) {
    // Only marks at the start of a character count; a trail byte equal to "." belongs to its
    // two-byte character.
    for (const char* p = path; *p; p += CharLength(p)) {
        if (*p == '.' || *p == '/' || *p == ':') return true;
    }
    return false;
}

void ReportPathTooLong(std::string_view text) {
    ReportScriptError(kErrorPathTooLong, kFatal, std::string(text));
}

// The folder reached by following every component of `path` that a "/" ends;
// `last` receives the offset of the last component. Reports 100230 for a missing
// folder.
TreeNode* WalkToParent(TreeNode* node, std::string_view path, size_t* last) {
    size_t start = 0;
    for (;;) {
        size_t slash = FindSeparator(path, start);
        // With no further "/", the rest of the text is the last component. Example: "a/b/c" walks
        // into a, then into b, and sets last to 4.
        if (slash == path.size()) break;
        // An empty component, as in "a//b", looks up the folder with the empty name.
        TreeNode* folder = FindChildFolder(node, path.data() + start, slash - start);
        if (!folder) {
            ReportScriptError(kErrorMissingFolder, kFatal, std::string(path.substr(start, slash - start)));
            return nullptr;
        }
        node = folder;
        start = slash + 1;
    }
    *last = start;
    return node;
}

}  // namespace

uint32_t ComputeNameKey(const char* name, size_t length, bool folder) {
    static const Bytef kEmpty[1] = {0};
    const Bytef* bytes = length ? reinterpret_cast<const Bytef*>(name) : kEmpty;
    // Bit 31 is masked off, so a leaf key and a folder key of the same name differ only in the
    // folder bit.
    uint32_t key = static_cast<uint32_t>(adler32(0, bytes, static_cast<uInt>(length))) & 0x7FFFFFFFu;
    return folder ? (key | kFolderKeyBit) : key;
}

int ResolveNodePath(char* out, const char* path, const char* base, uint8_t allowSpace) {
    // Null texts are treated as empty.
    if (!path) path = "";
    if (!base) base = "";
    const size_t baseLength = std::strlen(base);

    // A plain name (no ".", "/" or ":") is simply put under the current folder.
    if (!HasPathMark(path)) {
        const size_t pathLength = std::strlen(path);
        // Example: base "a/b" and path "c" give "a/b/c", 5 bytes; with an empty base no "/" is
        // added.
        const size_t total = baseLength ? baseLength + 1 + pathLength : pathLength;
        // This fast path checks the bound before copying, because out holds only kNodePathSize
        // bytes.
        if (total > kMaxPathBytes) {
            std::string whole(base);
            if (baseLength) whole += '/';
            ReportPathTooLong(whole + path);
            return -1;
        }
        size_t n = 0;
        if (baseLength) {
            std::memcpy(out, base, baseLength);
            out[baseLength] = '/';
            n = baseLength + 1;
        }
        std::memcpy(out + n, path, pathLength);
        out[n + pathLength] = 0;
        return 0;
    }

    // Kept per thread so that resolving does not allocate once warmed up.
    thread_local std::string work;
    thread_local std::string result;
    work.clear();
    if (path[0] == ':') {
        // ":x" and ":/x" both start at the root and ignore the base.
        work = path + ((path[1] == '/') ? 2 : 1);
    } else {
        work = base;
        if (baseLength) work += '/';
        // A leading "/" without ":" is dropped, so the path stays relative to the base.
        work += (path[0] == '/') ? path + 1 : path;
    }
    // An empty work text names the root itself; the result is the empty path.
    out[0] = 0;
    // Example: ":" and ":/" give an empty work text and so the root.
    if (work.empty()) return 0;

    // The result is built apart and bounded at the end, so a long path that
    // "../" shortens still resolves.
    result.clear();
    bool endsWithSeparator = false;  // result ends with a real "/" (not a trail byte)
    size_t i = 0;
    const std::string_view text(work);
    // Example: base "a/b" and path "../c/" make the work text "a/b/../c/". The loop appends "a/"
    // and "b/", ".." drops "b/", and "c/" gives "a/c/". That text loses its final "/" and the call
    // returns 1 with "a/c".
    while (i < text.size()) {
        // Runs of "/" are copied one by one: each ends an empty component.
        while (i < text.size() && text[i] == '/') {
            result += '/';
            endsWithSeparator = true;
            ++i;
        }
        if (i >= text.size()) break;
        const size_t end = FindSeparator(text, i);
        const std::string_view name = text.substr(i, end - i);
        // Spaces are checked component by component as they are met, so this error can come before
        // a length error.
        if (!allowSpace) {
            for (size_t k = 0; k < name.size(); k += CharLength(name.data() + k)) {
                if (name[k] == ' ') {
                    ReportScriptError(kErrorSpaceInPath, kFatal, work);
                    return -1;
                }
            }
        }
        const bool slashFollows = end < text.size();
        const size_t length = name.size() + (slashFollows ? 1 : 0);
        // A final ".." or "." with no "/" after it is kept as an ordinary name.
        if (slashFollows && name == "..") {
            // Drop the last component with the "/" that ends it, so that the result
            // ends again with the "/" before it; at the root nothing happens.
            if (!result.empty()) {
                size_t cut = 0;
                // The bound k + 1 < size skips the result's own final "/", so cut lands just after
                // the separator before the last component.
                for (size_t k = 0; k + 1 < result.size(); k += CharLength(result.c_str() + k)) {
                    if (result[k] == '/') cut = k + 1;
                }
                result.resize(cut);
                // When only one component is left, cut is 0, the result empties and no separator
                // ends it.
                endsWithSeparator = !result.empty();
            }
        } else if (!(slashFollows && name == ".")) {
            result.append(text.data() + i, length);
            // A component with no "/" after it is the last name, so the result then ends in a
            // name.
            endsWithSeparator = slashFollows;
        }
        i += length;
    }
    int folder = 0;
    // Only a real trailing "/" marks a folder; endsWithSeparator keeps a trail byte equal to "/"
    // from counting.
    if (!result.empty() && endsWithSeparator) {
        result.pop_back();
        folder = 1;
    }
    // The bound applies to the final text, so a work text over 255 bytes still resolves when ".."
    // shortens it.
    if (result.size() > kMaxPathBytes) {
        ReportPathTooLong(work);
        return -1;
    }
    std::memcpy(out, result.data(), result.size());
    out[result.size()] = 0;
    return folder;
}

TreeNode* FindChildFolder(TreeNode* node, const char* name, size_t length) {
    if (!node) return nullptr;
    // Only folders can be walked through, so the key carries the folder bit.
    const uint32_t key = ComputeNameKey(name, length, true);
    for (TreeNode* child = node->firstChild; child; child = child->nextSibling) {
        // The key is a quick filter; length and bytes confirm, because different names can share
        // an adler32 key.
        if (child->nameKey == key && child->nameLength == length &&
            (length == 0 || std::memcmp(child->name, name, length) == 0)) {
            return child;
        }
    }
    return nullptr;
}

TreeNode* ResolveParentNode(const char* path, TreeNode* node) {
    if (!path || !node) return nullptr;
    size_t last = 0;
    // The offset of the last component is not needed here.
    return WalkToParent(node, path, &last);
}

TreeNode* FindNodeByPath(TreeNode* node, const char* path, uint8_t kind) {
    if (!path || !node) return nullptr;
    const std::string_view text(path);
    size_t last = 0;
    TreeNode* folder = WalkToParent(node, text, &last);
    if (!folder) return nullptr;
    const std::string_view name = text.substr(last);
    const uint32_t key = ComputeNameKey(name.data(), name.size(), false);
    for (TreeNode* child = folder->firstChild; child; child = child->nextSibling) {
        // Kind 0 matches only leaf keys and kind 1 only folder keys. Any other value masks the
        // folder bit off and takes the first match in sibling order.
        const bool keyMatches = kind == kNodeLeaf     ? child->nameKey == key
                                : kind == kNodeFolder ? child->nameKey == (key | kFolderKeyBit)
                                                      : (child->nameKey & ~kFolderKeyBit) == key;
        if (keyMatches && child->nameLength == name.size() &&
            (name.empty() || std::memcmp(child->name, name.data(), name.size()) == 0)) {
            return child;
        }
    }
    return nullptr;
}

TreeNode* CreateTreeNode(TreeNode* node, const char* path, uint8_t kind, int64_t orderKey) {
    if (!path) {
        ReportErrorNoArgs(kErrorNodeWithoutPath, kFatal);
        return nullptr;
    }
    const std::string_view text(path);
    size_t last = 0;
    // A null tree reports nothing and gives null.
    TreeNode* parent = node ? WalkToParent(node, text, &last) : nullptr;
    if (!parent) return nullptr;
    const std::string_view name = text.substr(last);

    // The nothrow forms let an allocation failure be reported instead of thrown.
    auto* created = new (std::nothrow) TreeNode{};
    char* copy = new (std::nothrow) char[name.size() + 1];
    if (!created || !copy) {
        delete created;
        delete[] copy;
        ReportErrorNoArgs(kErrorOutOfMemory, kFatal);
        return nullptr;
    }
    std::memcpy(copy, name.data(), name.size());
    copy[name.size()] = 0;
    created->name = copy;
    created->nameLength = static_cast<uint32_t>(name.size());
    created->kind = kind;
    // The key comes from the stored copy, so it equals what later lookups compute from the same
    // bytes.
    created->nameKey = ComputeNameKey(copy, name.size(), kind == kNodeFolder);
    InsertChildByOrder(parent, created, orderKey);
    return created;
}

void InsertChildByOrder(TreeNode* parent, TreeNode* node, int64_t orderKey) {
    if (!parent || !node) return;
    node->parent = parent;
    node->orderKey = orderKey;
    if (!parent->firstChild) {
        node->previousSibling = nullptr;
        node->nextSibling = nullptr;
        parent->firstChild = node;
        parent->lastChild = node;
    } else {
        TreeNode* after = parent->firstChild;
        while (after && after->orderKey <= orderKey) after = after->nextSibling;
        if (after) {
            node->nextSibling = after;
            node->previousSibling = after->previousSibling;
            if (after->previousSibling) after->previousSibling->nextSibling = node;
            else parent->firstChild = node;
            after->previousSibling = node;
        } else {
            // No sibling has a larger key, so the node becomes the last child.
            node->previousSibling = parent->lastChild;
            node->nextSibling = nullptr;
            parent->lastChild->nextSibling = node;
            parent->lastChild = node;
        }
    }
    ++parent->childCount;
}

TreeNode* UnlinkTreeNode(TreeNode* node) {
    if (!node) return nullptr;
    TreeNode* parent = node->parent;
    if (!parent) return nullptr;
    // For the only child both ends are cleared; the node's own sibling links are left as they
    // were.
    if (parent->childCount == 1) {
        parent->firstChild = nullptr;
        parent->lastChild = nullptr;
    } else {
        if (parent->firstChild == node) parent->firstChild = node->nextSibling;
        if (parent->lastChild == node) parent->lastChild = node->previousSibling;
        if (node->previousSibling) node->previousSibling->nextSibling = node->nextSibling;
        if (node->nextSibling) node->nextSibling->previousSibling = node->previousSibling;
    }
    // The count never goes below zero.
    if (parent->childCount > 0) --parent->childCount;
    return parent;
}

TreeNode* GetNthChild(TreeNode* node, int64_t n) {
    if (!node) return nullptr;
    TreeNode* child = node->firstChild;
    // Example: n = 3 follows two next links; n of 1 or less stops at the first child; an empty
    // list gives null.
    for (int64_t i = 1; i < n && child; ++i) child = child->nextSibling;
    return child;
}

void FreeTreeNode(TreeNode* node) {
    if (!node) return;
    // The name was allocated with new[] in CreateTreeNode.
    delete[] node->name;
    delete node;
}

int SetNodeOrder(TreeNode* node, int64_t orderKey) {
    if (!node) return 0;
    // The returned parent also serves as the check that the node was linked.
    TreeNode* parent = UnlinkTreeNode(node);
    if (!parent) return 0;
    InsertChildByOrder(parent, node, orderKey);
    return 1;
}
