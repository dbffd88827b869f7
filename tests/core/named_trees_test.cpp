/*
 * Tests the named node trees. It covers how paths resolve against a base folder, how name keys
 * tell a leaf from a folder with the same name, how lookups walk folders, and how siblings are
 * kept ordered and unlinked. It also covers creating and releasing the four global trees, with and
 * without payload hooks. TestTree builds nodes from paths resolved with an empty base and frees
 * them in reverse creation order. Failures are seen through gQuitRequested, and after
 * LoadNamingErrorTexts also through gErrorDialogBuffer, so each test clears gQuitRequested before
 * any call that may fail.
 */
#include "core/named_trees.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/engine_state.h"
#include "core/error_report.h"
#include "core/error_texts.h"
#include "core/tree_roots.h"
#include "tests/support/restore_on_exit.h"
#include "tests/support/test_paths.h"

namespace {

// One ResolveNodePath call and what it should give: 0 for a leaf path, 1 for a folder path
// (trailing "/"), or -1 for an error, which must also set gQuitRequested.
struct PathCase {
    const char* path;
    const char* base;
    uint8_t allowSpace;
    int result;
    const char* out;  // null: not checked (error)
};

// Builds a tree from resolved paths; a trailing "/" makes a folder.
struct TestTree {
    // Value-initialized, so the root starts with no children and no name; it is not in made and is
    // never passed to FreeTreeNode.
    TreeNode root{};
    // Every node Add created, in creation order, so the destructor can free them newest first.
    std::vector<TreeNode*> made;
    TreeNode* Add(const std::string& path, int64_t order = 1) {
        char resolved[kNodePathSize];
        // An empty base keeps the path as written (as the "x/y" case with base "" shows), and
        // allowSpace 1 lets folder names hold spaces; result 1 means the path ended in "/".
        int folder = ResolveNodePath(resolved, path.c_str(), "", 1);
        EXPECT_GE(folder, 0) << path;
        // CreateTreeNode needs every parent folder to exist already (see the "missing W1" failure
        // below), so tests add folders before their contents; a null result is not recorded in
        // made.
        TreeNode* node = CreateTreeNode(&root, resolved, folder == 1 ? kNodeFolder : kNodeLeaf, order);
        if (node) made.push_back(node);
        return node;
    }
    ~TestTree() {
        // Newest first means children are freed before the folders that hold them, because a child
        // is always added after its parent.
        for (auto it = made.rbegin(); it != made.rend(); ++it) FreeTreeNode(*it);
    }
};

// Loads error texts that show their argument, so a test can see what a report named.
void LoadNamingErrorTexts() {
    // LoadErrorTexts reads qvbin/qve.qbn relative to the current directory, so the directory is
    // switched to the temp folder and restored afterwards.
    const std::filesystem::path old = std::filesystem::current_path();
    const std::filesystem::path folder = MakeTempDir("tree-texts");
    std::filesystem::create_directories(folder / "qvbin");
    // A fixed 16-byte header comes before the three records written by the loop.
    std::string bytes(8, '\0');
    bytes += std::string("\x03\0\0\0", 4) + std::string(4, '\0');
    for (auto [code, text] : {std::pair<uint32_t, const char*>{100230, "missing %s"},
                              {100242, "space in %s"}, {900020, "no path"}}) {
        // Each record is a 32-bit code in little-endian order, then its text and a terminating
        // NUL.
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(code >> (8 * i));
        bytes += text;
        bytes += '\0';
    }
    std::ofstream(folder / "qvbin" / "qve.qbn", std::ios::binary) << bytes;
    std::filesystem::current_path(folder);
    ResetErrorReports();
    EXPECT_EQ(LoadErrorTexts(), 0);
    std::filesystem::current_path(old);
}

// Follows only firstChild and nextSibling, so it shows forward order; the backward links are
// checked separately.
std::vector<std::string> ChildNames(const TreeNode* parent) {
    std::vector<std::string> names;
    for (const TreeNode* c = parent->firstChild; c; c = c->nextSibling) names.emplace_back(c->name);
    return names;
}

}  // namespace

// The table shows these rules. A leading ":" starts from the tree root and ignores the base. A
// leading "/" is dropped and the base is kept. ".." and "." act only when a "/" follows them, and
// ".." can climb out of the base but never above the root, so "../../x" under "A" gives "x". A
// trailing "/" makes result 1, and "a//" keeps one "/" for the empty folder name. Only folder
// components are checked for spaces, unless allowSpace is set.
TEST(NamedTrees, ResolveNodePathCases) {
    const PathCase cases[] = {
        {"bg", "W0", 0, 0, "W0/bg"},
        {":bg", "W0", 0, 0, "bg"},
        {":/bg", "W0", 0, 0, "bg"},
        {"/bg", "W0", 0, 0, "W0/bg"},
        {"../bg", "W0", 0, 0, "bg"},
        {"a/../b", "W0", 0, 0, "W0/b"},
        {"a/./b", "W0", 0, 0, "W0/a/b"},
        {"a/", "W0", 0, 1, "W0/a"},
        {"../../x", "A", 0, 0, "x"},
        {"a//b", "W0", 0, 0, "W0/a//b"},
        {"a//../b", "W0", 0, 0, "W0/a/b"},      // ".." removes the empty component
        {"a/..", "W0", 0, 0, "W0/a/.."},        // no final "/": a name
        {"a/.", "W0", 0, 0, "W0/a/."},
        {".hidden/x", "W0", 0, 0, "W0/.hidden/x"},
        {"a//", "W0", 0, 1, "W0/a/"},           // folder with the empty name under a
        {"", "W0", 0, 0, "W0/"},
        {"", "", 0, 0, ""},
        {"SYSTEM", "", 0, 0, "SYSTEM"},
        {"x/y", "", 0, 0, "x/y"},
        {":", "W0", 0, 0, ""},                  // the root itself
        {":..", "W0", 0, 0, ".."},
        {"a b", "W0", 0, 0, "W0/a b"},          // a plain name is not checked for spaces
        {"a b/c", "W0", 1, 0, "W0/a b/c"},
        {"a b/c", "W0", 0, -1, nullptr},
        // Trail bytes equal to "/" never separate: 0x83 0x2F stays one character.
        {"\x83/x", "W0", 0, 0, "W0/\x83/x"},
        {"a/\x83/", "W0", 0, 0, "W0/a/\x83/"},
        {"\x83/x/../y", "W0", 0, 0, "W0/y"},        // "\x83/x" is one component
        {"\x83/../y", "W0", 0, 0, "W0/\x83/../y"},  // "\x83/.." is a name
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(std::string("path '") + c.path + "' base '" + c.base + "'");
        // Cleared for each case, so the quit check below reflects only this call.
        gQuitRequested = 0;
        // The "stale" prefill shows that a successful call overwrites the buffer; on error the
        // output is not checked.
        char out[kNodePathSize] = "stale";
        EXPECT_EQ(ResolveNodePath(out, c.path, c.base, c.allowSpace), c.result);
        if (c.out) {
            EXPECT_STREQ(out, c.out);
        }
        // Failure must request quit, and success must not.
        EXPECT_EQ(gQuitRequested.load(), c.result < 0 ? 1 : 0);
    }
    gQuitRequested = 0;
}

// The bound is on the resolved result: "W0/" plus 252 bytes is 255 characters and passes, while
// 253 bytes gives 256 and fails.
TEST(NamedTrees, ResolvedPathsAreBounded) {
    char out[kNodePathSize];
    const std::string fits(255 - 3, 'n');  // "W0/" + 252 bytes = 255
    EXPECT_EQ(ResolveNodePath(out, fits.c_str(), "W0", 0), 0);
    EXPECT_EQ(std::string(out), "W0/" + fits);
    const std::string tooLong(253, 'n');
    // Each form is too long once resolved: plain, under a folder, as a folder, and behind leading
    // slashes.
    for (const std::string& path : {tooLong, "x/" + tooLong, tooLong + "/", "//" + tooLong}) {
        gQuitRequested = 0;
        EXPECT_EQ(ResolveNodePath(out, path.c_str(), "W0", 1), -1) << path.size();
        EXPECT_EQ(gQuitRequested.load(), 1);
    }
    // A long path that shrinks through ".." is fine.
    gQuitRequested = 0;
    // The input is 258 bytes long but resolves to "W0/x", so only the final length is limited.
    const std::string shrinking = tooLong + "/../x";
    EXPECT_EQ(ResolveNodePath(out, shrinking.c_str(), "W0", 0), 0);
    EXPECT_STREQ(out, "W0/x");
    EXPECT_EQ(gQuitRequested.load(), 0);
}

// A leaf and a folder with the same name share a key except for kFolderKeyBit, which is how
// lookups by kind can tell them apart.
TEST(NamedTrees, NameKeysMarkFolders) {
    TestTree tree;
    TreeNode* leaf = tree.Add("bg");
    TreeNode* folder = tree.Add("bg/");
    ASSERT_TRUE(leaf && folder);
    EXPECT_EQ(leaf->nameKey & kFolderKeyBit, 0u);
    EXPECT_EQ(folder->nameKey, leaf->nameKey | kFolderKeyBit);
    // adler32 with start 0 over "bg": a = 'b' + 'g' = 201, b = 'b' + 201 = 299.
    EXPECT_EQ(leaf->nameKey, (299u << 16) | 201u);
    EXPECT_EQ(ComputeNameKey("", 0, false), 0u);
    EXPECT_EQ(ComputeNameKey("", 0, true), kFolderKeyBit);
    EXPECT_EQ(leaf->kind, kNodeLeaf);
    EXPECT_EQ(folder->kind, kNodeFolder);
}

// The folder gets order 1 and the leaf order 2, so the folder comes first among the "face"
// siblings; "facf" has order 0 and goes before both, so any-kind lookups must skip a sibling whose
// name differs.
TEST(NamedTrees, LeafAndFolderOfOneName) {
    TestTree tree;
    TreeNode* folder = tree.Add("face/", 1);
    TreeNode* leaf = tree.Add("face", 2);
    TreeNode* other = tree.Add("facf", 0);  // another name, first in order
    ASSERT_TRUE(folder && leaf && other);
    EXPECT_EQ(FindNodeByPath(&tree.root, "face", kNodeLeaf), leaf);
    EXPECT_EQ(FindNodeByPath(&tree.root, "face", kNodeFolder), folder);
    EXPECT_EQ(FindNodeByPath(&tree.root, "face", kNodeAnyKind), folder);  // first in sibling order
    EXPECT_EQ(FindNodeByPath(&tree.root, "face", 7), folder);
    EXPECT_EQ(FindChildFolder(&tree.root, "face", 4), folder);
    // Only the first length bytes of the query are compared, and they must match the whole stored
    // name.
    EXPECT_EQ(FindChildFolder(&tree.root, "facex", 4), folder);  // only the given length counts
    // "fac" is a prefix of "face" but its length differs, so it does not match.
    EXPECT_EQ(FindChildFolder(&tree.root, "fac", 3), nullptr);
    EXPECT_EQ(FindNodeByPath(&tree.root, "fac", kNodeAnyKind), nullptr);
}

TEST(NamedTrees, LookupsWalkFolders) {
    TestTree tree;
    ASSERT_TRUE(tree.Add("W0/"));
    TreeNode* a = tree.Add("W0/a/");
    TreeNode* empty = tree.Add("W0/a//");  // folder with the empty name under a
    TreeNode* b = tree.Add("W0/a//b");
    ASSERT_TRUE(a && empty && b);
    // The empty folder keeps a name length of 0 and still acts as a real parent.
    EXPECT_EQ(empty->nameLength, 0u);
    EXPECT_EQ(b->parent, empty);

    char out[kNodePathSize];
    // The lookup walks W0, a and the empty folder to reach b.
    ASSERT_EQ(ResolveNodePath(out, "a//b", "W0", 0), 0);
    EXPECT_EQ(FindNodeByPath(&tree.root, out, kNodeLeaf), b);
    // ResolveParentNode returns the folder that would hold the last component; a single component
    // such as "W0" lives directly under the root.
    EXPECT_EQ(ResolveParentNode(out, &tree.root), empty);
    EXPECT_EQ(ResolveParentNode("W0", &tree.root), &tree.root);

    // A missing last component is silent; a missing folder is a fatal report
    // naming that folder.
    LoadNamingErrorTexts();
    gErrorDialogBuffer[0] = 0;
    gQuitRequested = 0;
    // A missing last component gives null with no quit request and no report text.
    EXPECT_EQ(FindNodeByPath(&tree.root, "W0/y", kNodeAnyKind), nullptr);
    EXPECT_EQ(gQuitRequested.load(), 0);
    EXPECT_STREQ(gErrorDialogBuffer, "");
    // The lambdas below capture nothing, so they convert to plain function pointers.
    struct Failure {
        TreeNode* (*call)(TreeNode*);
        const char* report;
    };
    // Each call fails on a missing folder above the last component, or on a null path, and the
    // report must name the missing folder.
    const Failure failures[] = {
        {[](TreeNode* r) { return FindNodeByPath(r, "W0/x/y", kNodeAnyKind); }, "missing x"},
        {[](TreeNode* r) { return ResolveParentNode("W0/a/q/y", r); }, "missing q"},
        {[](TreeNode* r) { return CreateTreeNode(r, "W1/y", kNodeLeaf, 0); }, "missing W1"},
        {[](TreeNode* r) { return CreateTreeNode(r, nullptr, kNodeLeaf, 0); }, "no path"},
    };
    for (const Failure& f : failures) {
        gQuitRequested = 0;
        EXPECT_EQ(f.call(&tree.root), nullptr) << f.report;
        EXPECT_EQ(gQuitRequested.load(), 1) << f.report;
        // The buffer holds the text loaded above with its argument filled in, for example "missing
        // %s" with "x".
        EXPECT_STREQ(gErrorDialogBuffer, f.report);
    }
    gQuitRequested = 0;
    // The report names the whole resolved path, so the base is joined before the space check.
    EXPECT_EQ(ResolveNodePath(out, "a/b c/d", "W0", 0), -1);
    EXPECT_STREQ(gErrorDialogBuffer, "space in W0/a/b c/d");
    ResetErrorReports();
    gQuitRequested = 0;
}

// Children are kept in ascending orderKey order, and equal keys keep creation order: c, d and e
// all have 5 and stay in the order they were added. INT64_MIN and INT64_MAX land at the two ends.
TEST(NamedTrees, InsertionKeepsOrderAndCreationOrderOfEqualKeys) {
    TestTree tree;
    tree.Add("c", 5);
    tree.Add("a", -3);
    tree.Add("d", 5);
    tree.Add("min", INT64_MIN);
    tree.Add("max", INT64_MAX);
    tree.Add("e", 5);
    tree.Add("b", 0);
    EXPECT_EQ(ChildNames(&tree.root),
              (std::vector<std::string>{"min", "a", "b", "c", "d", "e", "max"}));
    EXPECT_EQ(tree.root.childCount, 7u);
    // Each node's previous and next links must point back at each other.
    EXPECT_EQ(tree.root.lastChild->previousSibling->nextSibling, tree.root.lastChild);
    // GetNthChild counts from 1, and an index below 1 returns the first child; an index past
    // childCount, or a null parent, returns null.
    EXPECT_STREQ(GetNthChild(&tree.root, -4)->name, "min");
    EXPECT_STREQ(GetNthChild(&tree.root, 1)->name, "min");
    EXPECT_STREQ(GetNthChild(&tree.root, 5)->name, "d");
    EXPECT_STREQ(GetNthChild(&tree.root, 7)->name, "max");
    EXPECT_EQ(GetNthChild(&tree.root, 8), nullptr);
    EXPECT_EQ(GetNthChild(nullptr, 1), nullptr);
    // Backward links agree with the forward ones.
    std::vector<std::string> backward;
    for (TreeNode* c = tree.root.lastChild; c; c = c->previousSibling) backward.emplace_back(c->name);
    EXPECT_EQ(backward, (std::vector<std::string>{"max", "e", "d", "c", "b", "a", "min"}));
}

TEST(NamedTrees, UnlinkFirstMiddleLastAndOnly) {
    TestTree tree;
    TreeNode* only = tree.Add("box/");
    TreeNode* inner = tree.Add("box/x");
    // UnlinkTreeNode returns the former parent; unlinking the only child must clear both end
    // pointers and the count.
    EXPECT_EQ(UnlinkTreeNode(inner), only);
    EXPECT_EQ(only->firstChild, nullptr);
    EXPECT_EQ(only->lastChild, nullptr);
    EXPECT_EQ(only->childCount, 0u);
    EXPECT_EQ(inner->parent, only);  // the node keeps its parent link

    // These nodes get orders 1 to 4, while "box/" has order 1 from Add's default and was created
    // before them.
    TreeNode* one = tree.Add("1", 1);
    TreeNode* two = tree.Add("2", 2);
    TreeNode* three = tree.Add("3", 3);
    TreeNode* four = tree.Add("4", 4);
    EXPECT_EQ(UnlinkTreeNode(one), &tree.root);   // first of several
    EXPECT_EQ(tree.root.firstChild, only);
    EXPECT_EQ(UnlinkTreeNode(only), &tree.root);
    EXPECT_EQ(tree.root.firstChild, two);
    EXPECT_EQ(two->previousSibling, nullptr);
    UnlinkTreeNode(four);                          // last
    EXPECT_EQ(tree.root.lastChild, three);
    EXPECT_EQ(three->nextSibling, nullptr);
    EXPECT_EQ(ChildNames(&tree.root), (std::vector<std::string>{"2", "3"}));
    EXPECT_EQ(tree.root.childCount, 2u);
    // The unlinked node can go back in.
    InsertChildByOrder(&tree.root, one, 10);
    EXPECT_EQ(ChildNames(&tree.root), (std::vector<std::string>{"2", "3", "1"}));
    EXPECT_EQ(UnlinkTreeNode(nullptr), nullptr);
}

// Every hook is empty for this test, so CreateTreeRoots must make the trees without any payloads.
TEST(NamedTrees, CreateTreeRootsWithoutPayloadHooks) {
    const RestoreOnExit hooks(gTreePayloadHooks, {});
    // The call returns the layer folder "W0" and sets the four base paths; the task base is empty,
    // so task names resolve at the task root.
    TreeNode* screen = CreateTreeRoots(640, 480);
    ASSERT_NE(screen, nullptr);
    EXPECT_STREQ(screen->name, "W0");
    EXPECT_EQ(screen->kind, kNodeFolder);
    EXPECT_EQ(screen->orderKey, 1);
    EXPECT_STREQ(gLayerBasePath, "W0");
    EXPECT_STREQ(gTaskBasePath, "");
    EXPECT_STREQ(gSoundBasePath, "S0");
    EXPECT_STREQ(gMenuBasePath, "M0");

    char out[kNodePathSize];
    ASSERT_EQ(ResolveNodePath(out, "SYSTEM", gTaskBasePath, 0), 0);
    TreeNode* system = FindNodeByPath(gTaskTreeRoot, out, kNodeLeaf);
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->orderKey, 100);
    // The task tree also holds a folder with the empty name, with the same order 100 as SYSTEM.
    TreeNode* taskFolder = FindChildFolder(gTaskTreeRoot, "", 0);
    ASSERT_NE(taskFolder, nullptr);
    EXPECT_EQ(taskFolder->orderKey, 100);
    // SYSTEM comes second because it was created after the folder with an equal key.
    EXPECT_EQ(GetNthChild(gTaskTreeRoot, 2), system);  // made after the folder, equal key
    EXPECT_EQ(FindNodeByPath(gSoundTreeRoot, "S0", kNodeFolder)->orderKey, 1);
    EXPECT_EQ(FindNodeByPath(gMenuTreeRoot, "M0", kNodeFolder)->orderKey, 0);
    EXPECT_EQ(gLayerTreeRoot->name, nullptr);
    EXPECT_EQ(gLayerTreeRoot->payload, nullptr);
    ReleaseTreeRoots();
}

TEST(NamedTrees, CreateTreeRootsCallsPayloadHooks) {
    // The hooks are captureless lambdas that become function pointers, so the state they touch
    // must be static.
    static std::vector<std::string> calls;
    static int record[8];
    calls.clear();
    const RestoreOnExit hooks(gTreePayloadHooks, {});
    // The expected call order is: layer root record, blank layer W0 at order 1, the empty-named
    // task folder unprotected, SYSTEM protected, sound S0, then menu M0 with caption M0.
    gTreePayloadHooks.createLayerRootRecord = [](int32_t w, int32_t h) -> void* {
        calls.push_back("layer-root " + std::to_string(w) + "x" + std::to_string(h));
        return &record[0];
    };
    gTreePayloadHooks.createBlankLayer = [](const char* path, int32_t w, int32_t h, int64_t order) -> void* {
        calls.push_back(std::string("blank ") + path + " " + std::to_string(order));
        // This hook creates the W0 node itself; CreateTreeRoots returns that node with payloadKind
        // set.
        TreeNode* node = CreateTreeNode(gLayerTreeRoot, path, kNodeFolder, order);
        node->payload = &record[1];
        return &record[1];
    };
    gTreePayloadHooks.createTaskContext = [](TreeNode* node, uint8_t protectedTask) -> void* {
        calls.push_back(std::string("task '") + node->name + "' " + std::to_string(protectedTask));
        return &record[2];
    };
    gTreePayloadHooks.createSoundSource = [](TreeNode* node) -> void* {
        calls.push_back(std::string("sound ") + node->name);
        return &record[3];
    };
    gTreePayloadHooks.createMenuItemRecord = [](TreeNode* node, const char* caption) -> void* {
        calls.push_back(std::string("menu ") + node->name + " " + caption);
        return &record[4];
    };
    TreeNode* screen = CreateTreeRoots(800, 600);
    // Clearing the hooks here means ReleaseTreeRoots later runs with no hooks.
    gTreePayloadHooks = {};
    EXPECT_EQ(calls, (std::vector<std::string>{"layer-root 800x600", "blank W0 1", "task '' 0",
                                               "task 'SYSTEM' 1", "sound S0", "menu M0 M0"}));
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->payload, &record[1]);
    EXPECT_EQ(screen->payloadKind, kPayloadLayerImage);
    EXPECT_EQ(gLayerTreeRoot->payload, &record[0]);
    EXPECT_EQ(gLayerTreeRoot->payloadKind, kPayloadLayerImage);
    EXPECT_EQ(FindNodeByPath(gTaskTreeRoot, "SYSTEM", kNodeLeaf)->payloadKind, kPayloadTaskContext);
    EXPECT_EQ(FindNodeByPath(gSoundTreeRoot, "S0", kNodeFolder)->payload, &record[3]);
    EXPECT_EQ(FindNodeByPath(gMenuTreeRoot, "M0", kNodeFolder)->payloadKind, kPayloadMenuItem);
    ReleaseTreeRoots();  // the records are the test's own
}

// Only task hooks are set; each release deletes the int and counts it.
TEST(NamedTrees, ReleaseTreeRootsFreesNodesAndPayloads) {
    static int released = 0;
    released = 0;
    const RestoreOnExit hooks(gTreePayloadHooks, {});
    gTreePayloadHooks.createTaskRootRecord = []() -> void* { return new int(0); };
    gTreePayloadHooks.createTaskContext = [](TreeNode* node, uint8_t) -> void* {
        // The payload is stored on the node as well as returned.
        node->payload = new int(1);
        return node->payload;
    };
    gTreePayloadHooks.releaseTaskRecord = [](void* record) {
        delete static_cast<int*>(record);
        ++released;
    };
    // The first start makes three task records: the root record, the empty-named folder and
    // SYSTEM.
    CreateTreeRoots(64, 48);
    CreateTreeRoots(64, 48);  // a second start releases the first trees
    EXPECT_EQ(released, 3);
    released = 0;
    // A few more tasks, nested.
    for (const char* path : {"a/", "a/b/", "a/b/c", "a/d", "e"}) {
        char resolved[kNodePathSize];
        // An empty base keeps each path as written; a result of 1 (trailing "/") makes a folder.
        int folder = ResolveNodePath(resolved, path, "", 0);
        TreeNode* node = CreateTreeNode(gTaskTreeRoot, resolved, folder ? kNodeFolder : kNodeLeaf, 1);
        ASSERT_NE(node, nullptr) << path;
        // Nodes made directly with CreateTreeNode get their payload here, so the release count
        // covers them.
        node->payload = gTreePayloadHooks.createTaskContext(node, 0);
    }
    ReleaseTreeRoots();
    EXPECT_EQ(released, 1 + 2 + 5);  // root, "" and "SYSTEM", the five above
    EXPECT_EQ(gLayerTreeRoot, nullptr);
    EXPECT_EQ(gTaskTreeRoot, nullptr);
    EXPECT_EQ(gSoundTreeRoot, nullptr);
    EXPECT_EQ(gMenuTreeRoot, nullptr);
    EXPECT_STREQ(gLayerBasePath, "");
    ReleaseTreeRoots();  // nothing left: nothing happens
}
