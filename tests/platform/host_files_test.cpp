/*
 * Tests the mapping from engine paths (either separator, Shift-JIS names, any ASCII case) to host
 * paths on a case-sensitive UTF-8 disk, and the file operations built on that mapping.
 * HostFilesTest::SetUp gives each test a fresh temporary folder with a mixed-case image path, a
 * Shift-JIS-named folder and two save files that differ only in case, so every lookup must choose
 * among real names. The tests call the host_files functions with engine paths and then inspect the
 * disk through std::filesystem directly. A wrong mapping therefore shows up as a file in the wrong
 * place.
 */
#include "platform/host_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/file_contents.h"
#include "tests/support/test_paths.h"

namespace fs = std::filesystem;

namespace {

// Shift-JIS names; the UTF-8 spelling is what lies on disk.
constexpr char kSoftSjis[] = "\x83\x5c\x83\x74\x83\x67";  // ソフト (second byte 0x5C)
constexpr char kSoftUtf8[] = "ソフト";
constexpr char kShowSjis[] = "\x95\x5c\x8e\xa6";  // 表示
constexpr char kShowUtf8[] = "表示";

// Changes the process-wide current folder for the life of the scope and restores the saved one in
// the destructor. An ASSERT that returns early still puts later tests back in the original folder.
class CurrentFolderScope {
public:
    explicit CurrentFolderScope(const fs::path& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolderScope() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

// Fixture whose SetUp lays out the same tree for every test. Title.PNG holds the 5 bytes "title".
// Saves holds Save.sd and save.sd, which only a case-sensitive disk can keep side by side.
class HostFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = MakeTempDir("hostfiles");
        WriteText(root_ / "Data/BG/Title.PNG", "title");
        WriteText(root_ / kSoftUtf8 / (std::string(kShowUtf8) + ".txt"), "sjis");
        WriteText(root_ / "Saves/Save.sd", "upper");
        // The later counts of files left in Saves (2, then 3) start from exactly these two
        // entries.
        WriteText(root_ / "Saves/save.sd", "lower");
    }
    fs::path root_;
};

TEST_F(HostFilesTest, MapsEachComponentWithoutRegardToAsciiCase) {
    const std::string base = Engine(root_);
    const std::string host = root_.string();
    // Each case pairs an engine path with the exact host path expected. Components that match an
    // existing name take that name's spelling. The first unmatched component and everything after
    // it keep the engine spelling with slashes, as the Missing\X\y.PNG case shows. A '..' passes
    // through unresolved, and the component after it is matched again in Data's parent.
    struct Case {
        std::string engine;
        std::string expected;
    } cases[] = {
        {base + "\\data\\bg\\title.png", host + "/Data/BG/Title.PNG"},
        {base + "/DATA/Bg\\TITLE.png", host + "/Data/BG/Title.PNG"},  // either separator
        {base + "\\data\\bg\\", host + "/Data/BG/"},                  // a trailing separator stays
        {base + "\\data\\bg\\new.png", host + "/Data/BG/new.png"},    // unmatched last component kept
        {base + "\\data\\Missing\\X\\y.PNG", host + "/Data/Missing/X/y.PNG"},  // and everything below it
        {base + "\\data\\..\\DATA\\bg", host + "/Data/../Data/BG"},
        {base + "\\\\data\\\\bg", host + "/Data/BG"},  // doubled separators collapse
        // Shift-JIS names on a UTF-8 disk; the 0x5C second byte of ソ is no separator.
        {base + "\\" + kSoftSjis + "\\" + kShowSjis + ".TXT", host + "/" + kSoftUtf8 + "/" + kShowUtf8 + ".txt"},
        // Names that differ only in case: the exact one first, else the first in byte order.
        {base + "\\saves\\save.sd", host + "/Saves/save.sd"},
        {base + "\\saves\\Save.sd", host + "/Saves/Save.sd"},
        {base + "\\saves\\SAVE.SD", host + "/Saves/Save.sd"},
    };
    // The engine path is streamed with each failure so the failing case is named.
    for (const auto& c : cases) EXPECT_EQ(HostPath(c.engine), c.expected) << c.engine;
}

// Relative engine paths are matched in the folder the scope switches into, and the result stays
// relative with no root added.
TEST_F(HostFilesTest, RelativePathsResolveAgainstTheCurrentFolder) {
    CurrentFolderScope inRoot(root_);
    EXPECT_EQ(HostPath("data\\BG\\title.png"), "Data/BG/Title.PNG");
    // A leading '.' component is kept as it is.
    EXPECT_EQ(HostPath(".\\data\\bg"), "./Data/BG");
    EXPECT_EQ(HostPath("nothing\\here.txt"), "nothing/here.txt");
    EXPECT_EQ(GetCurrentHostFolder(), Engine(fs::current_path()));

    std::vector<uint8_t> content;
    // ReadHostFile accepts the same relative, Shift-JIS, any-case form; the file lies on disk
    // under its UTF-8 name from SetUp.
    ASSERT_TRUE(ReadHostFile(std::string(kSoftSjis) + "\\" + kShowSjis + ".txt", &content));
    EXPECT_EQ(std::string(content.begin(), content.end()), "sjis");
    EXPECT_FALSE(ReadHostFile("data\\bg", &content)) << "a folder is not a file";

    // The folders are matched case-blindly while the new name is kept as given, so Created.txt
    // lands in the existing Data/BG instead of a new DATA/bg.
    FILE* created = OpenHostFile("DATA\\bg\\Created.txt", "wb");
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_TRUE(fs::exists(root_ / "Data/BG/Created.txt")) << "new files go into the existing folder";
}

// EnginePathFromHost turns UTF-8 into Shift-JIS and slashes into backslashes; SetCurrentHostFolder
// accepts that form and GetCurrentHostFolder returns it.
TEST_F(HostFilesTest, EngineFormUsesShiftJisAndBackslashes) {
    EXPECT_EQ(EnginePathFromHost(std::string("/home/") + kSoftUtf8 + "/game"),
              std::string("\\home\\") + kSoftSjis + "\\game");
    // The current folder is read first, and root_ is restored before the comparison, so a failed
    // expectation cannot leave the process inside the Shift-JIS folder.
    ASSERT_TRUE(SetCurrentHostFolder(Engine(root_) + "\\" + kSoftSjis));
    std::string current = GetCurrentHostFolder();
    ASSERT_TRUE(SetCurrentHostFolder(Engine(root_)));
    EXPECT_EQ(current, Engine(root_) + "\\" + kSoftSjis);
    EXPECT_FALSE(SetCurrentHostFolder(Engine(root_) + "\\no such folder"));
}

// A host name with characters Shift-JIS lacks reaches the engine with one '?' for each such
// character. Mapping back treats each '?' as matching exactly one character, so the original
// folder is found again.
TEST_F(HostFilesTest, FoldersNamedWithCharactersShiftJisLacksAreFoundAgain) {
    // A user folder such as "josé" comes back from the engine as "jos?".
    WriteText(root_ / "Jos\xc3\xa9 \xf0\x9f\x8e\xae" / "Save.sd", "saved");
    // A second folder for the one-character rule: jos? below must find josx, while the longer
    // folder written above cannot match it.
    WriteText(root_ / "josx" / "other.sd", "other");
    std::string engine = EnginePathFromHost((root_ / "Jos\xc3\xa9 \xf0\x9f\x8e\xae").string());
    EXPECT_EQ(engine, Engine(root_) + "\\Jos? ?") << "one '?' per character";
    EXPECT_EQ(HostPath(engine + "\\save.sd"), (root_ / "Jos\xc3\xa9 \xf0\x9f\x8e\xae" / "Save.sd").string());
    std::vector<uint8_t> content;
    ASSERT_TRUE(ReadHostFile(engine + "\\SAVE.SD", &content));
    EXPECT_EQ(std::string(content.begin(), content.end()), "saved");
    EXPECT_EQ(HostPath(Engine(root_) + "\\jos?\\other.sd"), (root_ / "josx/other.sd").string())
        << "'?' stands for exactly one character";
    // A '?' never matches '.' or '..', so these components stay unmatched and pass through
    // literally.
    EXPECT_EQ(HostPath(Engine(root_) + "\\josx\\?\\??"), (root_ / "josx/?/??").string())
        << "never the folder itself or its parent";
}

// Existence, folder and size queries go through the same case-blind mapping. HostFileExists
// rejects a folder, and HostFileSize gives -1 both for a folder and for a missing file.
TEST_F(HostFilesTest, QueriesFollowTheCaseInsensitiveMapping) {
    const std::string base = Engine(root_);
    EXPECT_TRUE(HostFileExists(base + "\\data\\bg\\title.png"));
    EXPECT_FALSE(HostFileExists(base + "\\data\\bg"));
    EXPECT_FALSE(HostFileExists(base + "\\data\\bg\\other.png"));
    EXPECT_TRUE(HostIsDirectory(base + "\\DATA\\BG"));
    EXPECT_FALSE(HostIsDirectory(base + "\\data\\bg\\title.png"));
    // 5 is the length of "title" written in SetUp.
    EXPECT_EQ(HostFileSize(base + "\\data\\bg\\TITLE.PNG"), 5);
    EXPECT_EQ(HostFileSize(base + "\\data\\bg"), -1);
    EXPECT_EQ(HostFileSize(base + "\\data\\bg\\other.png"), -1);
}

// Names are ordered with small letters folded to capitals, so b.txt precedes C.txt. Under this
// folding '_' sorts after every letter, and the Shift-JIS folder, whose first byte lies above the
// ASCII range, comes last.
TEST_F(HostFilesTest, ListsFoldersWithShiftJisNamesInCaseInsensitiveOrder) {
    WriteText(root_ / "b.txt", "");
    WriteText(root_ / "C.txt", "");
    WriteText(root_ / "_first.txt", "");  // '_' lies between the capitals and the small letters
    // A link to a folder is listed under its own name and counts as a folder.
    fs::create_directory_symlink(root_ / "Data", root_ / "link");
    bool ok = false;
    auto entries = ListHostDirectory(Engine(root_), &ok);
    ASSERT_TRUE(ok);
    std::vector<std::pair<std::string, bool>> got;
    for (auto& e : entries) got.emplace_back(e.name, e.isDirectory);
    std::vector<std::pair<std::string, bool>> expected = {
        {"b.txt", false}, {"C.txt", false}, {"Data", true}, {"link", true}, {"Saves", true}, {"_first.txt", false}, {kSoftSjis, true}};
    EXPECT_EQ(got, expected);

    // A missing folder and a path naming a file both report failure through ok; the second also
    // returns an empty list.
    ListHostDirectory(Engine(root_) + "\\missing", &ok);
    EXPECT_FALSE(ok);
    EXPECT_TRUE(ListHostDirectory(Engine(root_) + "\\data\\bg\\title.png", &ok).empty());
    EXPECT_FALSE(ok);
}

// CreateHostDirectory makes one level inside an existing parent, and a folder already there
// (matched case-blindly) counts as success. Removal takes only empty folders, and removing a
// missing file fails.
TEST_F(HostFilesTest, CreatesAndRemovesFoldersAndFiles) {
    const std::string base = Engine(root_);
    EXPECT_TRUE(CreateHostDirectory(base + "\\data\\New"));
    EXPECT_TRUE(fs::is_directory(root_ / "Data/New"));
    EXPECT_TRUE(CreateHostDirectory(base + "\\DATA\\new")) << "an existing folder counts as created";
    EXPECT_FALSE(CreateHostDirectory(base + "\\nope\\deeper")) << "only one level at a time";
    EXPECT_FALSE(CreateHostDirectory(base + "\\data\\bg\\title.png"));

    // Data/BG still holds Title.PNG here, so this removal must fail; it succeeds below once the
    // file is gone.
    EXPECT_FALSE(RemoveHostDirectory(base + "\\data\\bg")) << "only empty folders are removed";
    EXPECT_TRUE(RemoveHostFile(base + "\\data\\bg\\TITLE.png"));
    EXPECT_FALSE(fs::exists(root_ / "Data/BG/Title.PNG"));
    EXPECT_FALSE(RemoveHostFile(base + "\\data\\bg\\title.png"));
    EXPECT_TRUE(RemoveHostDirectory(base + "\\data\\bg"));
    EXPECT_FALSE(fs::exists(root_ / "Data/BG"));
}

// The target is chosen among the case variants: the exact spelling if present, else the first in
// byte order. SAVE.SD has no exact match, so Save.sd is replaced ('S' sorts before 's') and
// save.sd is untouched.
TEST_F(HostFilesTest, RenameReplacesTheTargetOfAnyCase) {
    const std::string base = Engine(root_);
    WriteText(root_ / "Saves/new.tmp", "fresh");
    ASSERT_TRUE(RenameHostFile(base + "\\saves\\NEW.TMP", base + "\\SAVES\\SAVE.SD"));
    EXPECT_EQ(ReadText(root_ / "Saves/Save.sd"), "fresh");
    EXPECT_EQ(ReadText(root_ / "Saves/save.sd"), "lower");
    EXPECT_FALSE(fs::exists(root_ / "Saves/new.tmp"));
    EXPECT_FALSE(RenameHostFile(base + "\\saves\\gone", base + "\\saves\\other"));
}

// The copy writes under the matched existing name, and a failed copy must leave the old target as
// it was.
TEST_F(HostFilesTest, CopyOverwritesButNeverDamagesTheSourceOrAnOldTarget) {
    const std::string base = Engine(root_);
    ASSERT_TRUE(CopyHostFile(base + "\\data\\bg\\title.png", base + "\\saves\\SAVE.sd"));
    EXPECT_EQ(ReadText(root_ / "Saves/Save.sd"), "title") << "the existing target (matched by case) is overwritten";
    EXPECT_EQ(ReadText(root_ / "Data/BG/Title.PNG"), "title");

    // Source and target map to the same host file here, so the target must not be emptied before
    // the source is read.
    ASSERT_TRUE(CopyHostFile(base + "\\data\\bg\\title.png", base + "\\data\\bg\\Title.png"));
    EXPECT_EQ(ReadText(root_ / "Data/BG/Title.PNG"), "title") << "copying a file onto itself keeps it";

    ASSERT_TRUE(CopyHostFile(base + "\\data\\bg\\title.png", base + "\\data\\copy.png"));
    EXPECT_EQ(ReadText(root_ / "Data/copy.png"), "title");

    EXPECT_FALSE(CopyHostFile(base + "\\data\\missing.png", base + "\\saves\\save.sd"));
    EXPECT_EQ(ReadText(root_ / "Saves/save.sd"), "lower");
    EXPECT_FALSE(CopyHostFile(base + "\\data", base + "\\saves\\save.sd")) << "folders are not copied";
    // Saves held two files after SetUp, and the copy onto SAVE.sd replaced one of them; a third
    // file would be a leftover temporary.
    size_t files = 0;
    for (auto& e : fs::directory_iterator(root_ / "Saves")) files += e.is_regular_file();
    EXPECT_EQ(files, 2u) << "no temporary file is left behind";
}

// The probe creates and removes a file of its own, so an existing qvcfg.ini beside it must survive
// unchanged.
TEST_F(HostFilesTest, WritableProbeLeavesExistingFilesAlone) {
    WriteText(root_ / "qvcfg.ini", "keep me");
    EXPECT_TRUE(IsHostFolderWritable(Engine(root_)));
    EXPECT_EQ(ReadText(root_ / "qvcfg.ini"), "keep me");
    // SetUp left Data, Saves and the Shift-JIS folder; with qvcfg.ini that makes 4, so a fifth
    // entry would be the probe's file.
    size_t entries = std::distance(fs::directory_iterator(root_), fs::directory_iterator());
    EXPECT_EQ(entries, 4u) << "the probe file is gone again";

    {
        CurrentFolderScope inRoot(root_);
        // An empty path stands for the current folder.
        EXPECT_TRUE(IsHostFolderWritable(""));
    }
    EXPECT_FALSE(IsHostFolderWritable(Engine(root_) + "\\missing"));
    // A path naming a file is not a writable folder.
    EXPECT_FALSE(IsHostFolderWritable(Engine(root_) + "\\qvcfg.ini"));

    if (geteuid() != 0) {  // permissions do not bind the superuser
        fs::create_directory(root_ / "locked");
        // The folder keeps read and search but loses write, so the probe cannot create its file
        // there.
        fs::permissions(root_ / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(IsHostFolderWritable(Engine(root_ / "locked")));
        fs::permissions(root_ / "locked", fs::perms::owner_all);
    }
}

// Replacing an existing file keeps its permission bits rather than giving it those of a newly
// created file.
TEST_F(HostFilesTest, AtomicWriteReplacesContentAndKeepsPermissions) {
    const std::string base = Engine(root_);
    // Mode 0640, uncommon enough that a kept mode is visible in the comparison below.
    fs::permissions(root_ / "Saves/save.sd", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteHostFileAtomically(base + "\\SAVES\\save.sd", Bytes("new content")));
    EXPECT_EQ(ReadText(root_ / "Saves/save.sd"), "new content");
    EXPECT_EQ(fs::status(root_ / "Saves/save.sd").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Empty content still creates the file, with size 0.
    ASSERT_TRUE(WriteHostFileAtomically(base + "\\saves\\fresh.sd", Bytes("")));
    EXPECT_TRUE(fs::exists(root_ / "Saves/fresh.sd"));
    EXPECT_EQ(fs::file_size(root_ / "Saves/fresh.sd"), 0u);

    const std::string longName(250, 'n');  // the temporary name must still fit
    ASSERT_TRUE(WriteHostFileAtomically(base + "\\saves\\" + longName, Bytes("long")));
    EXPECT_EQ(ReadText(root_ / "Saves" / longName), "long");
    fs::remove(root_ / "Saves" / longName);

    EXPECT_FALSE(WriteHostFileAtomically(base + "\\no folder\\x.sd", Bytes("x")));
    // Saves now holds Save.sd, save.sd and fresh.sd; a fourth entry would be a temporary left by
    // the failed write.
    size_t files = std::distance(fs::directory_iterator(root_ / "Saves"), fs::directory_iterator());
    EXPECT_EQ(files, 3u) << "no temporary file is left behind";
}

// RLIMIT_FSIZE is lowered to 4096 bytes so the 256 KiB write fails partway. SIGXFSZ is ignored
// because its default action ends the process; ignored, the write returns an error instead.
TEST_F(HostFilesTest, AtomicWriteThatRunsOutOfSpaceKeepsTheOldFile) {
    // A file-size limit makes writes fail the way a full disk does.
    const std::string base = Engine(root_);
    std::vector<uint8_t> big(256 * 1024, 0x5A);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Both calls run under the limit, which is restored together with the old handler before any
    // expectation is checked.
    bool written = WriteHostFileAtomically(base + "\\saves\\save.sd", big);
    // save.sd still holds the 5 bytes "lower", well under the limit.
    bool copied = CopyHostFile(base + "\\saves\\save.sd", base + "\\saves\\Save.sd");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(written);
    EXPECT_TRUE(copied) << "a small copy still fits";
    EXPECT_EQ(ReadText(root_ / "Saves/save.sd"), "lower");
    size_t files = std::distance(fs::directory_iterator(root_ / "Saves"), fs::directory_iterator());
    // The copy replaced Save.sd rather than adding a file, so any third entry would be the failed
    // write's temporary.
    EXPECT_EQ(files, 2u) << "the failed temporary file was removed";
}

}  // namespace
