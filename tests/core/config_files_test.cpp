/*
 * Checks three program-file loaders against files that the tests build byte by byte.
 * LoadSettingsFile reads 32-bit little-endian fields from qvcfg.dat into gSettings.
 * BuildSaveFolderPath reads field 21 of qvsfs.dat and sets gProgramPaths.saveFolder from it.
 * LoadConfigFile reads qvbin/qvcfg.qbn into gConfig, and the tests expect it to return 0 on
 * success, 1 for a damaged file and -1 for a missing one. Each case writes its file into a new
 * GameFolder before it calls the loader, and ReportCapture collects the error codes that the load
 * reports.
 */
#include "core/config_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/program_paths.h"
#include "tests/support/game_folder.h"

namespace {

// A program-folder settings file: 32 u32 fields, cut to `length` bytes.
std::vector<uint8_t> FieldFile(const std::map<int, uint32_t>& fields, size_t length = 128) {
    // The buffer is at least 128 bytes, so any field index up to 31 can be written before the cut,
    // and a length above 128 leaves zero bytes after field 31. For example, FieldFile({{4, 7}},
    // 18) writes 7 into bytes 16 to 19, and the resize then keeps only bytes 16 and 17 of it.
    std::vector<uint8_t> out(std::max<size_t>(length, 128), 0);
    // Each value is stored little-endian at byte 4 * i, so byte b holds bits 8b to 8b + 7.
    for (auto [i, v] : fields)
        for (int b = 0; b < 4; ++b) out[size_t(4 * i + b)] = uint8_t(v >> (8 * b));
    out.resize(length);
    return out;
}

// Inputs for ConfigFile. The defaults give a valid 640 x 480 file titled Game, and each case
// changes only the fields it is about.
struct ConfigFields {
    uint32_t width = 640, height = 480, shown = 1, thread = 0;
    std::string title = "Game";
    int titleLength = -1;  // -1: the title's own length
    size_t cut = 0;        // 0: the whole file
};

// Lays out a 66-byte header with its fields at fixed offsets, followed by the title bytes. Bytes 0
// to 15 and 60 to 63 stay zero.
std::vector<uint8_t> ConfigFile(const ConfigFields& c) {
    std::vector<uint8_t> out(66, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int b = 0; b < 4; ++b) out[at + b] = uint8_t(v >> (8 * b));
    };
    put(16, c.width);
    put(20, c.height);
    put(24, c.shown);
    // The image and sound extension orders both start with 2, which is the first entry
    // ReadsEveryField checks in each.
    const uint8_t image[8] = {2, 1, 3, 4, 0, 0, 0, 0}, sound[4] = {2, 1, 0, 0};
    std::memcpy(&out[28], image, 8);
    std::memcpy(&out[36], sound, 4);
    put(40, c.thread);
    // ReadsEveryField gets the constants 1, 1, 0 and 3 at offsets 44 to 56 back as debug mode 1,
    // sound on 1 and window kind 3.
    put(44, 1);
    put(48, 1);
    put(52, 0);
    put(56, 3);
    // The stated length does not depend on the bytes appended, so a case can claim 100 bytes while
    // giving only 5. Only the low 16 bits are stored, in bytes 64 and 65.
    uint32_t t = c.titleLength < 0 ? uint32_t(c.title.size()) : uint32_t(c.titleLength);
    out[64] = uint8_t(t);
    out[65] = uint8_t(t >> 8);
    out.insert(out.end(), c.title.begin(), c.title.end());
    // A cut of 40 ends the file just before the thread field at offset 40.
    if (c.cut) out.resize(c.cut);
    return out;
}

}  // namespace

// With no qvcfg.dat in the folder, gSettings keeps these starting values.
TEST(SettingsFile, MissingFileKeepsDefaults) {
    GameFolder game("settings");
    LoadSettingsFile();
    EXPECT_EQ(gSettings.movieBackEnd, 1);
    EXPECT_EQ(gSettings.workerCap, 2);
    EXPECT_EQ(gSettings.scaleMode, 1);
    EXPECT_EQ(gSettings.presentFilterMode, 0);
    EXPECT_EQ(gSettings.cpuScaleFilter, 1);
    EXPECT_EQ(gSettings.direct3DEnabled, 0);
}

TEST(SettingsFile, FieldsAndRanges) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        SettingsState want;
    };
    // Builds the expected state for a file whose unmentioned fields read as zero: first the
    // baseline below, then the case's own change.
    auto with = [](auto change) {
        SettingsState s;
        s.drawingMethod = 2;
        s.presentFilterMode = 1;
        s.workerCap = 1;  // fields the file leaves 0: one worker, MCI, no SSE
        s.movieBackEnd = 0;
        s.sseAllowed = 0;
        s.sse2Allowed = 0;
        change(s);
        return s;
    };
    // As the cases show, the fields are: 0 movie back end, 2 and 3 the SSE switches, 4 worker cap
    // (1 gives 2 workers), 5 exclusive full screen, 6 display choice, 7 scale mode (1 gives 2, 2
    // gives 3, 3 gives 0, while 4 and 0 keep 1), 8 drawing method, 9 caption double-click and 10
    // scriptValue99. In the first case the 16-byte cut removes field 4, so its 1 is never read and
    // the cap stays at one worker.
    std::vector<Case> cases = {
        {"16 bytes: fields 0-3 only, one worker, drawing raised to CPU bilinear",
         FieldFile({{0, 0}, {2, 0}, {3, 1}, {4, 1}}, 16),
         with([](SettingsState& s) { s.sse2Allowed = 1; })},
        {"a partial field counts as absent", FieldFile({{4, 7}}, 18), with([](SettingsState&) {})},
        {"scale 3 is none", FieldFile({{4, 1}, {7, 3}}), with([](SettingsState& s) { s.workerCap = 2; s.scaleMode = 0; })},
        {"scale 4 keeps fit", FieldFile({{4, 1}, {7, 4}}), with([](SettingsState& s) { s.workerCap = 2; })},
        {"scale 1 covers", FieldFile({{7, 1}}), with([](SettingsState& s) { s.scaleMode = 2; })},
        {"display choice inverted", FieldFile({{6, 1}}), with([](SettingsState& s) { s.displayModeChoice = 0; })},
        {"method 3 nearest", FieldFile({{8, 3}}),
         with([](SettingsState& s) { s.drawingMethod = 3; s.presentFilterMode = 0; s.cpuScaleFilter = 0; })},
        {"method 1 (GPU) raised to 2", FieldFile({{8, 1}}), with([](SettingsState&) {})},
        {"method 7 changes nothing", FieldFile({{8, 7}}),
         with([](SettingsState& s) { s.drawingMethod = 7; s.presentFilterMode = 0; })},
        {"out-of-range values keep defaults", FieldFile({{0, 2}, {2, 9}, {3, 2}, {5, 2}, {6, 5}, {9, 2}, {10, 3}}),
         with([](SettingsState& s) { s.movieBackEnd = 1; s.sseAllowed = 1; s.sse2Allowed = 1; })},
        {"switches on", FieldFile({{5, 1}, {9, 1}, {10, 1}}),
         with([](SettingsState& s) { s.exclusiveFullScreen = 1; s.captionDoubleClick = 1; s.scriptValue99 = 1; })},
        {"oversized file: only 32 fields", [] { auto f = FieldFile({{7, 2}}); f.resize(4096, 0xFF); return f; }(),
         with([](SettingsState& s) { s.scaleMode = 3; })},
    };
    for (const Case& c : cases) {
        GameFolder game("settings");
        game.Write("qvcfg.dat", c.file);
        LoadSettingsFile();
        const SettingsState& s = gSettings;
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.movieBackEnd, c.want.movieBackEnd);
        EXPECT_EQ(s.sseAllowed, c.want.sseAllowed);
        EXPECT_EQ(s.sse2Allowed, c.want.sse2Allowed);
        EXPECT_EQ(s.workerCap, c.want.workerCap);
        EXPECT_EQ(s.exclusiveFullScreen, c.want.exclusiveFullScreen);
        EXPECT_EQ(s.displayModeChoice, c.want.displayModeChoice);
        EXPECT_EQ(s.scaleMode, c.want.scaleMode);
        EXPECT_EQ(s.drawingMethod, c.want.drawingMethod);
        EXPECT_EQ(s.presentFilterMode, c.want.presentFilterMode);
        EXPECT_EQ(s.cpuScaleFilter, c.want.cpuScaleFilter);
        // direct3DEnabled is expected to be 0 in every case, whatever the file holds.
        EXPECT_EQ(s.direct3DEnabled, 0);
        EXPECT_EQ(s.captionDoubleClick, c.want.captionDoubleClick);
        EXPECT_EQ(s.scriptValue99, c.want.scriptValue99);
    }
}

TEST(SaveFolder, FourLocations) {
    struct Case {
        std::vector<uint8_t> file;  // empty: no "qvsfs.dat"
        const char* want;
    };
    // Field 21 (bytes 84 to 87) picks the folder. A missing file, 0 or 4 give the relative save
    // folder; 1 places it under the application-data folder, 2 under documents, and 3 under My
    // Games inside documents. The last case cuts the file at 84 bytes, so the field is absent and
    // the default applies.
    const Case cases[] = {
        {{}, "save\\"},
        {FieldFile({{21, 0}}), "save\\"},
        {FieldFile({{21, 1}}), "\\home\\u\\.data\\porlek_SaveData\\QUILLMARSH\\save\\"},
        {FieldFile({{21, 2}}), "D:\\Docs\\porlek_SaveData\\QUILLMARSH\\save\\"},
        {FieldFile({{21, 3}}), "D:\\Docs\\My Games\\porlek_SaveData\\QUILLMARSH\\save\\"},
        {FieldFile({{21, 4}}), "save\\"},
        {FieldFile({{21, 3}}, 84), "save\\"},  // the field is not in the file
    };
    for (const Case& c : cases) {
        GameFolder game("save");
        // Both root folders are set before each build because the expected paths begin with them.
        std::strcpy(gProgramPaths.appDataFolder, "\\home\\u\\.data");
        std::strcpy(gProgramPaths.documentsFolder, "D:\\Docs");
        if (!c.file.empty()) game.Write("qvsfs.dat", c.file);
        // The call returns 0 in every case, including the fallbacks.
        EXPECT_EQ(BuildSaveFolderPath(), 0);
        EXPECT_STREQ(gProgramPaths.saveFolder, c.want);
    }
}

TEST(SaveFolder, PathTooLongForTheBufferStaysBelowTheDataRoot) {
    GameFolder game("save");
    // 250 characters plus the suffix added after the documents folder are too many for saveFolder,
    // and the result is expected to be the relative fallback rather than a shortened path.
    std::string longFolder(250, 'd');
    std::strcpy(gProgramPaths.documentsFolder, longFolder.c_str());
    game.Write("qvsfs.dat", FieldFile({{21, 2}}));
    BuildSaveFolderPath();
    EXPECT_STREQ(gProgramPaths.saveFolder, "save\\");
}

TEST(ConfigFile, ReadsEveryField) {
    GameFolder game("config");
    ConfigFields c;
    c.width = 800;
    c.height = 600;
    c.thread = 1;
    game.Write("qvbin/qvcfg.qbn", ConfigFile(c));
    // The arguments are the desktop size. They matter when the file gives 0 x 0, as
    // SizesTitlesAndDamage checks.
    ASSERT_EQ(LoadConfigFile(1920, 1080), 0);
    EXPECT_EQ(gConfig.gameWidth, 800);
    EXPECT_EQ(gConfig.gameHeight, 600);
    EXPECT_EQ(gConfig.window0Shown, 1);
    EXPECT_EQ(gConfig.imageExtensionOrder[0], 2);
    EXPECT_EQ(gConfig.soundExtensionOrder[0], 2);
    EXPECT_EQ(gConfig.gameThreadMode, 1);
    EXPECT_EQ(gConfig.debugMode, 1);
    EXPECT_EQ(gConfig.soundOn, 1);
    EXPECT_EQ(gConfig.windowKind, 3);
    EXPECT_STREQ(gConfig.gameTitle, "Game");
    // For an 800 x 600 game the texture is expected at 1024 x 1024.
    EXPECT_EQ(gConfig.textureWidth, 1024);
    EXPECT_EQ(gConfig.textureHeight, 1024);
}

TEST(ConfigFile, SizesTitlesAndDamage) {
    struct Case {
        const char* what;
        ConfigFields fields;
        int result;
        int code;  // reported error, 0 for none
        const char* title;
    };
    auto f = [](auto change) {
        ConfigFields c;
        change(c);
        return c;
    };
    // Result 1 always comes with a report. The code is 901020 for width 127, height 8193, one side
    // zero alone, thread value 2 and a header cut short. It is 901000 for a 129-byte title and for
    // a stated length past the file's end. The long title passes despite its stated length of 303,
    // because it ends at its zero after two bytes.
    const Case cases[] = {
        {"0 x 0 runs at the desktop size", f([](ConfigFields& c) { c.width = 0; c.height = 0; }), 0, 0, "Game"},
        {"127 wide", f([](ConfigFields& c) { c.width = 127; c.height = 600; }), 1, 901020, nullptr},
        {"8193 high", f([](ConfigFields& c) { c.width = 800; c.height = 8193; }), 1, 901020, nullptr},
        {"0 x 600", f([](ConfigFields& c) { c.width = 0; c.height = 600; }), 1, 901020, nullptr},
        {"smallest size", f([](ConfigFields& c) { c.width = 128; c.height = 16; }), 0, 0, "Game"},
        {"title of 128 bytes", f([](ConfigFields& c) { c.title = std::string(128, 'T'); }), 0, 0, nullptr},
        {"title of 129 bytes", f([](ConfigFields& c) { c.title = std::string(129, 'T'); }), 1, 901000, nullptr},
        {"long title cut by a zero", f([](ConfigFields& c) { c.title = std::string("Ab\0", 3) + std::string(300, 'x'); }),
         0, 0, "Ab"},
        {"empty title is one blank", f([](ConfigFields& c) { c.title = ""; }), 0, 0, " "},
        {"game-thread value 2", f([](ConfigFields& c) { c.thread = 2; }), 1, 901020, nullptr},
        {"file cut inside the header", f([](ConfigFields& c) { c.cut = 40; }), 1, 901020, nullptr},
        {"title runs past the end", f([](ConfigFields& c) { c.title = "Title"; c.titleLength = 100; }), 1, 901000,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game("config");
        game.Write("qvbin/qvcfg.qbn", ConfigFile(c.fields));
        ReportCapture reports;
        EXPECT_EQ(LoadConfigFile(1280, 1024), c.result);
        if (c.code) {
            EXPECT_TRUE(reports.Has(c.code)) << reports.Text();
        } else {
            EXPECT_TRUE(reports.None()) << reports.Text();
        }
        if (c.title) {
            EXPECT_STREQ(gConfig.gameTitle, c.title);
        }
        // Only a 0 x 0 file takes the desktop size, and here the 1280 x 1024 passed to the loader
        // becomes the game size.
        if (c.result == 0 && c.fields.width == 0) {
            EXPECT_EQ(gConfig.gameWidth, 1280);
            EXPECT_EQ(gConfig.gameHeight, 1024);
        }
    }
}

TEST(ConfigFile, MissingFileIsReported) {
    GameFolder game("config");
    ReportCapture reports;
    // A missing file returns -1, unlike the 1 of a damaged file, and reports 104060.
    EXPECT_EQ(LoadConfigFile(1280, 1024), -1);
    EXPECT_TRUE(reports.Has(104060)) << reports.Text();
}
