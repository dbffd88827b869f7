/*
 * Tests how resource names resolve to files and how their bytes load. ResolveResourceFile takes a
 * bare name and tries each code of the image or sound extension order in gConfig, checking the
 * memory cache, the compiler file list, loose disk files and packs for that extension before
 * moving on to the next one. It also lower-cases the name, resolves dot components and writes it
 * with backslashes. Because that state is global, each case first sets it with the helpers below.
 * LoadResourceFile then reads whatever the locator points at into loc->buffer.
 */
#include "core/resource_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/compiler_link.h"
#include "core/config_files.h"
#include "core/pack_files.h"
#include "tests/support/game_folder.h"
#include "tools/lib/pack_writer.h"

namespace {

// Both arrays are zeroed before the copy, so codes from an earlier case never linger after the new
// list. memcpy is unchecked, so each vector must fit its array. The codes as these tests use them:
// images 1 png, 2 bmp, 3 jpg, 4 gif; sounds 1 ogg, 2 wav.
void SetOrders(std::vector<uint8_t> image, std::vector<uint8_t> sound) {
    std::memset(gConfig.imageExtensionOrder, 0, sizeof gConfig.imageExtensionOrder);
    std::memset(gConfig.soundExtensionOrder, 0, sizeof gConfig.soundExtensionOrder);
    std::memcpy(gConfig.imageExtensionOrder, image.data(), image.size());
    std::memcpy(gConfig.soundExtensionOrder, sound.data(), sound.size());
}

// Packs the name/text pairs with the current writer version and writes the image into the game
// folder as file. The ASSERT inside this void helper returns only from the helper.
void WritePack(const GameFolder& game, const std::string& file,
               const std::vector<std::pair<std::string, std::string>>& entries) {
    std::vector<PackSourceFile> files;
    for (auto& [name, text] : entries) {
        PackSourceFile f;
        f.name = name;
        f.data = Bytes(text);
        files.push_back(f);
    }
    std::vector<uint8_t> pack;
    std::string error;
    ASSERT_TRUE(WritePackImage(files, kPackWriterVersion, &pack, &error)) << error;
    game.Write(file, pack);
}

// Serialises the pairs into the block BuildCompilerFileList parses. Each file is a little-endian
// 32-bit name length that counts the terminating zero, then the name and that zero, then a 32-bit
// text length and the text. For example, "a.png" with "compiler" gives 6, "a.png\0", 8,
// "compiler".
void SetCompilerFiles(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<uint8_t> block;
    auto put = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b) block.push_back(uint8_t(v >> (8 * b)));
    };
    for (auto& [name, text] : files) {
        put(uint32_t(name.size() + 1));
        block.insert(block.end(), name.begin(), name.end());
        block.push_back(0);
        put(uint32_t(text.size()));
        block.insert(block.end(), text.begin(), text.end());
    }
    ASSERT_TRUE(BuildCompilerFileList(block, uint32_t(files.size()), &gCompilerFileList));
}

// The "<failed>" marker makes a load failure show in the string comparison instead of leaving
// stale buffer bytes.
std::string Read(ResourceLocator* loc, const char* name) {
    if (LoadResourceFile(loc, name, 1, 0) != 0) return "<failed>";
    return std::string(loc->buffer.begin(), loc->buffer.end());
}

}  // namespace

// 0xCBF43926 is the standard CRC-32 check value for "123456789", and empty input gives 0.
TEST(Crc32, PublishedCheckValue) {
    EXPECT_EQ(ComputeCrc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(ComputeCrc32("", 0), 0u);
}

TEST(ResolveResource, ProbeAndExtensionOrders) {
    // Each row lists files on disk, in a pack, in the compiler list and in the memory cache, plus
    // the expected return (0 found, 1 not found), normalised name, location kind and contents.
    struct Case {
        const char* what;
        std::vector<uint8_t> imageOrder;
        std::vector<std::pair<std::string, std::string>> disk, pack, compiler, cache;
        const char* name;
        int result;
        const char* fullName;
        uint8_t kind;
        const char* text;
    };
    const Case cases[] = {
        {"a.bmp on disk after a.png was probed everywhere", {1, 2, 3, 4}, {{"a.bmp", "disk bmp"}}, {}, {}, {}, "a", 0,
         "a.bmp", kLocationDisk, "disk bmp"},
        {"a.png in a pack wins over a.bmp on disk", {1, 2, 3, 4}, {{"a.bmp", "disk bmp"}}, {{"a.png", "pack png"}}, {},
         {}, "a", 0, "a.png", kLocationPack, "pack png"},
        {"the order decides", {2, 1, 3, 4}, {{"a.png", "disk png"}, {"a.bmp", "disk bmp"}}, {}, {}, {}, "a", 0,
         "a.bmp", kLocationDisk, "disk bmp"},
        {"unknown codes are skipped", {9, 0, 4}, {{"a.gif", "gif"}}, {}, {}, {}, "a", 0, "a.gif", kLocationDisk, "gif"},
        {"disk before a pack", {1}, {{"a.png", "disk"}}, {{"a.png", "pack"}}, {}, {}, "a", 0, "a.png", kLocationDisk,
         "disk"},
        {"compiler files before disk", {1}, {{"a.png", "disk"}}, {}, {{"a.png", "compiler"}}, {}, "a", 0, "a.png",
         kLocationCompilerList, "compiler"},
        {"cache before compiler files", {1}, {}, {}, {{"a.png", "compiler"}}, {{"a.png", "cache"}}, "a", 0, "a.png",
         kLocationMemoryCache, "cache"},
        {"names are normalised", {1}, {{"bg/sub/a.png", "deep"}}, {}, {}, {}, "Bg/Sub/A.PNG", 0, "bg\\sub\\a.png",
         kLocationDisk, "deep"},
        {"dot components resolved, a leading colon dropped", {1}, {{"bg/a.png", "dots"}}, {}, {}, {},
         ":x/../Bg/./A", 0, "bg\\a.png", kLocationDisk, "dots"},
        {"files found in any letter case", {1}, {{"Img/Pic.PNG", "mixed"}}, {}, {}, {}, "img/pic", 0,
         "img\\pic.png", kLocationDisk, "mixed"},
        {".psd is no image extension", {1, 2}, {{"x.psd.bmp", "psd bmp"}}, {}, {}, {}, "x.psd", 0, "x.psd.bmp",
         kLocationDisk, "psd bmp"},
        {"not found keeps the last extension", {1, 2, 3}, {}, {}, {}, {}, "none", 1, "none.jpg", 0, nullptr},
        {"a name with an extension is probed once", {1}, {{"b.jpg", "jpg"}}, {}, {}, {}, "b.jpg", 0, "b.jpg",
         kLocationDisk, "jpg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameFolder game("resolve");
        // The sound order is fixed because these cases resolve images only (type 0).
        SetOrders(c.imageOrder, {1, 2});
        for (auto& [name, text] : c.disk) game.Write(name, text);
        if (!c.pack.empty()) WritePack(game, "data.qpf", c.pack);
        // Runs after the pack is written and must return 0 even when the case has no pack.
        ASSERT_EQ(InitPackFiles(), 0);
        // Each cache file is written, cached and then deleted from disk, so a hit can only come
        // from memory.
        for (auto& [name, text] : c.cache) {
            game.Write(name, text);
            ASSERT_EQ(CacheFileInMemory(0, 0, name.c_str(), 0, 0), 0);
            std::filesystem::remove(game.dir / name);
        }
        // Called on every case, with an empty list when the case has none.
        SetCompilerFiles(c.compiler);
        ResourceLocator loc;
        char fullName[kResourceNameSize];
        // For example, in "not found keeps the last extension", order {1,2,3} with nothing present
        // tries none.png, none.bmp and none.jpg, then returns 1 with fullName left at "none.jpg"
        // and kind 0.
        ASSERT_EQ(ResolveResourceFile(&loc, fullName, c.name, 0), c.result);
        EXPECT_STREQ(fullName, c.fullName);
        EXPECT_EQ(loc.locationKind, c.kind);
        if (c.text) {
            EXPECT_EQ(Read(&loc, fullName), c.text);
        }
    }
}

// Type 1 uses the sound order {2,1}, so "se" finds se.wav before se.ogg. A name that already has
// .OGG is probed as given and typed Ogg. Type 2 is refused with -1.
TEST(ResolveResource, TypesSoundsAndKinds) {
    GameFolder game("resolve");
    SetOrders({1, 2, 3, 4}, {2, 1});
    game.Write("se.wav", "wav");
    game.Write("se.ogg", "ogg");
    game.Write("pic.JPG", "jpg");
    ResourceLocator loc;
    char fullName[kResourceNameSize];
    ASSERT_EQ(ResolveResourceFile(&loc, fullName, "se", 1), 0);
    EXPECT_STREQ(fullName, "se.wav");
    EXPECT_EQ(loc.type, kResourceWav);
    ASSERT_EQ(ResolveResourceFile(&loc, fullName, "SE.OGG", 1), 0);
    EXPECT_EQ(loc.type, kResourceOgg);
    EXPECT_EQ(ResolveResourceFile(&loc, fullName, "se", 2), -1);
    // A folder is not a file.
    std::filesystem::create_directories(game.dir / "dir.png");
    // A directory matching the name counts as not found, so the result is 1.
    EXPECT_EQ(ResolveResourceFile(&loc, fullName, "dir.png", 0), 1);
}

// Judging by the three cases, the third argument decides whether a missing file is reported
// (104060). A file that was located but cannot be read returns -3 and is always reported (104010).
TEST(LoadResource, ReportsOnlyWhatTheCallerAsksFor) {
    GameFolder game("load");
    {
        ReportCapture reports;
        ResourceLocator loc;
        EXPECT_EQ(LoadResourceFile(&loc, "missing.bin", 0, 1), -1);
        EXPECT_TRUE(reports.None()) << reports.Text();
    }
    {
        ReportCapture reports;
        ResourceLocator loc;
        EXPECT_EQ(LoadResourceFile(&loc, "missing.bin", 1, 1), -1);
        EXPECT_TRUE(reports.Has(104060)) << reports.Text();
    }
    {
        // Located, then gone before the read: a read failure is reported regardless.
        game.Write("gone.bin", "x");
        ResourceLocator loc;
        // RunProbeSequence only locates, so the file can be deleted between locating and loading
        // while loc still points at disk.
        ASSERT_EQ(RunProbeSequence(&loc, "gone.bin", 0), kLocationDisk);
        std::filesystem::remove(game.dir / "gone.bin");
        ReportCapture reports;
        EXPECT_EQ(LoadResourceFile(&loc, "gone.bin", 0, 0), -3);
        EXPECT_TRUE(reports.Has(104010)) << reports.Text();
        EXPECT_TRUE(loc.buffer.empty());
    }
    {
        game.Write("empty.bin", "");
        ResourceLocator loc;
        // An empty file loads successfully with size 0.
        EXPECT_EQ(LoadResourceFile(&loc, "empty.bin", 1, 1), 0);
        EXPECT_EQ(loc.size, 0u);
    }
}

// Fills list 1 with f0 through f(n-1), passing the list's current count as the second argument
// each time.
TEST(MemoryCache, EvictsTheOldestAndMovesRepeatsToTheEnd) {
    GameFolder game("cache");
    SetOrders({1}, {1});
    // The <= writes one file more than the list holds. That extra file is f512, so the test relies
    // on the list size being 512.
    for (int i = 0; i <= kMemoryCacheListSize; ++i) game.Write("f" + std::to_string(i) + ".png", std::to_string(i));
    for (int i = 0; i < kMemoryCacheListSize; ++i)
        ASSERT_EQ(CacheFileInMemory(1, MemoryFileCacheCount(1), ("f" + std::to_string(i)).c_str(), 0, 0), 0);
    EXPECT_EQ(MemoryFileCacheCount(1), kMemoryCacheListSize);
    // f0 again: only moves to the end, so f1 becomes the oldest.
    ASSERT_EQ(CacheFileInMemory(1, kMemoryCacheListSize, "f0", 0, 1), 0);
    EXPECT_EQ(MemoryFileCacheCount(1), kMemoryCacheListSize);
    // The list is full, so adding f512 evicts the oldest entry, f1, because f0 was moved to the
    // end.
    ASSERT_EQ(CacheFileInMemory(1, kMemoryCacheListSize, "f512", 0, 1), 0);
    EXPECT_EQ(MemoryFileCacheCount(1), kMemoryCacheListSize);
    ResourceLocator loc;
    // f0 now sits at n-2 and f512 at n-1. A hit returns 4 and a miss returns 0.
    EXPECT_EQ(FindInMemoryFileCache(&loc, "f0.png"), 4);
    EXPECT_EQ(loc.cacheEntry, kMemoryCacheListSize - 2);
    EXPECT_EQ(FindInMemoryFileCache(&loc, "f512.png"), 4);
    EXPECT_EQ(loc.cacheEntry, kMemoryCacheListSize - 1);
    EXPECT_EQ(FindInMemoryFileCache(&loc, "f1.png"), 0);
    EXPECT_EQ(FindInMemoryFileCache(&loc, "F2.PNG"), 4);  // case is ignored
    // Reads through the locator set by the F2.PNG lookup.
    EXPECT_EQ(Read(&loc, "f2.png"), "2");
}

TEST(MemoryCache, OtherListsAndBadInput) {
    GameFolder game("cache");
    SetOrders({1}, {1});
    game.Write("a.png", "A");
    ASSERT_EQ(CacheFileInMemory(0, 0, "a", 0, 0), 0);
    std::filesystem::remove(game.dir / "a.png");
    ASSERT_EQ(CacheFileInMemory(2, 0, "a", 0, 0), 0);  // copied from list 0
    EXPECT_EQ(MemoryFileCacheCount(0), 1);
    EXPECT_EQ(MemoryFileCacheCount(2), 1);
    ResourceLocator loc;
    // Reports list 0 even though list 2 also holds a.png.
    EXPECT_EQ(FindInMemoryFileCache(&loc, "a.png"), 4);
    EXPECT_EQ(loc.cacheList, 0);
    EXPECT_EQ(CacheFileInMemory(0, 1, "nothing", 0, 0), 0);  // not found: nothing cached
    EXPECT_EQ(MemoryFileCacheCount(0), 1);
    // List numbers outside 0..3 return -1 and cache nothing.
    EXPECT_EQ(CacheFileInMemory(4, 0, "a", 0, 0), -1);
    EXPECT_EQ(CacheFileInMemory(-1, 0, "a", 0, 0), -1);
    RemoveCachedFileEntry(0, 0);
    EXPECT_EQ(MemoryFileCacheCount(0), 0);
    RemoveCachedFileEntry(7, 0);  // ignored
}

// The reader looks up every seventh file and loads it while the main thread keeps preloading into
// list 3. With kFiles being 88 more than the list holds, every preload after the list fills evicts
// an entry. Each hit is checked by size and by its last byte, 'a'+i%26, so bytes from a replaced
// entry count as wrongReads.
TEST(MemoryCache, ReadersOnAnotherThreadSurviveEvictions) {
    GameFolder game("cache");
    SetOrders({1}, {1});
    constexpr int kFiles = kMemoryCacheListSize + 88;
    for (int i = 0; i < kFiles; ++i) game.Write("s" + std::to_string(i) + ".png", std::string(4096, char('a' + i % 26)));
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0}, wrongReads{0};
    std::thread reader([&] {
        while (!stop) {
            for (int i = 0; i < kFiles; i += 7) {
                ResourceLocator loc;
                std::string name = "s" + std::to_string(i) + ".png";
                // An entry can be evicted between the lookup and the load, so a failed load is
                // skipped rather than counted.
                if (FindInMemoryFileCache(&loc, name.c_str()) == 4 && LoadResourceFile(&loc, name.c_str(), 1, 0) == 0) {
                    if (loc.buffer.size() != 4096 || loc.buffer[4095] != uint8_t('a' + i % 26)) ++wrongReads;
                    ++reads;
                }
            }
        }
    });
    // A list of 512 fills and then evicts on every further preload.
    auto started = std::chrono::steady_clock::now();
    // Runs at least two full rounds, then continues until the reader has 200 good reads or 5
    // seconds pass.
    for (int round = 0; round < 2 || (reads < 200 && std::chrono::steady_clock::now() - started < std::chrono::seconds(5));
         ++round)
        for (int i = 0; i < kFiles; ++i) CacheFileInMemory(3, 0, ("s" + std::to_string(i)).c_str(), 0, 0);
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(wrongReads.load(), 0) << "a reader got another file's bytes";
}
