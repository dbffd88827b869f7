// The memory file cache: files preloaded by the file command so that later loads
// copy from memory. The frame thread changes it while the sound thread looks
// files up, so every access takes the cache's lock, and a block stays alive as
// long as a locator that found it holds it.
#include <algorithm>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/resource_files.h"

namespace {

struct CachedFile {
    std::string name;  // the full name it was resolved under (lower case, "\", extension)
    uint32_t type;
    std::shared_ptr<const std::vector<uint8_t>> data;
};

struct MemoryFileCache {
    std::shared_mutex lock;
    std::vector<CachedFile> lists[kMemoryCacheLists];
};

MemoryFileCache& Cache() {
    static MemoryFileCache cache;
    return cache;
}

bool ValidList(int list) { return list >= 0 && list < kMemoryCacheLists; }

}  // namespace

int FindInMemoryFileCache(ResourceLocator* locator, const char* name) {
    MemoryFileCache& cache = Cache();
    std::shared_lock hold(cache.lock);
    std::string_view wanted(name);
    for (int l = 0; l < kMemoryCacheLists; ++l) {
        const auto& list = cache.lists[l];
        for (size_t i = 0; i < list.size(); ++i) {
            if (!EqualNamesNoCase(list[i].name, wanted)) continue;
            locator->locationKind = kLocationMemoryCache;
            locator->cacheList = l;
            locator->cacheEntry = int32_t(i);
            locator->type = uint8_t(list[i].type);
            locator->cachedData = list[i].data;
            return 4;
        }
    }
    return 0;
}

int MemoryFileCacheCount(int list) {
    if (!ValidList(list)) return 0;
    MemoryFileCache& cache = Cache();
    std::shared_lock hold(cache.lock);
    return int(cache.lists[list].size());
}

void RemoveCachedFileEntry(int list, int index) {
    if (!ValidList(list)) return;
    MemoryFileCache& cache = Cache();
    std::unique_lock hold(cache.lock);
    auto& entries = cache.lists[list];
    if (index < 0 || size_t(index) >= entries.size()) return;
    entries.erase(entries.begin() + index);
}

void ClearMemoryFileCache() {
    MemoryFileCache& cache = Cache();
    std::unique_lock hold(cache.lock);
    for (auto& l : cache.lists) l.clear();
}

int CacheFileInMemory(int list, int slot, const char* name, uint8_t kind, uint8_t listFull) {
    (void)slot;
    (void)listFull;
    if (!ValidList(list)) return -1;
    ResourceLocator locator;
    char fullName[kResourceNameSize];
    int found = ResolveResourceFile(&locator, fullName, name, kind);
    if (found < 0) return -1;
    if (found > 0) return 0;

    MemoryFileCache& cache = Cache();
    if (locator.locationKind == kLocationMemoryCache && locator.cacheList == list) {
        // Already in this list: it only moves to the end.
        std::unique_lock hold(cache.lock);
        auto& entries = cache.lists[list];
        auto it = std::find_if(entries.begin(), entries.end(),
                               [&](const CachedFile& f) { return f.data == locator.cachedData; });
        if (it != entries.end()) std::rotate(it, it + 1, entries.end());
        return 0;
    }
    if (LoadResourceFile(&locator, fullName, 1, 0) != 0) return -1;
    CachedFile file{fullName, locator.type,
                    std::make_shared<const std::vector<uint8_t>>(std::move(locator.buffer))};
    std::unique_lock hold(cache.lock);
    auto& entries = cache.lists[list];
    if (entries.size() >= size_t(kMemoryCacheListSize)) entries.erase(entries.begin());
    entries.push_back(std::move(file));
    return 0;
}
