// Writes of save files under the faults players meet: a save file that is a
// symbolic link, temporary files left by a killed run, and folders that cannot
// be written, reported with the real reason and the path the player knows.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/host_file_errors.h"
#include "platform/host_files.h"
#include "platform/stale_temp_files.h"
#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Counts every entry directly in the folder, links and hidden temporary files included, so a
// temporary file left beside a save shows up as one entry more than expected.
size_t EntriesIn(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Three shapes of link are written through: a relative link, a link to a file not made yet, and a
// link to a link; each time the target gets the bytes and the link itself remains.
TEST(SaveFileFaults, ASaveThatIsALinkIsWrittenThroughItsTarget) {
    const fs::path root = MakeTempDir("save-link");
    WriteText(root / "cloud/slot1.sd", "old");
    fs::create_directories(root / "save");
    fs::create_symlink("../cloud/slot1.sd", root / "save/slot1.sd");        // relative
    // The target does not exist yet, so the write must create cloud/later.sd rather than replace
    // the link with a plain file.
    fs::create_symlink(root / "cloud/later.sd", root / "save/slot2.sd");     // to a file not made yet
    fs::create_symlink("slot1.sd", root / "save/chained.sd");               // a link to a link

    ASSERT_TRUE(WriteHostFileAtomically(Engine(root / "save/slot1.sd"), Bytes("new")));
    ASSERT_TRUE(WriteHostFileAtomically(Engine(root / "save/slot2.sd"), Bytes("second")));
    EXPECT_TRUE(fs::is_symlink(root / "save/slot1.sd")) << "the link stays a link";
    EXPECT_TRUE(fs::is_symlink(root / "save/slot2.sd"));
    EXPECT_EQ(ReadText(root / "cloud/slot1.sd"), "new");
    EXPECT_EQ(ReadText(root / "cloud/later.sd"), "second");

    ASSERT_TRUE(WriteHostFileAtomically(Engine(root / "save/chained.sd"), Bytes("third")));
    EXPECT_TRUE(fs::is_symlink(root / "save/chained.sd"));
    EXPECT_EQ(ReadText(root / "cloud/slot1.sd"), "third");
    // The three entries are the three links; a fourth would be a temporary file the write left
    // behind, and cloud holds just slot1.sd and later.sd.
    EXPECT_EQ(EntriesIn(root / "save"), 3u) << "no temporary file left";
    EXPECT_EQ(EntriesIn(root / "cloud"), 2u);

    // The link names itself, so resolving it never ends; errno is cleared first so that ELOOP can
    // only have come from this write.
    fs::create_symlink("loop.sd", root / "save/loop.sd");
    errno = 0;
    EXPECT_FALSE(WriteHostFileAtomically(Engine(root / "save/loop.sd"), Bytes("x")));
    EXPECT_EQ(errno, ELOOP);
}

// Given the folders a change must stay in, the writes check the folder they
// open, so no link leads them out, whatever checks ran before; links that stay
// inside keep working.
TEST(SaveFileFaults, ChangesLimitedToFoldersFollowNoLinkOut) {
    const fs::path root = MakeTempDir("contained");
    const fs::path game = root / "game", outside = root / "outside";
    WriteText(outside / "victim.sd", "precious");
    fs::create_directories(outside / "empty");
    WriteText(game / "data/mine.sd", "old");
    fs::create_directory_symlink(outside, game / "link");
    fs::create_symlink(outside / "victim.sd", game / "victim.sd");
    fs::create_symlink(outside / "later.sd", game / "dangling.sd");
    fs::create_symlink("victim.sd", game / "chain.sd");
    fs::create_symlink("loop.sd", game / "loop.sd");
    fs::create_symlink("data/mine.sd", game / "mine.sd");
    fs::create_symlink("data/new.sd", game / "new.sd");
    // The one folder every change below must stay in.
    const std::vector<std::string> inside = {Engine(game)};
    const std::string g = Engine(game) + "\\";

    // Each name leads out of game: through a folder link, straight to an outside file, to an
    // outside file not made yet, through a chain, or round a loop; writing and copying onto each
    // must fail.
    for (const char* name : {"link\\victim.sd", "link\\new.sd", "victim.sd", "dangling.sd", "chain.sd", "loop.sd"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WriteHostFileAtomically(g + name, Bytes("stolen"), &inside));
        EXPECT_FALSE(CopyHostFile(g + "data\\mine.sd", g + name, &inside));
    }
    EXPECT_FALSE(CreateHostDirectory(g + "link\\made", &inside));
    EXPECT_FALSE(RemoveHostFile(g + "link\\victim.sd", &inside));
    EXPECT_FALSE(RemoveHostDirectory(g + "link\\empty", &inside));
    errno = 0;
    // A plain outside path with no link in it is refused with EACCES.
    EXPECT_FALSE(WriteHostFileAtomically(Engine(outside / "victim.sd"), Bytes("stolen"), &inside));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(ReadText(outside / "victim.sd"), "precious");
    EXPECT_TRUE(fs::is_directory(outside / "empty"));
    // Outside still holds only victim.sd and empty, so no refused call left a temporary file or a
    // folder there.
    EXPECT_EQ(EntriesIn(outside), 2u) << "nothing made outside";

    // Inside, links are still written through and stay links.
    ASSERT_TRUE(WriteHostFileAtomically(g + "mine.sd", Bytes("new"), &inside));
    // new.sd is a link to data/new.sd, which does not exist yet, so the copy creates the target
    // inside game while the link stays.
    ASSERT_TRUE(CopyHostFile(g + "data\\mine.sd", g + "new.sd", &inside));
    EXPECT_TRUE(fs::is_symlink(game / "mine.sd"));
    EXPECT_EQ(ReadText(game / "data/mine.sd"), "new");
    EXPECT_EQ(ReadText(game / "data/new.sd"), "new");
    EXPECT_TRUE(CreateHostDirectory(g + "made", &inside));
    EXPECT_TRUE(RemoveHostDirectory(g + "made", &inside));
    // Only the link is removed; the outside file it points at keeps its content.
    EXPECT_TRUE(RemoveHostFile(g + "victim.sd", &inside)) << "a link itself may go";
    EXPECT_EQ(ReadText(outside / "victim.sd"), "precious");
}

TEST(SaveFileFaults, TemporaryFilesOfEndedWritersAreRemoved) {
    const fs::path folder = MakeTempDir("save-temps");
    // A process id that has certainly ended: a child that was waited for.
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string dead = std::to_string(ended), self = std::to_string(getpid());
    // Each name is paired with whether it must survive; a name counts as stale only in the form
    // .<save>.tmp-<pid>-<number> with a pid that has ended.
    const std::vector<std::pair<std::string, bool>> files = {
        {".slot1.sd.tmp-" + dead + "-0", false},  // left by a killed run
        {".slot2.sd.tmp-" + dead + "-17", false},
        {".slot1.sd.tmp-" + self + "-3", true},   // being written by this process
        {".slot1.sd.tmp-1-0", true},              // its writer still runs
        {"slot1.sd", true},
        {".slot1.sd.tmp-" + dead, true},          // not a name the writer makes
        {".slot1.sd.tmp-" + dead + "-x", true},
        {"slot1.sd.tmp-" + dead + "-0", true},
    };
    for (const auto& [name, kept] : files) WriteText(folder / name, "x");

    // Two of the eight match: both temporaries of the ended pid with a numeric suffix, slot2's
    // among them, so the whole folder is cleared and not just the named save's temporaries.
    EXPECT_EQ(RemoveStaleTempFilesBeside(Engine(folder / "slot1.sd")), 2);
    for (const auto& [name, kept] : files) EXPECT_EQ(fs::exists(folder / name), kept) << name;
    // A folder that does not exist gives zero rather than an error.
    EXPECT_EQ(RemoveStaleTempFilesBeside(Engine(folder / "none" / "x.sd")), 0) << "a folder that does not exist";
}

TEST(SaveFileFaults, AFolderThatCannotBeMadeGivesItsRealReason) {
    const fs::path root = MakeTempDir("save-reason");
    WriteText(root / "plain", "a file where a folder should be");
    // plain is a file, so save can never be made under it and the ENOENT the write got is reported
    // as ENOTDIR.
    EXPECT_EQ(WriteFailureReason(Engine(root / "plain/save/slot.sd"), ENOENT), ENOTDIR);
    EXPECT_EQ(WriteFailureReason(Engine(root / "missing/save/slot.sd"), ENOENT), ENOENT)
        << "a folder that could be made: nothing else to blame";
    EXPECT_EQ(WriteFailureReason(Engine(root / "x.sd"), ENOSPC), ENOSPC) << "other errors stand";
    // The superuser passes mode checks, so the locked case cannot fail for it; the checks that do
    // not depend on permissions run before the skip.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
    fs::create_directories(root / "locked");
    // Mode 0555 lets the folder be read and entered but not written, so save cannot be made inside
    // it and ENOENT becomes EACCES.
    chmod((root / "locked").c_str(), 0555);
    EXPECT_EQ(WriteFailureReason(Engine(root / "locked/save/slot.sd"), ENOENT), EACCES);
    // Gives write permission back so that removing the tree afterwards is not blocked.
    chmod((root / "locked").c_str(), 0755);
}

TEST(SaveFileFaults, ReportedPathsUseSlashesAndTheNamesOnDisk) {
    const fs::path root = MakeTempDir("save-shown");
    WriteText(root / "Saves/Slot1.sd", "x");
    // The path is given in lower case with backslashes; the reported path takes the case on disk
    // (Saves, Slot1.sd) and forward slashes.
    const std::string shown = HostPathForReports(Engine(root) + "\\saves\\slot1.sd");
    EXPECT_EQ(shown, (root / "Saves/Slot1.sd").string());
    EXPECT_EQ(shown.find('\\'), std::string::npos);
}

}  // namespace
