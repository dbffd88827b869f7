/*
 * Locates named resources and loads them into a locator's buffer. A probe sequence tries the
 * memory cache and then the compiler file list. It then tries disk files and packs, in the order
 * set by gExeAppendix.packsBeforeDisk, and records where the name was found. LoadResourceFile then
 * copies or reads the bytes from that place. Pack entries are read from a 17-byte head, checked or
 * repaired against their adler32, and inflated with zlib when compressed.
 */
#include "core/resource_files.h"

#include <zlib.h>

#include <cstring>
#include <new>
#include <string>

#include "core/compiler_link.h"
#include "core/config_files.h"
#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/file_holder.h"
#include "core/named_trees.h"
#include "core/pack_files.h"
#include "core/shift_jis.h"
#include "platform/host_files.h"


CompilerFileList gCompilerFileList;

// CRC-32 as zlib computes it, started from 0.
uint32_t ComputeCrc32(const void* data, size_t length) {
    return uint32_t(crc32_z(0L, static_cast<const Bytef*>(data), length));
}

// Lengths are compared first. ASCII letters fold to lower case, but both bytes of a two-byte
// character must match exactly, since a trail byte may fall in the A to Z range.
bool EqualNamesNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        uint8_t x = uint8_t(a[i]), y = uint8_t(b[i]);
        if (IsLeadByte(x)) {
            if (x != y) return false;
            if (i + 1 < a.size()) {
                if (a[i + 1] != b[i + 1]) return false;
                ++i;
            }
            continue;
        }
        if (x >= 'A' && x <= 'Z') x = uint8_t(x + 32);
        if (y >= 'A' && y <= 'Z') y = uint8_t(y + 32);
        if (x != y) return false;
    }
    return true;
}

// Linear search: the first case-insensitive match wins and yields 3, with the entry's index stored
// in the locator.
int FindInCompilerFileList(ResourceLocator* locator, const char* name) {
    std::string_view wanted(name);
    const auto& entries = gCompilerFileList.entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!EqualNamesNoCase(entries[i].name, wanted)) continue;
        locator->locationKind = kLocationCompilerList;
        locator->compilerFileIndex = int32_t(i);
        return 3;
    }
    return 0;
}

// The name counts as found when the path exists and opens for reading; the file is closed at once.
// With setType, the type comes from the first matching extension, otherwise it stays none; for
// example "bg.PNG" gives kResourcePng.
int ProbeDiskFile(ResourceLocator* locator, const char* path, uint8_t setType) {
    // A folder opens for reading on this system, but it is no data file.
    if (!HostFileExists(path)) return 0;
    FILE* f = OpenHostFile(path, "rb");
    if (!f) return 0;
    std::fclose(f);
    locator->locationKind = kLocationDisk;
    if (setType) {
        static constexpr struct {
            const char* extension;
            uint8_t type;
        } kTypes[] = {{".bmp", kResourceBmp}, {".png", kResourcePng}, {".jpg", kResourceJpeg},
                      {".gif", kResourceGif}, {".psd", kResourcePsd}, {".wav", kResourceWav},
                      {".ogg", kResourceOgg}};
        locator->type = kResourceTypeNone;
        for (const auto& t : kTypes)
            if (EndsWithNoCase(path, t.extension)) {
                locator->type = t.type;
                break;
            }
    }
    return 1;
}

// Each probe returns 0 when it does not find the name, so the first non-zero result, found or
// failed, ends the sequence. When the executable holds the pack, packs are searched before disk
// files; otherwise they are searched after them.
int RunProbeSequence(ResourceLocator* locator, const char* name, uint8_t setDiskType) {
    locator->locationKind = kLocationNone;
    locator->type = kResourceTypeNone;
    if (int r = FindInMemoryFileCache(locator, name)) return r;
    if (int r = FindInCompilerFileList(locator, name)) return r;
    if (gExeAppendix.packsBeforeDisk) {
        if (int r = FindInPackFiles(locator, name)) return r;
        return ProbeDiskFile(locator, name, setDiskType);
    }
    if (int r = ProbeDiskFile(locator, name, setDiskType)) return r;
    return FindInPackFiles(locator, name);
}

namespace {

// The name in the form the probes compare: "." and ".." components resolved, a
// leading ":" dropped, lower case, "\" separators. False after an error.
bool NormaliseResourceName(const char* name, std::string* out) {
    char resolved[kNodePathSize] = {};
    if (ResolveNodePath(resolved, name, "", 1) < 0) return false;
    *out = resolved;
    LowercaseAsciiInPlace(out->data());
    // Steps one whole character at a time, skipping the trail bytes the table gives, so only a '/'
    // that starts a character becomes '\'.
    for (size_t i = 0; i < out->size(); i += 1 + kCharByteLengthTable[uint8_t((*out)[i])])
        if ((*out)[i] == '/') (*out)[i] = '\\';
    return true;
}

// Truncates to kResourceNameSize - 1 bytes and always terminates the result.
void CopyName(char* out, const std::string& name) {
    size_t n = std::min(name.size(), size_t(kResourceNameSize - 1));
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}

// A zero-filled resize. An allocation failure or an oversized request leaves the block empty and
// returns false instead of throwing.
bool Allocate(std::vector<uint8_t>* block, size_t size) {
    try {
        block->assign(size, 0);
        return true;
    } catch (const std::bad_alloc&) {
        block->clear();
        return false;
    } catch (const std::length_error&) {
        block->clear();
        return false;
    }
}

// The largest size a zlib stream of `stored` bytes can inflate to.
uint64_t MaxInflatedSize(uint32_t stored) { return uint64_t(stored) * 1032 + 64; }

// The 17-byte head holds the compression (0 stored, 1 zlib), the full size, the stored size, the
// data offset and the expected adler32, each little-endian. Returns 0 on success and -2 after
// reporting damage. Returns -3 when the pack cannot be opened, the compression is unknown or
// memory runs out.
int ReadPackEntry(ResourceLocator* locator, const char* name) {
    std::string packPath = PackOpenPath(locator->packNumber);
    FileHolder holder;
    if (!OpenPackFile(&holder, locator->packNumber)) {
        ReportError(kErrorPackOpenFailed, kFatal, packPath);
        return -3;
    }
    auto damaged = [&] {
        ReportError(kErrorPackEntryDamaged, kFatal, packPath, name);
        return -2;
    };
    uint8_t head[17];
    if (!SeekFileHolder(&holder, locator->entryPosition) || ReadFileBytes(&holder, head, sizeof head) != sizeof head)
        return damaged();
    auto u32 = [&](int at) {
        return uint32_t(head[at]) | uint32_t(head[at + 1]) << 8 | uint32_t(head[at + 2]) << 16 |
               uint32_t(head[at + 3]) << 24;
    };
    uint8_t compression = head[0];
    uint32_t fullSize = u32(1), storedSize = u32(5), offset = u32(9), expected = u32(13);
    if (compression > 1) {
        ReportError(kErrorPackOpenFailed, kFatal, packPath);
        return -3;
    }
    uint32_t bytesOnDisk = compression == 0 ? fullSize : storedSize;
    // Rejects an entry whose data would run past the pack's data; the 64-bit sum keeps offset plus
    // size from wrapping.
    if (uint64_t(offset) + bytesOnDisk > holder.dataLength) return damaged();
    // Example: 100 stored bytes may claim at most 103,264 inflated bytes; a larger claim is
    // treated as damage before anything is allocated.
    if (compression == 1 && fullSize > MaxInflatedSize(storedSize)) return damaged();
    if (!Allocate(&locator->buffer, fullSize)) {
        ReportError(kErrorFileOutOfMemory, kFatal, name);
        return -3;
    }
    if (!SeekFileHolder(&holder, offset)) return damaged();

    if (compression == 0) {
        if (ReadFileBytes(&holder, locator->buffer.data(), fullSize) != fullSize) return damaged();
        // Verified straight after the read, while the holder still stands just past the data,
        // where the recovery record begins.
        if (VerifyOrRepairBlock(&holder, locator->buffer.data(), fullSize, expected, name) < 0) return damaged();
        return 0;
    }
    std::vector<uint8_t> stream;
    if (!Allocate(&stream, storedSize)) {
        ReportError(kErrorFileOutOfMemory, kFatal, name);
        return -3;
    }
    if (ReadFileBytes(&holder, stream.data(), storedSize) != storedSize) return damaged();
    // On a data error the stream is repaired once from its recovery record and inflated again; a
    // second data error is damage.
    for (int attempt = 0;; ++attempt) {
        // Passes the buffer's capacity, so uncompress reports Z_BUF_ERROR if the stream would
        // produce more.
        uLongf produced = fullSize;
        int z = uncompress(locator->buffer.data(), &produced, stream.data(), storedSize);
        if (z == Z_OK) {
            // A stream shorter than the entry says would leave the rest as zeros.
            if (produced != fullSize) return damaged();
            return 0;
        }
        if (z == Z_DATA_ERROR) {
            if (attempt > 0) return damaged();
            if (VerifyOrRepairBlock(&holder, stream.data(), storedSize, expected, name) < 0) return damaged();
            continue;
        }
        if (z == Z_BUF_ERROR) {
            ReportError(kErrorUnpackBufferTooSmall, kFatal, name);
            return -2;
        }
        ReportError(kErrorUnpackOutOfMemory, kFatal, name);
        return -2;
    }
}

int ReadDiskFile(ResourceLocator* locator, const char* name) {
    FileHolder holder;
    if (!OpenFileHolder(&holder, name)) {
        ReportError(kErrorFileUnreadable, kFatal, name);
        return -3;
    }
    uint64_t length = holder.dataLength;
    // The locator's size field is 32-bit, so longer files are refused.
    if (length > UINT32_MAX) {
        ReportError(kErrorFileUnreadable, kFatal, name);
        return -3;
    }
    if (!Allocate(&locator->buffer, size_t(length))) {
        ReportError(kErrorFileOutOfMemory, kFatal, name);
        return -3;
    }
    // A file that shrank while it was read is reported like one that cannot be read.
    if (ReadFileBytes(&holder, locator->buffer.data(), size_t(length)) != length) {
        ReportError(kErrorFileUnreadable, kFatal, name);
        return -3;
    }
    return 0;
}

int CopyBlock(ResourceLocator* locator, const char* name, const uint8_t* data, size_t size) {
    if (!Allocate(&locator->buffer, size)) {
        ReportError(kErrorFileOutOfMemory, kFatal, name);
        return -3;
    }
    if (size) std::memcpy(locator->buffer.data(), data, size);
    return 0;
}

}  // namespace

// Kind 0 is an image and kind 1 a sound; any other kind gives -1. Returns 0 when found, 1 when not
// found or the name is too long, and -1 on an error. fullName holds the last name tried, cut to
// the name size.
int ResolveResourceFile(ResourceLocator* locator, char* fullName, const char* name, uint8_t kind) {
    if (kind > 1) return -1;
    std::string base;
    if (!NormaliseResourceName(name, &base)) return -1;
    static constexpr const char* kImageExtensions[] = {".bmp", ".png", ".jpg", ".gif"};
    static constexpr const char* kSoundExtensions[] = {".wav", ".ogg"};
    bool hasExtension = false;
    if (kind == 0) {
        for (const char* e : kImageExtensions) hasExtension |= EndsWithNoCase(base.c_str(), e);
    } else {
        for (const char* e : kSoundExtensions) hasExtension |= EndsWithNoCase(base.c_str(), e);
    }
    CopyName(fullName, base);
    if (hasExtension) {
        // A name that would not fit the name buffer can never be found.
        if (base.size() >= size_t(kResourceNameSize)) return 1;
        int r = RunProbeSequence(locator, base.c_str(), 1);
        // Maps the probe's codes: negative becomes -1, found becomes 0, not found becomes 1.
        return r < 0 ? -1 : r > 0 ? 0 : 1;
    }
    static constexpr const char* kImageOrder[] = {nullptr, ".png", ".bmp", ".jpg", ".gif"};
    static constexpr const char* kSoundOrder[] = {nullptr, ".ogg", ".wav"};
    // The configuration lists extension codes in the order they are tried, and codes out of range
    // are skipped. Example: an image order of 2, 1, 0, 0 tries base.bmp, then base.png.
    const uint8_t* order = kind == 0 ? gConfig.imageExtensionOrder : gConfig.soundExtensionOrder;
    int codes = kind == 0 ? 4 : 2;
    for (int i = 0; i < codes; ++i) {
        uint8_t code = order[i];
        const char* extension = nullptr;
        if (kind == 0 && code >= 1 && code <= 4) extension = kImageOrder[code];
        if (kind == 1 && code >= 1 && code <= 2) extension = kSoundOrder[code];
        if (!extension) continue;
        std::string candidate = base + extension;
        CopyName(fullName, candidate);
        if (candidate.size() >= size_t(kResourceNameSize)) continue;
        int r = RunProbeSequence(locator, candidate.c_str(), 1);
        if (r < 0) return -1;
        if (r > 0) return 0;
    }
    return 1;
}

// With search set, the name is probed first; without it, the locator must already hold a location
// from an earlier probe. Returns 0 with the buffer and size filled, -1 when the search fails, or
// the reader's negative code.
int LoadResourceFile(ResourceLocator* locator, const char* name, uint8_t reportErrors, uint8_t search) {
    locator->buffer.clear();
    locator->size = 0;
    if (search) {
        int r = RunProbeSequence(locator, name, 0);
        if (r <= 0) {
            if (reportErrors) {
                // A result of 0 means the name was found nowhere. A negative result is reported as
                // a pack that could not be opened, named by the locator's pack number.
                if (r == 0)
                    ReportError(kErrorFileMissing, kFatal, name);
                else
                    ReportError(kErrorPackOpenFailed, kFatal, PackOpenPath(locator->packNumber));
            }
            return -1;
        }
    }
    // Stays -3, with no report, for an unknown location, a cache entry without data or a compiler
    // index out of range.
    int result = -3;
    switch (locator->locationKind) {
        case kLocationMemoryCache:
            if (locator->cachedData)
                result = CopyBlock(locator, name, locator->cachedData->data(), locator->cachedData->size());
            break;
        case kLocationCompilerList: {
            size_t i = size_t(locator->compilerFileIndex);
            if (locator->compilerFileIndex >= 0 && i < gCompilerFileList.entries.size()) {
                const CompilerFileEntry& e = gCompilerFileList.entries[i];
                result = CopyBlock(locator, name, e.data, e.size);
            }
            break;
        }
        case kLocationDisk:
            result = ReadDiskFile(locator, name);
            break;
        case kLocationPack:
            result = ReadPackEntry(locator, name);
            break;
        default:
            break;
    }
    // A failed load releases the buffer's memory, not just its contents.
    if (result != 0) {
        locator->buffer.clear();
        locator->buffer.shrink_to_fit();
        return result;
    }
    locator->size = uint32_t(locator->buffer.size());
    return 0;
}
