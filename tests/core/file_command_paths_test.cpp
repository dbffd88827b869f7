// The file command's helpers: which script paths may change files, folder
// trees made level by level, the tracked-object list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/file_command_paths.h"
#include "engine/file_commands.h"
#include "engine/tracked_objects.h"
#include "tests/support/game_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(FileCommandPaths, PlainRelativePaths) {
    struct Case { const char* path; bool plain; };
    const Case cases[] = {
        {"save\\a.txt", true},
        {"a..b\\..c\\d..", true},        // dots inside names are fine
        {".\\save", true},
        {"\x95\\\\x", true},             // "表" ends in 0x5C: no separator there
        {"\x95\\..", true},              // ...so this is one name, not ".."
        {"\\etc\\passwd", false},
        {"/etc/passwd", false},
        {"\\\\server\\share", false},
        {"c:\\windows", false},
        {"C:relative", false},
        {"..", false},
        {"save\\..\\..\\x", false},
        {"save\\..", false},
        {"save/../x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsPlainRelativePath(c.path), c.plain) << c.path;
}

TEST(FileCommandPaths, FolderTreeIsMadeOutermostFirstUpToTheLastSeparator) {
    GameFolder game("folder_tree");
    CreateFolderTree("one\\two\\three\\");
    EXPECT_TRUE(fs::is_directory(game.dir / "one" / "two" / "three"));
    CreateFolderTree("a\\b\\not-made");
    EXPECT_TRUE(fs::is_directory(game.dir / "a" / "b"));
    EXPECT_FALSE(fs::exists(game.dir / "a" / "b" / "not-made"));
    // A two-byte character whose second byte is 0x5C is no separator.
    CreateFolderTree("\x95\\x\\");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(game.dir)) ++entries;
    EXPECT_EQ(entries, 3);
    EXPECT_TRUE(CheckFileExists("one\\two", 1));
    EXPECT_FALSE(CheckFileExists("one\\two", 0));  // the data-file probes find files only
    EXPECT_FALSE(CheckFileExists("one\\two", 2));
}

TEST(TrackedObjects, UnlinkFreesOwnedBuffersOnly) {
    int a = 0, b = 0, c = 0;
    static char notOwned[8];
    ASSERT_TRUE(TrackObject(&a, std::malloc(16), false));
    ASSERT_TRUE(TrackObject(&b, notOwned, true));
    ASSERT_TRUE(TrackObject(&a, std::malloc(4), false));  // a second entry of the same object
    EXPECT_EQ(UnlinkTrackedObject(nullptr), 0);
    EXPECT_EQ(UnlinkTrackedObject(&c), 0);
    EXPECT_EQ(UnlinkTrackedObject(&b), 1);
    EXPECT_EQ(UnlinkTrackedObject(&b), 0);
    EXPECT_EQ(UnlinkTrackedObject(&a), 1);
    EXPECT_EQ(UnlinkTrackedObject(&a), 1);
    EXPECT_EQ(UnlinkTrackedObject(&a), 0);
    ClearTrackedObjects();
}

}  // namespace
