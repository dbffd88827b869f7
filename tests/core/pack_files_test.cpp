/*
 * Tests pack discovery and loading. InitPackFiles scans the game folder and its pac folder for
 * .qpf packs, registers update packs last, and refuses broken or duplicate packs with reports.
 * LoadResourceFile then reads entries that are stored plain or compressed with zlib, repairing
 * damage when a recovery record exists. Packs are built in memory with WritePackImage, whose
 * optional layout output gives the offsets that the damage tests patch. Packs appended to the
 * executable are found by ProbeExecutableAppendix, which must run before InitPackFiles, and are
 * read before disk files.
 */
#include "core/pack_files.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/program_paths.h"
#include "core/resource_files.h"
#include "tests/support/game_folder.h"
#include "tools/lib/pack_writer.h"

namespace {

// One source file for the writer: compress chooses zlib storage, and recovery adds a recovery
// record.
PackSourceFile Entry(const std::string& name, const std::string& text, bool compress = false,
                     bool recovery = false) {
    PackSourceFile f;
    f.name = name;
    f.data = Bytes(text);
    f.compress = compress;
    f.recovery = recovery;
    return f;
}

// A writer failure fails the test but still returns whatever out holds; layout, when given,
// receives each entry's offsets.
std::vector<uint8_t> Pack(const std::vector<PackSourceFile>& files, uint32_t version = kPackWriterVersion,
                          std::vector<PackEntryLayout>* layout = nullptr) {
    std::vector<uint8_t> out;
    std::string error;
    EXPECT_TRUE(WritePackImage(files, version, &out, &error, layout)) << error;
    return out;
}

// Loads a name through the full probe sequence; the text read, or "<rN>" for result N.
std::string LoadProbed(const char* name, uint8_t report = 1) {
    // Any nonzero load result becomes "<rN>", so results and texts compare as strings.
    ResourceLocator loc;
    int r = LoadResourceFile(&loc, name, report, 1);
    if (r != 0) return "<r" + std::to_string(r) + ">";
    return std::string(loc.buffer.begin(), loc.buffer.end());
}

std::string Pattern(size_t size, uint8_t seed) {
    std::string s(size, '\0');
    // i*7 alone would repeat every 256 bytes; the i>>5 term adds 8 more over each 256-byte span,
    // so neighbouring spans differ.
    for (size_t i = 0; i < size; ++i) s[i] = char(uint8_t(seed + i * 7 + (i >> 5)));
    return s;
}

}  // namespace

// Only the folder root and pac are scanned, so packs in sub and in pac/pac are not registered, and
// notes.txt is ignored. Stored paths start with ".\" and use backslashes.
TEST(PackScan, RootAndPacFoundSubfoldersNot) {
    GameFolder game("packs");
    game.Write("a.qpf", Pack({Entry("a.txt", "in a")}));
    game.Write("pac/b.qpf", Pack({Entry("b.txt", "in b")}));
    game.Write("sub/x.qpf", Pack({Entry("x.txt", "in x")}));
    game.Write("pac/pac/y.qpf", Pack({Entry("y.txt", "in y")}));
    game.Write("notes.txt", "not a pack");
    ASSERT_EQ(InitPackFiles(), 0);
    ASSERT_EQ(gPackPaths.size(), 2u);
    EXPECT_EQ(gPackPaths[0], ".\\a.qpf");
    EXPECT_EQ(gPackPaths[1], ".\\pac\\b.qpf");
    EXPECT_EQ(gPackEntryTotal, 2u);
    EXPECT_EQ(LoadProbed("a.txt"), "in a");
    EXPECT_EQ(LoadProbed("b.txt"), "in b");
    // Names that exist only in packs that were not scanned are not found (result -1).
    EXPECT_EQ(LoadProbed("x.txt", 0), "<r-1>");
    EXPECT_EQ(LoadProbed("y.txt", 0), "<r-1>");
    EXPECT_EQ(gExeAppendix.dataIsPacked, 0);
}

TEST(PackScan, CompiledConfigurationMarksTheDataPacked) {
    GameFolder game("packs");
    game.Write("data.qpf", Pack({Entry("QVBIN\\QVCFG.QBN", "cfg")}));
    ASSERT_EQ(InitPackFiles(), 0);
    EXPECT_EQ(gExeAppendix.dataIsPacked, 1);
}

TEST(PackScan, UpdatePacksOverrideAndRegisterLast) {
    GameFolder game("packs");
    game.Write("base.qpf", Pack({Entry("data\\x.txt", "old"), Entry("data\\y.txt", "base y")}));
    game.Write("update1.qpf", Pack({Entry("data\\y.txt", "root update1")}));
    game.Write("PAC/update1.qpf", Pack({Entry("data\\y.txt", "pac update1")}));
    game.Write("PAC/Update2.QPF", Pack({Entry("data\\x.txt", "new")}));
    game.Write("zzz.qpf", Pack({Entry("z.txt", "z")}));
    ASSERT_EQ(InitPackFiles(), 0);
    ASSERT_EQ(gPackPaths.size(), 4u);
    EXPECT_EQ(gPackPaths[0], ".\\base.qpf");
    EXPECT_EQ(gPackPaths[1], ".\\zzz.qpf");
    EXPECT_EQ(gPackPaths[2], ".\\pac\\update1.qpf");
    EXPECT_EQ(gPackPaths[3], ".\\pac\\update2.qpf");
    EXPECT_EQ(LoadProbed("data\\x.txt"), "new");
    EXPECT_EQ(LoadProbed("data\\y.txt"), "pac update1");
}

TEST(PackScan, RefusedPacks) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
        int result;
        int code;
    };
    // An empty pack whose entry count is then patched.
    std::vector<uint8_t> tooManyEntries = Pack({});
    tooManyEntries[8] = 0xA0;  // 100000 entries claimed
    tooManyEntries[9] = 0x86;
    tooManyEntries[10] = 0x01;
    // Byte 12 set to 0xFF makes the table claim to reach beyond the pack.
    std::vector<uint8_t> tableTooBig = Pack({Entry("a.txt", "a")});
    tableTooBig[12] = 0xFF;
    // A count of 3 when the table holds one entry.
    std::vector<uint8_t> countTooBig = Pack({Entry("a.txt", "a")});
    countTooBig[8] = 3;
    const Case cases[] = {
        {"same name in two base packs",
         {{"a.qpf", Pack({Entry("same.txt", "1")})}, {"b.qpf", Pack({Entry("SAME.TXT", "2")})}}, -1, 104150},
        {"version 233", {{"old.qpf", Pack({Entry("a.txt", "a")}, 233)}}, -1, 104120},
        {"100000 entries", {{"big.qpf", tooManyEntries}}, -1, 104140},
        {"table beyond the pack", {{"t.qpf", tableTooBig}}, -1, 104120},
        {"more entries than the table holds", {{"c.qpf", countTooBig}}, -1, 104120},
        {"a .qpf without the magic is skipped", {{"fake.qpf", Bytes("PK\x03\x04 not a pack")}, {"tiny.qpf", {}}}, 0, 0},
    };
    // Each case gets a fresh folder; result -1 must come with its report code, and 0 with no
    // reports at all.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game("packs");
        for (auto& [name, bytes] : c.files) game.Write(name, bytes);
        ReportCapture reports;
        EXPECT_EQ(InitPackFiles(), c.result);
        if (c.code)
            EXPECT_TRUE(reports.Has(c.code)) << reports.Text();
        else
            EXPECT_TRUE(reports.None()) << reports.Text();
    }
}

// With 100 packs present InitPackFiles fails with 104130, so fewer than 100 are accepted.
TEST(PackScan, TheHundredthPackIsRefused) {
    GameFolder game("packs");
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "p%03d.qpf", i);
        game.Write(name, Pack({Entry("f" + std::to_string(i), "x")}));
    }
    ReportCapture reports;
    EXPECT_EQ(InitPackFiles(), -1);
    EXPECT_TRUE(reports.Has(104130)) << reports.Text();
}

// The lookup returns 2 for a pack hit, takes the type from the extension and gives the pack's
// index; the name is hashed exactly as passed, so the uppercase form returns 0 even though the
// duplicate check above ignores case.
TEST(PackLookup, NameIsHashedAsPassed) {
    GameFolder game("packs");
    game.Write("a.qpf", Pack({Entry("bg\\sky.png", "sky")}));
    ASSERT_EQ(InitPackFiles(), 0);
    ResourceLocator loc;
    EXPECT_EQ(FindInPackFiles(&loc, "bg\\sky.png"), 2);
    EXPECT_EQ(loc.type, kResourcePng);
    EXPECT_EQ(loc.packNumber, 0);
    EXPECT_EQ(FindInPackFiles(&loc, "BG\\SKY.PNG"), 0);
}

TEST(PackLookup, MissingPackIsReportedWithItsPath) {
    GameFolder game("packs");
    game.Write("a.qpf", Pack({Entry("a.txt", "a")}));
    ASSERT_EQ(InitPackFiles(), 0);
    // The pack is deleted after the scan, so its path is still registered but the file is gone.
    std::filesystem::remove(game.dir / "a.qpf");
    ResourceLocator loc;
    // The lookup gives -2, and loading turns that into -1 with report 901040.
    EXPECT_EQ(FindInPackFiles(&loc, "a.txt"), -2);
    ReportCapture reports;
    EXPECT_EQ(LoadResourceFile(&loc, "a.txt", 1, 1), -1);
    EXPECT_TRUE(reports.Has(901040)) << reports.Text();
}

// Bytes 2048, 2050 and 3071 share a block that recovery can repair, and 4999 falls in the short
// last block; 10 and 2000 lie in different blocks, so repair fails with -2 and report 104100.
TEST(PackEntries, StoredZlibAndRecovery) {
    struct Case {
        const char* what;
        bool compress, recovery;
        std::vector<size_t> damage;  // offsets into the stored bytes to flip
        const char* result;          // "ok" or the load result
        int code;
    };
    const Case cases[] = {
        {"stored", false, false, {}, "ok", 0},
        {"zlib", true, false, {}, "ok", 0},
        {"stored, one bad byte repaired", false, true, {1500}, "ok", 0},
        {"stored, several bad bytes in one block repaired", false, true, {2048, 2050, 3071}, "ok", 0},
        {"stored, bad byte in the short last block", false, true, {4999}, "ok", 0},
        {"stored, two bad blocks", false, true, {10, 2000}, "<r-2>", 104100},
        {"stored, no recovery record", false, false, {10}, "<r-2>", 104100},
        {"zlib, one bad byte repaired", true, true, {5}, "ok", 0},
        {"zlib, no recovery record", true, false, {5}, "<r-2>", 104100},
    };
    const std::string text = Pattern(5000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game("entries");
        std::vector<PackEntryLayout> layout;
        std::vector<uint8_t> pack =
            Pack({Entry("one.bin", "1"), Entry("data.bin", text, c.compress, c.recovery)}, kPackWriterVersion, &layout);
        // layout[1] is data.bin, because one.bin comes first. Offsets are clamped to the stored
        // size, and each damaged byte is flipped by XOR with 0x5A.
        for (size_t d : c.damage) pack[layout[1].dataOffset + std::min<size_t>(d, layout[1].storedSize - 1)] ^= 0x5A;
        game.Write("a.qpf", pack);
        ASSERT_EQ(InitPackFiles(), 0);
        ReportCapture reports;
        std::string got = LoadProbed("data.bin", 0);
        EXPECT_EQ(got == text ? std::string("ok") : got, c.result);
        if (c.code)
            EXPECT_TRUE(reports.Has(c.code)) << reports.Text();
        else
            EXPECT_TRUE(reports.None()) << reports.Text();
        // The undamaged neighbour still loads after the failure.
        EXPECT_EQ(LoadProbed("one.bin"), "1");
    }
}

// Each case corrupts one field of the only entry, and the load must fail with a report rather than
// read past the pack.
TEST(PackEntries, DamagedEntryFieldsAreRefusedNotReadPast) {
    struct Case {
        const char* what;
        size_t field;  // offset after the name: 1 compression, 2 full size, 6 stored size, 10 data offset
        uint32_t value;
        const char* result;
        int code;
    };
    const Case cases[] = {
        {"compression 2", 1, 2, "<r-3>", 901040},
        {"full size past the end", 2, 1u << 30, "<r-2>", 104100},
        {"data offset past the end", 10, 0xFFFFFFF0u, "<r-2>", 104100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game("entries");
        std::vector<PackEntryLayout> layout;
        std::vector<uint8_t> pack = Pack({Entry("e.bin", "entry data")}, kPackWriterVersion, &layout);
        // The offset depends on the five-character name "e.bin"; it must change if the name does.
        size_t at = layout[0].entryOffset + 5 + 5 + c.field;
        // The compression field is one byte; the others are 32-bit little-endian.
        if (c.field == 1)
            pack[at] = uint8_t(c.value);
        else
            for (int b = 0; b < 4; ++b) pack[at + b] = uint8_t(c.value >> (8 * b));
        game.Write("a.qpf", pack);
        ASSERT_EQ(InitPackFiles(), 0);
        ReportCapture reports;
        EXPECT_EQ(LoadProbed("e.bin", 0), c.result);
        EXPECT_TRUE(reports.Has(c.code)) << reports.Text();
    }
}

TEST(PackEntries, ZlibEntryLongerThanItsStreamIsDamaged) {
    GameFolder game("entries");
    std::vector<PackEntryLayout> layout;
    std::vector<uint8_t> pack = Pack({Entry("z.bin", Pattern(3000, 1), true)}, kPackWriterVersion, &layout);
    size_t fullAt = layout[0].entryOffset + 5 + 5 + 2;
    // 3000 is below 65536, so its upper two bytes are already zero, and writing only the low two
    // bytes of 3100 gives a full size of 3100.
    pack[fullAt] = uint8_t(3100 & 0xFF);  // claims 3100 bytes; the stream gives 3000
    pack[fullAt + 1] = uint8_t(3100 >> 8);
    game.Write("a.qpf", pack);
    ASSERT_EQ(InitPackFiles(), 0);
    ReportCapture reports;
    EXPECT_EQ(LoadProbed("z.bin", 0), "<r-2>");
    EXPECT_TRUE(reports.Has(104100)) << reports.Text();
}

TEST(AppendedPack, FoundFirstAndDiskPacksIgnored) {
    GameFolder game("exe");
    std::vector<uint8_t> exe = Bytes("\x7f" "ELF pretend executable");
    std::vector<uint8_t> preview = Bytes("BM preview bitmap");
    std::vector<uint8_t> pack = Pack({Entry("qvbin\\qvcfg.qbn", "cfg from exe"), Entry("both.txt", "from the pack")});
    game.Write("game", AppendPackToExecutable(exe, pack, preview));
    game.Write("both.txt", "from the disk");
    game.Write("disk.txt", "only on disk");
    game.Write("other.qpf", Pack({Entry("other.txt", "other")}));

    ProbeExecutableAppendix();
    EXPECT_EQ(gExeAppendix.appendixOffset, exe.size());
    EXPECT_EQ(gExeAppendix.packsBeforeDisk, 1);
    EXPECT_EQ(gExeAppendix.dataIsPacked, 1);
    EXPECT_EQ(gExeAppendix.screenSaver, 1);
    std::vector<uint8_t> bitmap;
    ASSERT_TRUE(ReadAppendixPreview(&bitmap));
    EXPECT_EQ(bitmap, preview);

    ASSERT_EQ(InitPackFiles(), 0);
    EXPECT_EQ(gPackPaths.size(), 1u);
    EXPECT_EQ(LoadProbed("both.txt"), "from the pack");
    EXPECT_EQ(LoadProbed("qvbin\\qvcfg.qbn"), "cfg from exe");
    EXPECT_EQ(LoadProbed("disk.txt"), "only on disk");
    EXPECT_EQ(LoadProbed("other.txt", 0), "<r-1>");
}

TEST(AppendedPack, WithoutPreviewIsNoScreenSaver) {
    GameFolder game("exe");
    game.Write("game", AppendPackToExecutable(Bytes("exe"), Pack({Entry("a.txt", "a")}), {}));
    ProbeExecutableAppendix();
    EXPECT_EQ(gExeAppendix.packsBeforeDisk, 1);
    EXPECT_EQ(gExeAppendix.screenSaver, 0);
    std::vector<uint8_t> bitmap;
    EXPECT_FALSE(ReadAppendixPreview(&bitmap));
}

TEST(AppendedPack, ExecutablesWithoutAValidBlockHaveNone) {
    // Builds an executable ending in the locator magic, then r and check as 32-bit little-endian
    // values; the offset-past-end case passes ~r as the check, unlike the mismatch case.
    auto withTrailer = [](uint32_t r, uint32_t check) {
        std::vector<uint8_t> exe = Bytes("plain executable bytes, long enough");
        exe.insert(exe.end(), kAppendixLocatorMagic, kAppendixLocatorMagic + 8);
        for (uint32_t v : {r, check})
            for (int b = 0; b < 4; ++b) exe.push_back(uint8_t(v >> (8 * b)));
        return exe;
    };
    std::vector<uint8_t> good = AppendPackToExecutable(Bytes("exe"), Pack({Entry("a.txt", "a")}), {});
    std::vector<uint8_t> badMagic = good;
    badMagic[3] = 'X';  // "QVER" no longer at R
    // The appendix starts at 3 after "exe"; the case expects these two patched bytes to make the
    // preview larger than the file.
    std::vector<uint8_t> previewTooLong = good;
    previewTooLong[3 + 8] = 0xFF;
    previewTooLong[3 + 9] = 0xFF;
    const std::pair<const char*, std::vector<uint8_t>> cases[] = {
        {"no trailer", Bytes("just an executable")},
        {"empty file", {}},
        {"offset past the end", withTrailer(5000, ~5000u)},
        {"check does not match", withTrailer(4, 4)},
        {"no QVER at the offset", badMagic},
        {"preview larger than the file", previewTooLong},
    };
    // A bad block must leave no appendix and raise no reports, so the disk pack is used.
    for (auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        GameFolder game("exe");
        game.Write("game", bytes);
        game.Write("a.qpf", Pack({Entry("a.txt", "from disk pack")}));
        ReportCapture reports;
        ProbeExecutableAppendix();
        EXPECT_EQ(gExeAppendix.packsBeforeDisk, 0);
        EXPECT_EQ(gExeAppendix.screenSaver, 0);
        ASSERT_EQ(InitPackFiles(), 0);
        EXPECT_EQ(LoadProbed("a.txt"), "from disk pack");
        EXPECT_TRUE(reports.None()) << reports.Text();
    }
}

TEST(PackScan, DuplicateCheckComparesDecodedNames) {
    // 0xA5 (a half-width katakana) and 0x85 complement to 'Z' and 'z': folding the
    // stored bytes would call these two different names equal.
    GameFolder game("packs");
    std::vector<PackEntryLayout> layoutA, layoutB;
    std::vector<uint8_t> a = Pack({Entry("\xA5" "a.txt", "first")}, kPackWriterVersion, &layoutA);
    std::vector<uint8_t> b = Pack({Entry("\x85" "a.txt", "second")}, kPackWriterVersion, &layoutB);
    // Give both entries the same hash, as a collision would.
    std::memcpy(&b[layoutB[0].entryOffset], &a[layoutA[0].entryOffset], 4);
    game.Write("a.qpf", a);
    game.Write("b.qpf", b);
    ReportCapture reports;
    ASSERT_EQ(InitPackFiles(), 0);
    // The entries share a hash, but their decoded names differ, so no duplicate is reported.
    EXPECT_TRUE(reports.None()) << reports.Text();
    EXPECT_EQ(LoadProbed("\xA5" "a.txt"), "first");
}
