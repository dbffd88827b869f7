// Save data written and read by compiled scripts through the engine: items of
// every variable type, the file layout, the cache rules, file names, damaged
// files and a save that fails half-way.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/error_codes.h"
#include "core/named_trees.h"
#include "core/tree_roots.h"
#include "engine/save_data.h"
#include "graphics/layer_image.h"
#include "platform/dialogs.h"
#include "script/variables.h"
#include "tests/support/engine_session.h"
#include "tests/support/file_contents.h"
#include "tests/support/game_configs.h"

namespace fs = std::filesystem;

namespace {

// Declarations go before the SYSTEM_START label and the body after it, so every variable exists
// before the first command runs.
std::string Body(const std::string& declarations, const std::string& body) {
    return kSmallHiddenConfig + declarations + ":SYSTEM_START\n" + body;
}

// Reads a little-endian 32-bit word. Callers must keep at + 4 within the vector. For example, the
// bytes 0x38 0x01 0x00 0x00 give 312.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
// Overwrites four bytes that must already exist, lowest byte first, so it can patch a header or
// payload field in place.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
// Grows the vector by four bytes and writes the word into them through PutU32, keeping the same
// little-endian order.
void AddU32(std::vector<uint8_t>& b, uint32_t v) {
    b.resize(b.size() + 4);
    PutU32(b, b.size() - 4, v);
}
// Appends the raw bytes of v in the machine's own byte order. IntPayload uses it for the int64
// values, while the framing words go through AddU32.
template <class T>
void AddValue(std::vector<uint8_t>& b, T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    b.insert(b.end(), p, p + sizeof v);
}

// A save file made of the given items, each a kind and an uncompressed payload.
struct FixtureItem {
    // One-based item number; MakeSaveFile stores it at index item - 1.
    uint32_t item;
    // In these tests, 0 marks a variable item and 1 (kSaveItemLayer) a layer item.
    uint8_t kind;
    std::vector<uint8_t> payload;
};
// Builds the fixture with the engine's own writer, so its header, table and compressed blocks
// follow the real layout. The cache is emptied first so that earlier items do not slip in. It is
// emptied again afterwards so the items do not reach the run that later reads the file.
std::vector<uint8_t> MakeSaveFile(const std::vector<FixtureItem>& items) {
    FreeSaveItems(-1);
    // StoreSaveItem takes the zero-based index, so item 1 goes to index 0.
    for (const FixtureItem& i : items) EXPECT_EQ(StoreSaveItem(int(i.item - 1), i.kind, i.payload), 0);
    std::vector<uint8_t> file;
    // A null first argument builds the image from the cache alone, with no old file to extend.
    EXPECT_EQ(BuildSaveFileImage(nullptr, &file), 0);
    FreeSaveItems(-1);
    return file;
}
// The payload of one int64 element, or a whole int64 variable of the given sizes.
std::vector<uint8_t> IntPayload(std::vector<uint32_t> sizes, std::vector<int64_t> values) {
    // Layout: type word, dimension count, one size per dimension, value byte count, values.
    // IntPayload({}, {55}) is 4 + 4 + 4 + 8 = 20 bytes, the raw size the layout test expects.
    std::vector<uint8_t> p;
    AddU32(p, kVariableInt);
    AddU32(p, uint32_t(sizes.size()));
    for (uint32_t s : sizes) AddU32(p, s);
    // The byte count is always 8 per value here; the damaged-file cases overwrite it afterwards to
    // make it lie.
    AddU32(p, uint32_t(8 * values.size()));
    for (int64_t v : values) AddValue(p, v);
    return p;
}

// An engine running one script; the save folder is "save" in its game folder.
struct SaveRun {
    EngineSession session;
    // Fixture files are written under save/ before Start, so the script finds them on its first
    // command.
    SaveRun(const std::string& declarations, const std::string& body,
            const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files = {})
        : session(Body(declarations, body), "saves") {
        for (const auto& [name, bytes] : files) session.Game().Write("save/" + name, bytes);
        // Dialogs from an earlier case are cleared, so BoxShown only sees boxes from this run.
        ClearRecordedDialogs();
        EXPECT_EQ(session.Start(), 0);
        // The checks that follow assume the script has reached its end or stopped within these ten
        // frames.
        session.RunFrames(10);
    }
    fs::path Save(const std::string& name) { return session.Game().dir / "save" / name; }
    int64_t Int(uint32_t v, int64_t e = 0) { return GetElementInt(v, e); }
    // A null text becomes "?", so a missing string fails the comparison instead of being read. The
    // explicit length keeps any bytes past an embedded zero.
    std::string Text(uint32_t v, int64_t e = 0) {
        const char* t = GetElementString(v, e);
        return t ? std::string(t, GetElementStringLength(v, e)) : "?";
    }
};

// Matches the exact message text, and only for message boxes.
bool BoxShown(const std::string& text) {
    for (const DialogRecord& r : RecordedDialogs())
        if (r.kind == DialogRecord::kMessageBox && r.text == text) return true;
    return false;
}

// $1010 is set only when the script reaches its last line. $1011 takes an element saved from one
// index and loaded into another.
const std::string kAllTypes =
    "int $1000 = 0\nfloat $1001 = 0\nstr $1002 = \"\"\n"
    "int $1003[2, 3] = 0\nfloat $1004[3] = 0\nstr $1005[2, 2] = \"\"\n"
    "int $1010 = 0\nint $1011[6] = 0\n";

// Items 1 to 6 are saved without a file, so they wait in the cache. The first save with
// file="Slot1" writes them together with item 7 into slot1.sd, which is why all seven load from
// "slot1".
TEST(SaveData, EveryTypeAndShapeComesBack) {
    // Collects every error report made while the engine runs, for None, Has and Text.
    ReportCapture reports;
    SaveRun run(kAllTypes, R"(
$1000 = -1234567890123
$1001 = 2.5
$1002 = "hello"
$1003[0, 0] = 1
$1003[1, 2] = 6
$1004[2] = -0.125
$1005[0, 1] = "ab"
$1005[1, 1] = "xyz"
$1011[4] = 77
SaveData item=1 variable=$1000
SaveData item=2 variable=$1001
SaveData item=3 variable=$1002
SaveData item=4 variable=whole($1003)
SaveData item=5 variable=whole($1004)
SaveData item=6 variable=whole($1005)
SaveData file="Slot1" item=7 variable=$1011[4]
$1000 = 0
$1001 = 0
$1002 = "gone"
$1003[0, 0] = 0
$1003[1, 2] = 0
$1004[2] = 0
$1005[0, 1] = ""
$1005[1, 1] = ""
LoadSaveData file="slot1" item=1 variable=$1000
LoadSaveData file="slot1" item=2 variable=$1001
LoadSaveData file="slot1" item=3 variable=$1002
LoadSaveData file="slot1" item=4 variable=whole($1003)
LoadSaveData file="slot1" item=5 variable=whole($1004)
LoadSaveData file="SLOT1.SD" item=6 variable=whole($1005)
LoadSaveData file="slot1" item=7 variable=$1011[1]
$1010 = 1
EndProgram
)");
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(run.Int(1010), 1);
    EXPECT_EQ(run.Int(1000), -1234567890123);
    EXPECT_EQ(GetElementDouble(1001, 0), 2.5);
    EXPECT_EQ(run.Text(1002), "hello");
    EXPECT_EQ(run.Int(1003, 0), 1);
    // In the 2 x 3 array, element [1, 2] sits at 1 * 3 + 2 = 5, so elements are laid out row by
    // row.
    EXPECT_EQ(run.Int(1003, 5), 6);
    EXPECT_EQ(GetElementDouble(1004, 2), -0.125);
    EXPECT_EQ(run.Text(1005, 1), "ab");
    // In the 2 x 2 text array, element [1, 1] is 1 * 2 + 1 = 3.
    EXPECT_EQ(run.Text(1005, 3), "xyz");
    EXPECT_EQ(run.Text(1005, 0), "");
    EXPECT_EQ(run.Int(1011, 1), 77) << "an element goes into the referenced element";
    EXPECT_EQ(run.Int(1011, 4), 77);
    EXPECT_EQ(run.Int(1011, 2), 0);
    // Index 6 is item 7, the one saved with the file.
    EXPECT_FALSE(IsSaveItemCached(6)) << "a written cache is emptied";
}

// Items 3 and 5 are cached. The save of item 7 writes all three, the save of item 9 appends, and
// the second save of item 5 replaces its block. The loads then see 3, 55 and 9.
TEST(SaveData, FileLayoutAppendAndRewrite) {
    ReportCapture reports;
    SaveRun run("int $1000 = 0\nint $1001 = 0\nint $1002[3] = 0\n", R"(
$1000 = 3
SaveData item=3 variable=$1000
$1000 = 5
SaveData item=5 variable=$1000
$1000 = 7
SaveData file="s" item=7 variable=$1000
Wait frames=1
$1000 = 9
SaveData file="s" item=9 variable=$1000
Wait frames=1
$1000 = 55
SaveData file="s" item=5 variable=$1000
Wait frames=1
LoadSaveData file="s" item=3 variable=$1002[0]
LoadSaveData file="s" item=5 variable=$1002[1]
LoadSaveData file="s" item=9 variable=$1002[2]
EndProgram
)");
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(run.Int(1002, 0), 3);
    EXPECT_EQ(run.Int(1002, 1), 55);
    EXPECT_EQ(run.Int(1002, 2), 9);

    const std::vector<uint8_t> file = ReadBytes(run.Save("s.sd"));
    ASSERT_GE(file.size(), kSaveFileHeaderSize);
    // The first four bytes are the magic word.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QVSD");
    // The word at offset 4 is the version; the damaged-file case with 311 expects
    // kErrorSaveVersion.
    EXPECT_EQ(U32(file, 4), 312u);
    // The word at offset 8 counts the items stored.
    EXPECT_EQ(U32(file, 8), 4u) << "items 3, 5, 7 and the appended 9";
    // The word at offset 12 is 1024, the largest item number. Each item's offset then sits at 12 +
    // 4 * item, so item 1 is at 16.
    EXPECT_EQ(U32(file, 12), 1024u);
    // After the rewrite the blocks stand in the order of the file they replaced:
    // 3, 5, 7 (first write), 9 (appended).
    uint32_t expected = uint32_t(kSaveFileHeaderSize);
    // Each block is: item word, kind byte at +4, a byte expected to be 1 at +5, stored size at +8,
    // raw size at +12, and the compressed data from +16. The next block starts right after the
    // data.
    for (uint32_t item : {3u, 5u, 7u, 9u}) {
        const uint32_t offset = U32(file, 12 + 4 * item);
        EXPECT_EQ(offset, expected) << "item " << item;
        ASSERT_LE(offset + 16, file.size());
        EXPECT_EQ(U32(file, offset), item);
        EXPECT_EQ(file[offset + 4], 0) << "variable item";
        EXPECT_EQ(file[offset + 5], 1);
        // The raw size is 20, the IntPayload of a scalar int64.
        EXPECT_EQ(U32(file, offset + 12), 20u) << "type, dimensions, byte count and an int64";
        expected = offset + 16 + U32(file, offset + 8);
    }
    // No gap and no trailing bytes follow the last block.
    EXPECT_EQ(expected, file.size());
    // An item that was never saved has offset 0 in the table, up to the last entry, 1024.
    for (uint32_t item : {1u, 2u, 4u, 6u, 8u, 10u, 1024u}) EXPECT_EQ(U32(file, 12 + 4 * item), 0u);
    // The payload of item 5 is the new value.
    const uint32_t at = U32(file, 12 + 4 * 5);
    std::vector<uint8_t> payload(20);
    uLongf length = payload.size();
    // The stored bytes are a zlib stream; uncompress must fill the 20-byte buffer exactly.
    ASSERT_EQ(uncompress(payload.data(), &length, file.data() + at + 16, U32(file, at + 8)), Z_OK);
    EXPECT_EQ(payload, IntPayload({}, {55}));
}

// The fixture holds only item 2. Saving item 8 into it must change only the header.
TEST(SaveData, AppendKeepsTheOldBytes) {
    // Adding only new items leaves every byte of the old blocks where it was.
    const std::vector<uint8_t> before = MakeSaveFile({{2, 0, IntPayload({}, {20})}});
    SaveRun run("int $1000 = 0\n", R"(
$1000 = 8
SaveData file="keep" item=8 variable=$1000
EndProgram
)", {{"keep.sd", before}});
    const std::vector<uint8_t> after = ReadBytes(run.Save("keep.sd"));
    ASSERT_GT(after.size(), before.size());
    // Only the header is compared from the given offset on; the count and table inside it change.
    EXPECT_TRUE(std::equal(before.begin() + kSaveFileHeaderSize, before.end(), after.begin() + kSaveFileHeaderSize));
    // The count goes from 1 to 2.
    EXPECT_EQ(U32(after, 8), 2u);
    // The new block starts at the old end of the file.
    EXPECT_EQ(U32(after, 12 + 4 * 8), before.size());
}

// A save into an item that is already cached is refused until a file write or ClearSaveCache
// empties it. The error stops the task, so $1001 keeps 1 and never becomes 2.
TEST(SaveData, CacheRefusesAnItemTwiceUntilWrittenOrCleared) {
    {
        ReportCapture reports;
        SaveRun run("int $1000 = 0\nint $1001 = 0\n", R"(
SaveData item=4 variable=$1000
ClearSaveCache
SaveData item=4 variable=$1000
$1001 = 1
SaveData item=4 variable=$1000
$1001 = 2
)");
        EXPECT_TRUE(reports.Has(kErrorSaveItemCached));
        EXPECT_EQ(run.Int(1001), 1);
    }
    {
        ReportCapture reports;
        SaveRun run("int $1000 = 0\n", "SaveData item=1025 variable=$1000\nEndProgram\n");
        // The message names the accepted range of item numbers.
        EXPECT_TRUE(reports.Has(101000)) << "item numbers are 1 to 1024";
    }
}

// Names are lower-cased and get ".sd", and an existing ".SD" is not doubled. A slash or backslash
// is refused. The 32-character name passes and the 33-character one fails.
TEST(SaveData, FileNames) {
    struct Case {
        const char* name;
        int error;           // 0: accepted
        const char* stored;  // file written below the save folder
    };
    const Case cases[] = {
        {"Slot1", 0, "slot1.sd"},
        {"other.SD", 0, "other.sd"},
        {"a/b", kErrorSaveNameInvalid, nullptr},
        {"a\\\\b", kErrorSaveNameInvalid, nullptr},
        {"abcdefghijklmnopqrstuvwxyz012345", 0, "abcdefghijklmnopqrstuvwxyz012345.sd"},
        {"abcdefghijklmnopqrstuvwxyz0123456", kErrorSaveNameTooLong, nullptr},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        SaveRun run("int $1000 = 0\n", std::string("SaveData file=\"") + c.name + "\" item=1 variable=$1000\nEndProgram\n");
        if (c.error) {
            EXPECT_TRUE(reports.Has(c.error)) << c.name;
            // A refused name must not even create the save folder.
            EXPECT_FALSE(fs::exists(run.session.Game().dir / "save")) << c.name;
        } else {
            EXPECT_TRUE(reports.None()) << c.name << reports.Text();
            EXPECT_TRUE(fs::exists(run.Save(c.stored))) << c.name;
        }
        // Clears whatever the case left in the cache, so the next SaveRun starts empty.
        FreeSaveItems(-1);
    }
}

// A save folder that cannot be made: the box gives the system's reason and
// the path as the player knows it (slashes, the names on the disk).
TEST(SaveData, AnUnwritableSaveFolderIsReportedWithItsRealReason) {
    ReportCapture reports;
    EngineSession session(Body("int $1000 = 0\n", "SaveData file=\"slot\" item=1 variable=$1000\nEndProgram\n"),
                          "saves");
    // A plain file named "save" makes creating the folder fail with the system's "Not a
    // directory".
    session.Game().Write("save", std::string("a file where the save folder should be"));
    ASSERT_EQ(session.Start(), 0);
    session.RunFrames(2);
    const std::string text = reports.Text();
    EXPECT_TRUE(reports.Has(kErrorSaveCreateFailed)) << text;
    EXPECT_NE(text.find("Not a directory"), std::string::npos) << text;
    // The reported path is the game folder's real path with slashes.
    EXPECT_NE(text.find((session.Game().dir / "save" / "slot.sd").string()), std::string::npos) << text;
    FreeSaveItems(-1);
}

// The fixture holds item 1 with value 11, so a failed overwrite can be told from a successful one
// byte for byte.
TEST(SaveData, FailedWriteLeavesTheOldFileAndTheCache) {
    const std::vector<uint8_t> before = MakeSaveFile({{1, 0, IntPayload({}, {11})}});
    std::string body = R"(
$1000 = 99
SaveData file="slot" item=1 variable=$1000
$1001 = 1
)";
    // A file-size limit makes the write fail the way a full disk does.
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, writing past the limit returns an error instead of ending the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ReportCapture reports;
    EngineSession session(Body("int $1000 = 0\nint $1001 = 0\n", body + "EndProgram\n"), "saves");
    session.Game().Write("save/slot.sd", before);
    ASSERT_EQ(session.Start(), 0);
    // The limit is set only after Start, so the engine's own startup files are written without it.
    struct rlimit limited = saved;
    limited.rlim_cur = 2048;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    session.RunFrames(2);
    // The limit and the handler are restored before any assertion can leave the test early.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(reports.Has(kErrorSaveCreateFailed)) << reports.Text();
    EXPECT_EQ(ReadBytes(session.Game().dir / "save" / "slot.sd"), before);
    EXPECT_EQ(GetElementInt(1001, 0), 0) << "the failed command stops the task";
    // Index 0 is item 1.
    EXPECT_TRUE(IsSaveItemCached(0)) << "the item waits in the cache for another try";
    size_t files = std::distance(fs::directory_iterator(session.Game().dir / "save"), fs::directory_iterator());
    // The save folder holds slot.sd alone.
    EXPECT_EQ(files, 1u) << "no temporary file is left";
    FreeSaveItems(-1);
}

// Each case loads item 1 from f.sd into variables that start at 7 or "keep". Whatever the failure,
// none of them may change.
TEST(SaveData, DamagedOrMismatchedFilesChangeNothing) {
    const std::vector<uint8_t> good = MakeSaveFile({{1, 0, IntPayload({}, {42})}});
    // The table entry of item 1 at offset 16 gives the start of its block.
    const uint32_t block = U32(good, 16);
    auto with = [&](auto edit) {
        std::vector<uint8_t> f = good;
        edit(f);
        return f;
    };
    // Flips a byte inside the compressed data, two bytes past the block's 16-byte head.
    std::vector<uint8_t> corruptStream = with([&](std::vector<uint8_t>& f) { f[block + 16 + 2] ^= 0xFF; });
    // An int type with 9 dimensions and nothing after it.
    std::vector<uint8_t> bigDims;
    AddU32(bigDims, kVariableInt);
    AddU32(bigDims, 9);
    std::vector<uint8_t> lyingCount = IntPayload({}, {1});
    // Offset 8 of a scalar payload is the value byte count; it claims 16 while 8 follow.
    PutU32(lyingCount, 8, 16);
    // A text scalar: type, 0 dimensions, byte count 6 (a 4-byte length plus two characters),
    // length 2, then "hi".
    std::vector<uint8_t> textItem;
    AddU32(textItem, kVariableText);
    AddU32(textItem, 0);
    AddU32(textItem, 6);
    AddU32(textItem, 2);
    textItem.push_back('h');
    textItem.push_back('i');
    std::vector<uint8_t> unknownType = IntPayload({}, {1});
    // Replaces the type word with 7.
    PutU32(unknownType, 0, 7);
    std::vector<uint8_t> longText = textItem;
    // Offset 12 is the text length, after type, dimension count and byte count.
    PutU32(longText, 12, 1000);  // a text longer than the payload

    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* reference;
        // An error of 0 expects the "Load Error." box with no error code, and the task continuing.
        int error;  // 0: the box "Load Error."
    };
    const std::vector<Case> cases = {
        {"not save data", with([](auto& f) { f[0] = 'X'; }), "$1000", kErrorNotSaveData},
        {"short file", std::vector<uint8_t>(good.begin(), good.begin() + 3), "$1000", kErrorNotSaveData},
        {"version", with([](auto& f) { PutU32(f, 4, 311); }), "$1000", kErrorSaveVersion},
        {"absent item", with([](auto& f) { PutU32(f, 16, 0); }), "$1000", kErrorSaveItemMissing},
        {"table cut", std::vector<uint8_t>(good.begin(), good.begin() + 100), "$1000", kErrorSaveDamaged},
        {"offset past the end", with([](auto& f) { PutU32(f, 16, 0x7FFFFFF0); }), "$1000", kErrorSaveDamaged},
        {"offset into the table", with([](auto& f) { PutU32(f, 16, 20); }), "$1000", kErrorSaveDamaged},
        {"wrong item at offset", with([&](auto& f) { PutU32(f, block, 2); }), "$1000", kErrorSaveDamaged},
        {"stored size past the end", with([&](auto& f) { PutU32(f, block + 8, 0xFFFFFF00); }), "$1000", kErrorSaveDamaged},
        {"truncated stream", std::vector<uint8_t>(good.begin(), good.end() - 3), "$1000", kErrorSaveDamaged},
        {"raw size too small", with([&](auto& f) { PutU32(f, block + 12, 19); }), "$1000", 0},
        {"raw size too large", with([&](auto& f) { PutU32(f, block + 12, 21); }), "$1000", 0},
        {"huge raw size", with([&](auto& f) { PutU32(f, block + 12, 0xFFFFFFFF); }), "$1000", 0},
        {"damaged stream", corruptStream, "$1000", 0},
        {"layer item", MakeSaveFile({{1, kSaveItemLayer, IntPayload({}, {42})}}), "$1000", kErrorSaveItemIsLayer},
        {"type", MakeSaveFile({{1, 0, textItem}}), "$1000", kErrorSaveTypeMismatch},
        {"unknown type", MakeSaveFile({{1, 0, unknownType}}), "$1000", kErrorBadDataFormat},
        {"nine dimensions", MakeSaveFile({{1, 0, bigDims}}), "$1000", kErrorBadDataFormat},
        {"byte count lies", MakeSaveFile({{1, 0, lyingCount}}), "$1000", kErrorSaveDamaged},
        {"text longer than its item", MakeSaveFile({{1, 0, longText}}), "$1003", kErrorSaveDamaged},
        {"whole into element", MakeSaveFile({{1, 0, IntPayload({3}, {1, 2, 3})}}), "$1000", kErrorSaveDimensions},
        {"dimensions differ", MakeSaveFile({{1, 0, IntPayload({3}, {1, 2, 3})}}), "whole($1002)", kErrorSaveDimensions},
        {"sizes differ", MakeSaveFile({{1, 0, IntPayload({2, 3}, {1, 2, 3, 4, 5, 6})}}), "whole($1002)", kErrorSaveSizes},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        // The reference is used because the cases vector already owns the bytes.
        const std::vector<uint8_t>& file = c.file;
        SaveRun run("int $1000 = 7\nint $1001[3] = 7\nint $1002[3, 2] = 7\nstr $1003 = \"keep\"\nint $1009 = 0\n",
                    std::string("LoadSaveData file=\"f\" item=1 variable=") + c.reference + "\n$1009 = 1\nEndProgram\n",
                    {{"f.sd", file}});
        // A fatal error stops the task; after the box it goes on in the next pass.
        EXPECT_EQ(run.Int(1009), c.error ? 0 : 1) << c.what;
        // The scalar keeps its initial 7.
        EXPECT_EQ(run.Int(1000), 7) << c.what;
        for (int e = 0; e < 3; ++e) EXPECT_EQ(run.Int(1001, e), 7) << c.what;
        for (int e = 0; e < 6; ++e) EXPECT_EQ(run.Int(1002, e), 7) << c.what;
        EXPECT_EQ(run.Text(1003), "keep") << c.what;
        const std::string text = reports.Text();
        // A positive code must appear in the report text.
        if (c.error > 0) {
            EXPECT_NE(text.find(std::to_string(c.error)), std::string::npos) << c.what << ": " << text;
        } else {
            EXPECT_TRUE(BoxShown("Load Error.")) << c.what;
            EXPECT_EQ(text.find("error"), std::string::npos) << c.what << ": the box is the whole report";
        }
    }
}

// A system variable has a record like any variable: an item loads into it
// after the same type and shape checks, and reading the variable afterwards
// still gives the engine's value.
TEST(SaveData, ItemsLoadIntoTheRecordsOfSystemVariables) {
    // The numbers below 1000 are the engine's system variables, given a type and shape here so
    // that items can load into them.
    const std::string declarations =
        "int $1000 = 42\nfloat $1001 = 2.5\nstr $1002 = \"saved\"\nint $1003[3] = 7\nint $1009 = 0\n"
        "int $15\nfloat $10\nstr $106\nint $50[3]\n";
    // Items 1 to 3 stay cached until the file save of item 4 writes all four into s.sd.
    const std::string saves =
        "SaveData item=1 variable=$1000\nSaveData item=2 variable=$1001\nSaveData item=3 variable=$1002\n"
        "SaveData file=\"s\" item=4 variable=whole($1003)\n";
    struct Case {
        const char* what;
        const char* load;  // item and reference
        uint32_t variable;
        int error;         // 0: loaded
    };
    const Case cases[] = {
        {"an integer into the dropped-file count", "item=1 variable=$15", 15, 0},
        {"a float into pi", "item=2 variable=$10", 10, 0},
        {"a text into the current layer folder", "item=3 variable=$106", 106, 0},
        {"a whole array into the call parameters", "item=4 variable=whole($50)", 50, 0},
        {"an element into an element of a system array", "item=1 variable=$50[2]", 50, 0},
        {"the type is still checked", "item=1 variable=$106", 106, kErrorSaveTypeMismatch},
        {"the shape is still checked", "item=4 variable=$15", 15, kErrorSaveDimensions},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ReportCapture reports;
        SaveRun run(declarations, saves + "LoadSaveData file=\"s\" " + c.load + "\n$1009 = 1\nEndProgram\n");
        if (c.error) {
            EXPECT_TRUE(reports.Has(c.error)) << reports.Text();
            EXPECT_EQ(run.Int(1009), 0);
            // After a refused load the task stops, so there are no records to check.
            continue;
        }
        EXPECT_TRUE(reports.None()) << reports.Text();
        EXPECT_EQ(run.Int(1009), 1) << "the load went on";
        // The record holds what was loaded (looked at before any read, since
        // reading a text system variable stores its value into the record).
        const VariableRecord* r = FindVariableRecord(c.variable);
        ASSERT_NE(r, nullptr);
        switch (c.variable) {
            case 15:
                // The record holds 42 while a read still gives the engine's count.
                EXPECT_EQ(r->intValues.at(0), 42);
                EXPECT_EQ(run.Int(15), 0) << "no file was dropped";
                break;
            case 10:
                EXPECT_EQ(r->doubleValues.at(0), 2.5);
                // The record holds 2.5 while a read gives pi.
                EXPECT_EQ(GetElementDouble(10, 0), 3.141592653589793);
                break;
            case 106: {
                EXPECT_EQ(r->texts.at(0), "saved");
                char folder[kScriptTextCapacity];
                GetSystemVariableString(106, 0, folder);
                EXPECT_NE(std::string(folder), "saved");
                EXPECT_EQ(run.Text(106), folder) << "reading gives the engine's layer folder";
                break;
            }
            case 50:
                // The whole-array load replaces all three elements with the saved 7s. The element
                // load puts item 1's 42 into element 2 only.
                if (std::string(c.load).find("whole") != std::string::npos) {
                    EXPECT_EQ(r->intValues, (std::vector<int64_t>{7, 7, 7}));
                } else {
                    EXPECT_EQ(r->intValues, (std::vector<int64_t>{0, 0, 42}));
                }
                EXPECT_EQ(run.Int(50, 2), 0) << "no call parameter was given";
                break;
        }
    }
}

TEST(SaveData, MissingFileIsReported) {
    ReportCapture reports;
    // No f.sd or none.sd exists, so opening fails before any item is read.
    SaveRun run("int $1000 = 7\n", "LoadSaveData file=\"none\" item=1 variable=$1000\nEndProgram\n");
    EXPECT_TRUE(reports.Has(kErrorSaveOpenFailed));
    EXPECT_EQ(run.Int(1000), 7);
}

TEST(SaveData, DamagedFileIsNotOverwrittenBySave) {
    std::vector<uint8_t> damaged = MakeSaveFile({{1, 0, IntPayload({}, {42})}});
    // The extra byte leaves a partial block behind the last one.
    damaged.push_back(0x11);  // a partial block behind the last one
    ReportCapture reports;
    // Saving item 2 would append to the file, so the engine checks it first and refuses.
    SaveRun run("int $1000 = 3\n", "SaveData file=\"d\" item=2 variable=$1000\nEndProgram\n", {{"d.sd", damaged}});
    EXPECT_TRUE(reports.Has(kErrorSaveDamaged)) << reports.Text();
    // The file must be byte-identical to the damaged one.
    EXPECT_EQ(ReadBytes(run.Save("d.sd")), damaged);
    // Item 2 may remain cached after the refusal.
    FreeSaveItems(-1);
}

}  // namespace

namespace {

// A 24-bit BMP of width x height whose pixel (x, y) has blue x, green y, red seed.
std::vector<uint8_t> SeededBmp(int width, int height, uint8_t seed) {
    // BMP rows are padded to four bytes: width 3 needs 9 bytes and pads to 12, and width 5 pads 15
    // to 16.
    const int row = (3 * width + 3) / 4 * 4;
    std::vector<uint8_t> b;
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { AddU32(b, v); };
    b.push_back('B');
    b.push_back('M');
    // File size is the 54 header bytes (14 file and 40 info) plus the padded rows.
    u32(uint32_t(54 + row * height));
    u32(0);
    u32(54);
    u32(40);
    u32(uint32_t(width));
    // A positive height means rows are stored bottom-up, hence the reversed loop below.
    u32(uint32_t(height));
    u16(1);
    u16(24);
    // Compression, image size, resolutions and palette counts are all zero.
    for (int i = 0; i < 6; ++i) u32(0);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            // Blue is x * 40 and green is y * 40, so pixels differ by position and the two files
            // differ by seed.
            b.push_back(uint8_t(x * 40));
            b.push_back(uint8_t(y * 40));
            b.push_back(seed);
        }
        for (int p = 3 * width; p < row; ++p) b.push_back(0);
    }
    return b;
}

// Looks up a leaf node below the layer tree root, with paths such as "W0/a".
LayerImage* FindLayer(const char* path) { return LayerImageOf(FindNodeByPath(gLayerTreeRoot, path, kNodeLeaf)); }

std::vector<uint8_t> LayerPixels(const LayerImage* image) {
    if (!image || !image->pixels) return {};
    // Four bytes per pixel. This is only called on layers with real pixels; an empty vector stands
    // for no layer or no buffer.
    return std::vector<uint8_t>(image->pixels, image->pixels + 4 * size_t(image->width) * size_t(image->height));
}

struct LayerRun {
    EngineSession session;
    LayerRun(const std::string& body, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& saves = {})
        : session(Body("int $1000 = 0\n", body), "layers") {
        // "a" is 3 x 2 and "b" is 5 x 4, so a load into b shows in its size.
        session.Game().Write("a.bmp", SeededBmp(3, 2, 10));
        session.Game().Write("b.bmp", SeededBmp(5, 4, 200));
        for (const auto& [name, bytes] : saves) session.Game().Write("save/" + name, bytes);
        EXPECT_EQ(session.Start(), 0);
        session.RunFrames(4);
    }
};

// Saves the layer "a" that `makeA` makes as item 1 and loads it into "b".
std::string SaveAndLoadIntoB(const std::string& makeA) {
    return makeA + R"(
SetLayer path="b" order=2 file="b.bmp" x=30
SaveData file="pic" item=1 layer="a"
LoadSaveData file="pic" item=1 layer="b"
$1000 = 1
EndProgram
)";
}

TEST(SaveDataLayers, LayerComesBackWithItsSizeAndPixels) {
    ReportCapture reports;
    LayerRun run(SaveAndLoadIntoB(R"(SetLayer path="a" order=1 file="a.bmp")"));
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    const LayerImage* a = FindLayer("W0/a");
    const LayerImage* b = FindLayer("W0/b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 3);
    EXPECT_EQ(b->height, 2);
    EXPECT_EQ(LayerPixels(b), LayerPixels(a));
    EXPECT_EQ(b->x, 0) << "the restored layer is a new one";

    // The stored record holds the size and no machine pointer.
    const std::vector<uint8_t> file = ReadBytes(run.session.Game().dir / "save" / "pic.sd");
    SaveItemLocation location;
    ASSERT_EQ(LocateSaveItem(file, 1, &location), 0);
    EXPECT_EQ(location.kind, kSaveItemLayer);
    std::vector<uint8_t> payload;
    ASSERT_TRUE(InflateSaveItem(location, &payload));
    // The payload is record size, pixel byte count, the 1536-byte record, then 3 * 2 * 4 = 24
    // pixel bytes.
    ASSERT_EQ(payload.size(), 8 + 1536 + 24u);
    EXPECT_EQ(U32(payload, 0), 1536u);
    EXPECT_EQ(U32(payload, 4), 24u);
    // The record holds the width at offset 112 and the height at 116.
    EXPECT_EQ(U32(payload, 8 + 112), 3u);
    EXPECT_EQ(U32(payload, 8 + 116), 2u);
    // Each of these record offsets must read zero.
    for (size_t at : {144u, 156u, 76u, 504u}) EXPECT_EQ(U32(payload, 8 + at), 0u) << "pointer field at " << at;
}

// A layer item's payload: a record of the given size, the pixel byte count it
// claims and the pixel bytes that follow.
std::vector<uint8_t> LayerPayload(int32_t width, int32_t height, uint32_t pixelBytes, size_t pixelsPresent) {
    std::vector<uint8_t> p;
    AddU32(p, 1536);
    AddU32(p, pixelBytes);
    std::vector<uint8_t> record(1536, 0);
    PutU32(record, 112, uint32_t(width));
    PutU32(record, 116, uint32_t(height));
    p.insert(p.end(), record.begin(), record.end());
    // The pixel bytes are appended after the 8-byte head and the record.
    p.resize(p.size() + pixelsPresent, 0x77);
    return p;
}

// A layer with a side of 0 (or both negative) has no pixels: its item holds
// the record alone, and loading it makes a layer of that size; an item from
// a writer that stored bytes for such a size loads the same.
TEST(SaveDataLayers, ALayerWithoutPixelsSavesAndLoads) {
    const struct {
        int32_t width, height;
    } sizes[] = {{0, 4}, {5, 0}, {-3, -4}, {0, 9000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ReportCapture reports;
        LayerRun run(SaveAndLoadIntoB("SetLayer path=\"a\" order=1 file=\"a.bmp\" width=" +
                                      std::to_string(size.width) + " height=" + std::to_string(size.height)));
        EXPECT_TRUE(reports.None()) << reports.Text();
        EXPECT_EQ(GetElementInt(1000, 0), 1);
        const LayerImage* b = FindLayer("W0/b");
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, size.width);
        EXPECT_EQ(b->height, size.height);
        const std::vector<uint8_t> file = ReadBytes(run.session.Game().dir / "save" / "pic.sd");
        SaveItemLocation location;
        ASSERT_EQ(LocateSaveItem(file, 1, &location), 0);
        std::vector<uint8_t> payload;
        ASSERT_TRUE(InflateSaveItem(location, &payload));
        // The payload ends after the record: no pixel bytes at all.
        ASSERT_EQ(payload.size(), 8 + 1536u) << "the record alone";
        EXPECT_EQ(U32(payload, 4), 0u);
        EXPECT_EQ(int32_t(U32(payload, 8 + 112)), size.width);
        EXPECT_EQ(int32_t(U32(payload, 8 + 116)), size.height);
    }
    ReportCapture reports;
    LayerRun run("SetLayer path=\"a\" order=1 file=\"a.bmp\"\nLoadSaveData file=\"f\" item=1 layer=\"a\"\n"
                 "$1000 = 1\nEndProgram\n",
                 {{"f.sd", MakeSaveFile({{1, 1, LayerPayload(-2, -2, 16, 16)}})}});
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(GetElementInt(1000, 0), 1);
    const LayerImage* a = FindLayer("W0/a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->width, -2);
    EXPECT_EQ(a->height, -2);
}

TEST(SaveDataLayers, BadLayerItemsLeaveTheLayer) {
    std::vector<uint8_t> notARecord = LayerPayload(1, 1, 4, 4);
    // The record size word becomes 1535, one short of what a layer record holds.
    PutU32(notARecord, 0, 1535);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        const char* script;
        int error;
    };
    // Each case loads into layer "a" (3 x 2) or $1000. A refused load must leave a's size alone
    // and stop the task before $1000 = 1.
    const std::vector<Case> cases = {
        {"variable item into a layer", MakeSaveFile({{1, 0, IntPayload({}, {1})}}), "layer=\"a\"", kErrorSaveItemIsVariable},
        {"layer item into a variable", MakeSaveFile({{1, 1, LayerPayload(1, 1, 4, 4)}}), "variable=$1000",
         kErrorSaveItemIsLayer},
        {"not a record", MakeSaveFile({{1, 1, notARecord}}), "layer=\"a\"", kErrorSaveLayerRecord},
        {"pixel count lies", MakeSaveFile({{1, 1, LayerPayload(2, 2, 400, 16)}}), "layer=\"a\"", kErrorSaveDamaged},
        {"pixels missing", MakeSaveFile({{1, 1, LayerPayload(2, 2, 16, 8)}}), "layer=\"a\"", kErrorSaveDamaged},
        {"too wide", MakeSaveFile({{1, 1, LayerPayload(9000, 1, 36000, 36000)}}), "layer=\"a\"", 100010},
        {"too tall", MakeSaveFile({{1, 1, LayerPayload(1, 9000, 36000, 36000)}}), "layer=\"a\"", 100010},
        // A negative pixel count asks for a buffer that no heap gives.
        {"a negative width", MakeSaveFile({{1, 1, LayerPayload(-5, 8, 0, 0)}}), "layer=\"a\"", 104030},
        {"an empty size whose byte count lies", MakeSaveFile({{1, 1, LayerPayload(0, 8, 4, 0)}}), "layer=\"a\"",
         kErrorSaveDamaged},
        {"no such layer", MakeSaveFile({{1, 1, LayerPayload(1, 1, 4, 4)}}), "layer=\"nobody\"", 101250},
    };
    for (const Case& c : cases) {
        ReportCapture reports;
        LayerRun run(std::string("SetLayer path=\"a\" order=1 file=\"a.bmp\"\nLoadSaveData file=\"f\" item=1 ") + c.script +
                         "\n$1000 = 1\nEndProgram\n",
                     {{"f.sd", c.file}});
        EXPECT_TRUE(reports.Has(c.error)) << c.what << reports.Text();
        EXPECT_EQ(GetElementInt(1000, 0), 0) << c.what;
        const LayerImage* a = FindLayer("W0/a");
        ASSERT_NE(a, nullptr) << c.what;
        EXPECT_EQ(a->width, 3) << c.what;
        EXPECT_EQ(a->height, 2) << c.what;
    }
}

}  // namespace
