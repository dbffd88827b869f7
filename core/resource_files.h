// Reading the engine's data files whole: from the memory file cache, the files the
// script compiler handed over, the disk or the packs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

enum ResourceTypeCode : uint8_t {
    kResourceTypeNone = 0, kResourceBmp = 1, kResourcePng = 2, kResourceJpeg = 3,
    kResourceGif = 4, kResourceWav = 5, kResourceOgg = 6, kResourcePsd = 7,
};

enum ResourceLocationKind : uint8_t {
    kLocationNone = 0, kLocationDisk = 1, kLocationPack = 2, kLocationCompilerList = 3,
    kLocationMemoryCache = 4,
};

// Where a named data file was found, and after LoadResourceFile its whole content.
struct ResourceLocator {
    uint32_t size = 0;
    std::vector<uint8_t> buffer;
    uint8_t locationKind = kLocationNone;
    uint8_t type = kResourceTypeNone;
    int32_t packIndexPosition = -1;
    int32_t packNumber = -1;
    uint32_t entryPosition = 0;  // the entry's compression byte, from the pack's data start
    int32_t compilerFileIndex = -1;
    int32_t cacheList = -1;
    int32_t cacheEntry = -1;
    // The cached block found by FindInMemoryFileCache: the locator keeps it alive,
    // so an eviction between the lookup and the read cannot free it.
    std::shared_ptr<const std::vector<uint8_t>> cachedData;
};

inline constexpr int kResourceNameSize = 260;

// Finds an image (kind 0) or sound (kind 1) file, trying the configured extensions
// when the name has none. Returns 0 found, 1 not found, -1 error; `fullName`
// (kResourceNameSize bytes) receives the normalised name with its extension.
int ResolveResourceFile(ResourceLocator* locator, char* fullName, const char* name, uint8_t kind);

// Reads a located file (search = 0) or locates and reads it (search = 1).
// Returns 0, -1 not located, -2 damaged pack data, -3 any other failure.
// `reportErrors` governs only the reports of a failed search.
int LoadResourceFile(ResourceLocator* locator, const char* name, uint8_t reportErrors, uint8_t search);

// One probe sequence over a name exactly as given: memory cache, compiler files,
// then disk and packs (packs first when the executable holds the pack). Clears
// the locator's kind and type first. Returns the location kind found (1..4), 0
// when nothing was found, -2 when a pack could not be opened.
int RunProbeSequence(ResourceLocator* locator, const char* name, uint8_t setDiskType);

// 4 found in the memory file cache (kind, list, entry and type set), else 0.
int FindInMemoryFileCache(ResourceLocator* locator, const char* name);
// 3 found among the compiler's files (kind and index set), else 0.
int FindInCompilerFileList(ResourceLocator* locator, const char* name);
// 1 when the file opens for reading (kind 1; with `setType` the type from the
// extension), else 0.
int ProbeDiskFile(ResourceLocator* locator, const char* path, uint8_t setType);

// The memory file cache: four lists (0..3) of up to 512 files preloaded by the
// file command. Safe to read from the sound thread while the frame thread changes it.
inline constexpr int kMemoryCacheLists = 4;
inline constexpr int kMemoryCacheListSize = 512;
// Preloads `name` (kind 0 image, 1 sound) at the end of `list`; a full list drops
// its oldest entry. `slot` and `listFull` are the caller's view of the list
// (count, count >= 512); the cache uses its own count. Returns 0 or -1.
int CacheFileInMemory(int list, int slot, const char* name, uint8_t kind, uint8_t listFull);
// Removes entry `index` of `list` and closes the gap.
void RemoveCachedFileEntry(int list, int index);
// Number of entries in `list` (0 for a list number outside 0..3).
int MemoryFileCacheCount(int list);
// Empties every list (for tests and a restart).
void ClearMemoryFileCache();

// The published reflected CRC-32.
uint32_t ComputeCrc32(const void* data, size_t length);

// Compares two Shift-JIS names of equal length, ASCII letters without regard to
// case; both bytes of a two-byte character are compared exactly.
bool EqualNamesNoCase(std::string_view a, std::string_view b);
