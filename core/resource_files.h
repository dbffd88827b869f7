// Reading the engine's data files whole: from the memory file cache, the files the
// script compiler handed over, the disk or the packs.
#pragma once
#include <cstddef>
#include <cstdint>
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
    uint32_t entryPosition = 0;
    int32_t compilerFileIndex = -1;
    int32_t cacheList = -1;
    int32_t cacheEntry = -1;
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

// The published reflected CRC-32.
uint32_t ComputeCrc32(const void* data, size_t length);
