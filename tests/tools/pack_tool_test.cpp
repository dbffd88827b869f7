// qv-pack run as a program, its packs read back by the engine's loader.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "core/pack_files.h"
#include "core/resource_files.h"
#include "tests/support/file_contents.h"
#include "tests/support/game_folder.h"
#include "tests/support/test_paths.h"

namespace {

// Runs qv-pack through the shell with its error output thrown away and returns std::system's
// status, which is 0 only when the tool exits cleanly.
int RunPackTool(const std::string& arguments) {
    std::string command = ToolPath("qv-pack").string() + " " + arguments + " 2>/dev/null";
    return std::system(command.c_str());
}

// Reads a resource through the engine's loader, as a game would; a failed load gives "<missing>",
// so a failed check prints that instead of an empty text.
std::string Load(const char* name) {
    ResourceLocator loc;
    if (LoadResourceFile(&loc, name, 0, 1) != 0) return "<missing>";
    return std::string(loc.buffer.begin(), loc.buffer.end());
}

}  // namespace

TEST(PackTool, FolderIntoPackWithEveryEntryKind) {
    GameFolder game("qvpack");
    std::filesystem::path source = MakeTempDir("qvpack-src");
    auto put = [&](const std::string& rel, const std::string& text) {
        std::filesystem::create_directories((source / rel).parent_path());
        std::ofstream(source / rel, std::ios::binary) << text;
    };
    put("qvbin/qvcfg.qbn", "config");
    put("Images/BG.png", std::string(5000, 'p'));
    // The name is UTF-8 on disk but is read back below under other bytes, so the pack must store
    // it re-encoded.
    put("sound/\xE9\x9F\xB3.ogg", "sjis name");  // 音
    // Each round writes data.qpf over the previous one, and ResetLoaderState runs before each
    // InitPackFiles; the lookups use lower case and backslashes whatever the spelling on disk.
    for (const char* options : {"", "--zlib", "--recovery", "--zlib --recovery"}) {
        SCOPED_TRACE(options);
        ASSERT_EQ(RunPackTool(std::string("create ") + options + " data.qpf " + source.string()), 0);
        ResetLoaderState();
        ASSERT_EQ(InitPackFiles(), 0);
        EXPECT_EQ(gExeAppendix.dataIsPacked, 1);
        EXPECT_EQ(Load("qvbin\\qvcfg.qbn"), "config");
        EXPECT_EQ(Load("images\\bg.png"), std::string(5000, 'p'));
        EXPECT_EQ(Load("sound\\\x89\xb9.ogg"), "sjis name");
    }
}

TEST(PackTool, FileListVersionAndAppend) {
    GameFolder game("qvpack");
    game.Write("src/a.txt", "A");
    game.Write("src/b/c.txt", "C");
    ASSERT_EQ(RunPackTool("create --root src list.qpf a.txt b/c.txt"), 0);
    ASSERT_EQ(InitPackFiles(), 0);
    EXPECT_EQ(Load("a.txt"), "A");
    EXPECT_EQ(Load("b\\c.txt"), "C");

    // A pack made with --version 233 makes InitPackFiles return -1; it is removed so that it plays
    // no part in the appended-pack check.
    ASSERT_EQ(RunPackTool("create --version 233 --root src old.qpf a.txt"), 0);
    ResetLoaderState();
    EXPECT_EQ(InitPackFiles(), -1);
    std::filesystem::remove(game.dir / "old.qpf");

    game.Write("exe", "pretend executable");
    game.Write("preview.bmp", "BM preview");
    // list.qpf is deleted right after this, so the entry found below can only come from what
    // ProbeExecutableAppendix finds appended, with packsBeforeDisk and screenSaver set.
    ASSERT_EQ(RunPackTool("append --preview preview.bmp exe list.qpf game"), 0);
    std::filesystem::remove(game.dir / "list.qpf");
    ResetLoaderState();
    ProbeExecutableAppendix();
    EXPECT_EQ(gExeAppendix.packsBeforeDisk, 1);
    EXPECT_EQ(gExeAppendix.screenSaver, 1);
    ASSERT_EQ(InitPackFiles(), 0);
    EXPECT_EQ(Load("b\\c.txt"), "C");

    EXPECT_NE(RunPackTool("create"), 0);
    EXPECT_NE(RunPackTool("create out.qpf missing-file"), 0);
}

// A file outside the root would get an entry name starting with "..\", which
// no script can reach: the pack is refused with a message instead.
TEST(PackTool, AFileOutsideTheRootIsRefused) {
    GameFolder game("qvpack");
    game.Write("src/a.txt", "A");
    game.Write("outside.txt", "O");
    const std::string outside = (game.dir / "outside.txt").string();
    const std::string errors = (game.dir / "errors.txt").string();
    const std::string tool = ToolPath("qv-pack").string();
    const std::vector<std::string> refused = {"../outside.txt", "a.txt ../outside.txt", "b/../../outside.txt", outside};
    for (const std::string& files : refused) {
        SCOPED_TRACE(files);
        const std::string command = tool + " create --root src out.qpf " + files + " 2>" + errors;
        // One outside file means exit code 1, the message, and no out.qpf at all, even when
        // another named file lies inside the root.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
        EXPECT_NE(ReadText(errors).find("not inside the root folder"), std::string::npos) << ReadText(errors);
        EXPECT_FALSE(std::filesystem::exists(game.dir / "out.qpf"));
    }
    // Inside it, however it is spelt, the file is packed under its plain name.
    ASSERT_EQ(RunPackTool("create --root src in.qpf b/../a.txt"), 0);
    ASSERT_EQ(InitPackFiles(), 0);
    EXPECT_EQ(Load("a.txt"), "A");
}
