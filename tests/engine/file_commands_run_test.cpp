// The file, folder, question and registry commands run from compiled scripts:
// what they do inside the game's folders, what they refuse outside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "core/engine_state.h"
#include "graphics/image_decoding.h"
#include "graphics/layer_image.h"
#include "harness/image_files.h"
#include "platform/dialogs.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/game_configs.h"
#include "tests/support/test_paths.h"

namespace {

namespace fs = std::filesystem;

std::string Session(const std::string& commands) {
    return kSmallHiddenConfig + "int $1000[8] = -1\nfloat $1001 = -1\nstr $1002 = \"keep\"\n:SYSTEM_START\n" + commands +
           "\nWait frames=100\n";
}

TEST(FileCommandsRun, CreateCopyDeleteAndRemoveInsideTheGame) {
    EngineSession session(Session(R"(
PerformFileOperation folder="Save/Shots" makefolder=1
PerformFileOperation a="data/src.txt" b="Save/Shots/COPY.TXT" copy=1
PerformFileOperation a="data/old.txt" b="data/src.txt" copy=1
PerformFileOperation a="data/gone.txt" remove=1
PerformFileOperation folder="empty" remove=1
GetFileInfo folder="save/shots" exists=1 out=$1000[0]
GetFileInfo file="save/shots/copy.txt" size=1 out=$1000[1]
GetFileInfo folder="save" size=1 out=$1000[2]
)"));
    GameFolder& game = session.Game();
    game.Write("data/src.txt", std::string("source text"));
    game.Write("data/old.txt", std::string("older"));
    game.Write("data/gone.txt", std::string("x"));
    fs::create_directory(game.dir / "empty");
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    // The folder and the copy get the lower-case names.
    EXPECT_TRUE(fs::is_directory(game.dir / "save" / "shots"));
    EXPECT_EQ(ReadText(game.dir / "save" / "shots" / "copy.txt"), "source text");
    EXPECT_EQ(ReadText(game.dir / "data" / "src.txt"), "older");  // an existing copy target is replaced
    EXPECT_FALSE(fs::exists(game.dir / "data" / "gone.txt"));
    EXPECT_FALSE(fs::exists(game.dir / "empty"));
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_EQ(GetElementInt(1000, 1), 11);
    EXPECT_EQ(GetElementInt(1000, 2), 0);  // a folder has no size
}

// Every change that would reach outside the game's folders is refused with
// 107300 before anything happens, whatever the way out.
struct Refusal {
    const char* what;
    const char* command;  // "@" stands for the outside folder's absolute path
};

class FileCommandsRefusal : public testing::TestWithParam<Refusal> {};

TEST_P(FileCommandsRefusal, NothingOutsideIsTouched) {
    const Refusal& c = GetParam();
    const fs::path outside = MakeTempDir("outside");
    {
        std::ofstream(outside / "victim.txt") << "precious";
    }
    fs::create_directory(outside / "sub");
    std::string command = c.command;
    if (const size_t at = command.find('@'); at != std::string::npos) command.replace(at, 1, outside.string());
    ClearRecordedDialogs();
    EngineSession session(Session(command + "\n$1000[0] = 5"));
    GameFolder& game = session.Game();
    game.Write("data/src.txt", std::string("source"));
    fs::create_directory_symlink(outside, game.dir / "link");
    fs::create_symlink(outside / "victim.txt", game.dir / "victimlink");
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(1);
    EXPECT_TRUE(reports.Has(107300)) << reports.Text();
    EXPECT_NE(GetElementInt(1000, 0), 5);  // the command failed: the script did not go on
    EXPECT_EQ(ReadText(outside / "victim.txt"), "precious");
    EXPECT_TRUE(fs::is_directory(outside / "sub"));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(outside)) ++entries;
    EXPECT_EQ(entries, 2);
    EXPECT_FALSE(fs::exists(game.dir / "data" / "stolen.txt"));
    session.Shutdown();
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, FileCommandsRefusal,
    testing::Values(
        Refusal{"copy to an absolute path", R"(PerformFileOperation a="data/src.txt" b="@/new.txt" copy=1)"},
        Refusal{"copy over through ..", R"(PerformFileOperation a="data/src.txt" b="data/../../victim.txt" copy=1)"},
        Refusal{"copy to a drive letter", R"(PerformFileOperation a="data/src.txt" b="c:/new.txt" copy=1)"},
        Refusal{"copy through a linked folder", R"(PerformFileOperation a="data/src.txt" b="link/victim.txt" copy=1)"},
        Refusal{"copy from outside", R"(PerformFileOperation a="link/victim.txt" b="data/stolen.txt" copy=1)"},
        Refusal{"delete through a linked folder", R"(PerformFileOperation a="link/victim.txt" remove=1)"},
        Refusal{"delete a link to an outside file", R"(PerformFileOperation a="victimlink" remove=1)"},
        Refusal{"delete an absolute path", R"(PerformFileOperation a="@/victim.txt" remove=1)"},
        Refusal{"remove an outside folder", R"(PerformFileOperation folder="link/sub" remove=1)"},
        Refusal{"remove through ..", R"(PerformFileOperation folder="data/.." remove=1)"},
        Refusal{"create through a link", R"(PerformFileOperation folder="link/new/deeper" makefolder=1)"},
        Refusal{"create an absolute tree", R"(PerformFileOperation folder="@/new" makefolder=1)"}),
    [](const testing::TestParamInfo<Refusal>& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// Every command that writes a file from a script's path, tried against every
// way out of the game's folders. Each command turns a path (without
// extension) into its own argument; "@" is the outside folder's absolute path,
// "^" the way from the game folder to it through "..".
struct ScriptWriter {
    const char* what;
    const char* command;    // "{P}" stands for the path
    const char* extension;  // what the command adds to the path, and the outside victims carry
    bool nameInSaveFolder = false;  // a leading "save/" is the command's own folder, left out
};

std::string WriterCommand(const ScriptWriter& writer, std::string path) {
    if (writer.nameInSaveFolder && path.starts_with("save/")) path.erase(0, 5);
    std::string command = writer.command;
    command.replace(command.find("{P}"), 3, path);
    return command;
}

constexpr ScriptWriter kScriptWriters[] = {
    {"export_bmp", R"(PerformFileOperation a="{P}.bmp" layer="pic" bmp=1)", ".bmp"},
    {"export_png", R"(PerformFileOperation a="{P}" layer="pic" png=1)", ".png"},
    {"export_jpeg", R"(PerformFileOperation a="{P}" layer="pic" jpeg=1)", ".jpg"},
    {"copy", R"(PerformFileOperation a="data/src.txt" b="{P}.txt" copy=1)", ".txt"},
    {"make_folder", R"(PerformFileOperation folder="{P}/deeper" makefolder=1)", ""},
    // The save name cannot hold a folder: a path with one is refused as a name
    // (or as too long a name).
    {"save_data", R"(SaveData file="{P}" item=1 variable=$1000[1])", ".sd", true},
};

struct EscapeForm {
    const char* what;
    const char* path;
};

// (Script texts are written in UTF-8 and stored as Shift-JIS, where the
// second byte of "ソ" is 0x5C, the byte of "\".)
constexpr EscapeForm kEscapeForms[] = {
    {"absolute", "@/new"},
    {"drive_letter", "c:/new"},
    {"dot_dot", "data/../^/new"},
    {"dot_dot_after_sjis", "ソ/../^/new"},
    {"sjis_then_dot_dot", "save/ソ../../../^/new"},
    {"folder_link_out", "link/new"},
    {"file_link_out", "save/victim"},
    {"dangling_link_out", "save/dangling"},
    {"link_loop", "save/loop"},
    {"link_to_link_out", "save/chain"},
};

class ScriptWriteContainment : public testing::TestWithParam<std::tuple<ScriptWriter, EscapeForm>> {};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Lists a folder tree with each file's contents, to compare before and after.
std::string TreeListing(const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        std::string line = fs::relative(e.path(), root).string();
        if (e.is_symlink()) line += " -> " + fs::read_symlink(e.path()).string();
        else if (e.is_regular_file()) line += " = " + ReadText(e.path());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

TEST_P(ScriptWriteContainment, NothingOutsideIsCreatedOrChanged) {
    const auto& [writer, form] = GetParam();
    const fs::path outside = MakeTempDir("outside");
    for (const char* ext : {"", ".bmp", ".png", ".jpg", ".txt", ".sd"})
        std::ofstream(outside / (std::string("victim") + ext)) << "precious";
    fs::create_directory(outside / "sub");
    const std::string before = TreeListing(outside);

    // Game folders and the outside folder are made side by side.
    std::string path = ReplaceAll(form.path, "@", outside.string());
    path = ReplaceAll(path, "^", "../" + outside.filename().string());
    const std::string command = WriterCommand(writer, path);
    ClearRecordedDialogs();
    EngineSession session(Session("SetLayer path=\"pic\" order=1 file=\"pic\"\n" + command + "\n$1000[0] = 5"));
    GameFolder& game = session.Game();
    ASSERT_EQ(game.dir.parent_path(), outside.parent_path());
    game.Write("pic.bmp", MakeBmp(1, 1, 24, {{1, 2, 3}}));
    game.Write("data/src.txt", std::string("source"));
    fs::create_directories(game.dir / "save");
    fs::create_directory_symlink(outside, game.dir / "link");
    const std::string ext = writer.extension;
    fs::create_symlink(outside / ("victim" + ext), game.dir / "save" / ("victim" + ext));
    fs::create_symlink(outside / ("dangling" + ext), game.dir / "save" / ("dangling" + ext));
    fs::create_symlink("loop" + ext, game.dir / "save" / ("loop" + ext));
    fs::create_symlink("victim" + ext, game.dir / "save" / ("chain" + ext));
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(1);
    const bool refusedAsName =
        std::string(writer.what) == "save_data" && (reports.Has(102150) || reports.Has(102160));
    EXPECT_TRUE(reports.Has(107300) || refusedAsName) << command << "\n" << reports.Text();
    EXPECT_NE(GetElementInt(1000, 0), 5) << "the command failed: the script did not go on";
    EXPECT_EQ(TreeListing(outside), before) << command;
    session.Shutdown();
    fs::remove_all(outside);
}

INSTANTIATE_TEST_SUITE_P(Ways, ScriptWriteContainment,
                         testing::Combine(testing::ValuesIn(kScriptWriters), testing::ValuesIn(kEscapeForms)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param).what;
                         });

// The same commands keep writing inside the game's folders: under a
// Shift-JIS name whose second byte is 0x5C, and through links that stay inside
// (a link stays a link, the file it leads to is written, made when missing).
TEST(FileCommandsRun, WritesInsideTheGameFoldersGoWhereTheyAlwaysWent) {
    const std::string soft = "ソフト";  // Shift-JIS second byte 0x5C
    for (const ScriptWriter& writer : kScriptWriters) {
        SCOPED_TRACE(writer.what);
        const std::string ext = writer.extension;
        std::string script = "SetLayer path=\"pic\" order=1 file=\"pic\"\n";
        for (const std::string& p : std::vector<std::string>{"save/plain", "save/" + soft, "save/mine", "save/later", "save/inlink"}) {
            if (std::string(writer.what) == "make_folder" && p != "save/plain" && p != "save/" + soft) continue;
            script += WriterCommand(writer, p) + "\n";
        }
        EngineSession session(Session(script + "$1000[0] = 5"));
        GameFolder& game = session.Game();
        game.Write("pic.bmp", MakeBmp(1, 1, 24, {{1, 2, 3}}));
        game.Write("data/src.txt", std::string("source"));
        // (An old save file must be one: the save writer reads it first.)
        if (ext != ".sd") game.Write("data/mine" + ext, std::string("old"));
        fs::create_directories(game.dir / "save");
        fs::create_symlink("../data/mine" + ext, game.dir / "save" / ("mine" + ext));
        fs::create_symlink(game.dir / "data" / ("later" + ext), game.dir / "save" / ("later" + ext));
        fs::create_symlink("mine" + ext, game.dir / "save" / ("inlink" + ext));
        ASSERT_EQ(session.Start(), 0);
        ReportCapture reports;
        session.RunFrames(1);
        EXPECT_TRUE(reports.None()) << reports.Text();
        EXPECT_EQ(GetElementInt(1000, 0), 5);
        if (std::string(writer.what) == "make_folder") {
            EXPECT_TRUE(fs::is_directory(game.dir / "save" / "plain" / "deeper"));
            EXPECT_TRUE(fs::is_directory(game.dir / "save" / "ソフト" / "deeper"));
            session.Shutdown();
            continue;
        }
        EXPECT_TRUE(fs::is_regular_file(game.dir / "save" / ("plain" + ext)));
        EXPECT_TRUE(fs::is_regular_file(game.dir / "save" / ("ソフト" + ext)));
        EXPECT_TRUE(fs::is_symlink(game.dir / "save" / ("mine" + ext)));
        EXPECT_TRUE(fs::is_symlink(game.dir / "save" / ("inlink" + ext)));
        EXPECT_NE(ReadText(game.dir / "data" / ("mine" + ext)), "old");
        EXPECT_TRUE(fs::is_regular_file(game.dir / "data" / ("later" + ext)));
        session.Shutdown();
    }
}

TEST(FileCommandsRun, ImageAndSoundProbesTryTheLoadersExtensions) {
    EngineSession session(Session(R"(
GetFileInfo image="gfx/Face" exists=1 out=$1000[0]
GetFileInfo image="gfx/both" exists=1 out=$1000[1]
GetFileInfo image="gfx/none" exists=1 out=$1000[2]
GetFileInfo sound="se/Voice" exists=1 out=$1000[3]
GetFileInfo sound="se/face" exists=1 out=$1000[4]
GetFileInfo folder="gfx" file="gfx/face.png" exists=1 out=$1000[5]
GetFileInfo folder="se" sound="gfx" exists=1 out=$1000[6]
GetFileInfo file="gfx/face.png" exists=1 out=$1001
GetFileInfo folder="gfx" program=1 out=$1002
)"));
    GameFolder& game = session.Game();
    game.Write("gfx/face.png", std::string("p"));
    game.Write("gfx/both.bmp", std::string("b"));
    game.Write("gfx/both.png", std::string("p"));
    game.Write("se/voice.wav", std::string("w"));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    const int64_t expected[] = {1, 1, 0, 1, 0, 1, 0};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(GetElementInt(1000, k), expected[k]) << k;
    EXPECT_EQ(GetElementDouble(1001, 0), 1.0);
    EXPECT_STREQ(GetElementString(1002, 0), "");  // a folder has no program
}

TEST(FileCommandsRun, RegistryValuesAreMissingSoDefaultsAreStored) {
    EngineSession session(Session(R"(
ReadRegistryValue key="HKEY_CURRENT_USER/Software/Maker/Game" name="Path" out=$1000[0]
ReadRegistryValue key="hkey_current_user/Software/Maker/Game" name="Path" out=$1000[1]
ReadRegistryValue key="HKEY_LOCAL_MACHINE/Software" out=$1001
ReadRegistryValue key="HKEY_USERS/x" name="y" out=$1002
ReadRegistryValue name="y" out=$1000[2]
)"));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(1);
    EXPECT_FALSE(session.QuitRequested());
    EXPECT_EQ(GetElementInt(1000, 0), 0);
    EXPECT_EQ(GetElementInt(1000, 1), -1);  // no known root: nothing stored
    EXPECT_EQ(GetElementDouble(1001, 0), 0.0);
    EXPECT_STREQ(GetElementString(1002, 0), "");
    EXPECT_EQ(GetElementInt(1000, 2), 0);
}

TEST(FileCommandsRun, ExportWritesTheLayerWithTheFormatsExtension) {
    EngineSession session(Session(R"(
SetLayer path="pic" order=1 file="pic"
PerformFileOperation a="Save/Shot" layer="pic" jpeg=1 quality=100
PerformFileOperation a="save/plain" layer="pic" bmp=1
PerformFileOperation a="save/Named.PNG" layer="pic"
PerformFileOperation a="save/twice" layer="pic" bmp=1 png=1
$1000[0] = 1
PerformFileOperation a="save/none" layer="nothere" bmp=1
$1000[0] = 2
)"));
    GameFolder& game = session.Game();
    game.Write("pic.bmp", MakeBmp(2, 2, 24, {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}}));
    fs::create_directory(game.dir / "save");
    ASSERT_EQ(session.Start(), 0);
    ReportCapture reports;
    session.RunFrames(1);
    EXPECT_TRUE(reports.Has(101250));
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    EXPECT_TRUE(fs::exists(game.dir / "save" / "shot.jpg"));
    EXPECT_TRUE(fs::exists(game.dir / "save" / "named.png"));
    EXPECT_TRUE(fs::exists(game.dir / "save" / "twice.png"));  // the later format choice wins
    EXPECT_FALSE(fs::exists(game.dir / "save" / "none.bmp"));
    // The BMP holds the layer's pixels exactly (the file's rows came bottom-up).
    const ByteVec bmp = Bytes(ReadText(game.dir / "save" / "plain.bmp"));
    ASSERT_EQ(bmp.size(), 54u + 2 * 8);
    EXPECT_EQ(ByteVec(bmp.begin() + 54, bmp.begin() + 60), (ByteVec{10, 20, 30, 40, 50, 60}));
    LayerImage decoded;
    // (The decoder answers 1 here only because the missing layer's fatal report asked to quit.)
    DecodePngBytes(Bytes(ReadText(game.dir / "save" / "named.png")), &decoded, "named.png");
    ASSERT_NE(decoded.pixels, nullptr);
    EXPECT_EQ(decoded.width, 2);
    EXPECT_EQ(decoded.pixels[0], 70);  // top-left: the file's last row
    FreePixelBuffer(decoded.pixels);
}

}  // namespace
