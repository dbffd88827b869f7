/*
 * Finds the data packs, either appended to the executable or as ".qpf" files in "pac" folders, and
 * builds one hash index of all their entries. InitPackFiles relies on ProbeExecutableAppendix
 * having filled gExeAppendix. It registers each pack, checking its header and counting its
 * entries, and BuildPackIndex then reads every entry table into gPackIndex, sorted by hash.
 * FindInPackFiles looks a name up by its ComputeCrc32 hash and confirms it against the stored
 * name. VerifyOrRepairBlock checks a loaded block's adler32 and may rebuild damaged bytes from a
 * parity record.
 */
#include "core/pack_files.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/program_paths.h"
#include "core/scramble_keys.h"
#include "core/shift_jis.h"
#include "platform/host_files.h"

ExeAppendixState gExeAppendix;
std::vector<PackIndexEntry> gPackIndex;
std::vector<std::string> gPackPaths;
uint32_t gPackEntryTotal = 0;
std::string gUpdatePackPaths[9];

namespace {

// Little-endian 32-bit load, used for every pack and appendix header field.
uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Offsets count from the holder's data start, so inside the executable's pack 0 is the pack's
// first byte.
bool ReadAt(FileHolder* holder, uint64_t offset, void* out, size_t count) {
    return SeekFileHolder(holder, offset) && ReadFileBytes(holder, out, count) == count;
}

// Compares exactly `length` bytes of both texts without regard to case.
bool EqualNamesNoCase(const uint8_t* a, const uint8_t* b, size_t length) {
    return ::EqualNamesNoCase(std::string_view(reinterpret_cast<const char*>(a), length),
                            std::string_view(reinterpret_cast<const char*>(b), length));
}

bool IsUpdatePackName(std::string_view fileName, int* number) {
    // "update1" .. "update9", any case, with or without ".qpf".
    if (fileName.size() < 7) return false;
    static constexpr char kBase[] = "update";
    for (int i = 0; i < 6; ++i) {
        char c = fileName[i];
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
        if (c != kBase[i]) return false;
    }
    char digit = fileName[6];
    if (digit < '1' || digit > '9') return false;
    std::string_view rest = fileName.substr(7);
    if (!rest.empty()) {
        if (rest.size() != 4) return false;
        std::string ext(rest);
        LowercaseAsciiInPlace(ext.data());
        if (ext != ".qpf") return false;
    }
    *number = digit - '0';
    return true;
}

// The base file name (no folder, no extension) of a pack path.
std::string_view BaseFileName(std::string_view path) {
    size_t start = 0;
    // Steps by whole characters, adding the extra byte count kCharByteLengthTable gives, so a
    // trail byte equal to "\" does not end a folder name.
    for (size_t i = 0; i < path.size(); i += 1 + kCharByteLengthTable[uint8_t(path[i])])
        if (path[i] == '\\' || path[i] == '/') start = i + 1;
    std::string_view base = path.substr(start);
    size_t dot = base.rfind('.');
    return dot == std::string_view::npos ? base : base.substr(0, dot);
}

// Reads the header fields of the appended block, checking that everything it
// points at lies inside the executable (before the locator trailer).
struct AppendixHeader {
    uint32_t offset = 0, packOffset = 0, previewSize = 0;
    uint64_t fileSize = 0;
    bool valid = false;
};

// The locator trailer at the file's end holds a magic, the appendix offset r and r's complement.
// The header at r holds its own magic, the pack offset counted from r and the preview size. Any
// failed check leaves valid false, and offset is set only after r passes its checks.
AppendixHeader ReadAppendix() {
    AppendixHeader h;
    FileHolder holder;
    if (!OpenFileHolder(&holder, gProgramPaths.executablePath)) return h;
    h.fileSize = holder.dataLength;
    // A file too short for a trailer still reports its size; offset stays 0.
    if (h.fileSize < kAppendixLocatorSize) return h;
    uint64_t end = h.fileSize - kAppendixLocatorSize;
    uint8_t locator[kAppendixLocatorSize];
    if (!ReadAt(&holder, end, locator, sizeof locator)) return h;
    if (std::memcmp(locator, kAppendixLocatorMagic, 8) != 0) return h;
    uint32_t r = LoadU32(locator + 8);
    // The stored complement must match, and r must point into the part before the trailer.
    if (LoadU32(locator + 12) != ~r || r == 0 || r >= end) return h;
    h.offset = r;
    uint8_t head[kAppendixHeaderSize];
    if (uint64_t(r) + sizeof head > end || !ReadAt(&holder, r, head, sizeof head)) return h;
    if (LoadU32(head) != kAppendixMagic) return h;
    h.packOffset = LoadU32(head + 4);
    h.previewSize = LoadU32(head + 8);
    uint64_t previewEnd = uint64_t(r) + kAppendixHeaderSize + h.previewSize;
    uint64_t packStart = uint64_t(r) + h.packOffset;
    // The pack offset must be at least the header size, and both the preview's end and the pack's
    // start must lie before the trailer.
    h.valid = previewEnd <= end && h.packOffset >= kAppendixHeaderSize && packStart <= end;
    return h;
}

}  // namespace

uint32_t ReadAppendixOffset() { return ReadAppendix().offset; }

uint64_t ReadAppendixHeader() {
    AppendixHeader h = ReadAppendix();
    if (h.valid) {
        gExeAppendix.packOffset = h.packOffset;
        gExeAppendix.previewSize = h.previewSize;
        // screenSaver is set exactly when a preview is present.
        gExeAppendix.screenSaver = h.previewSize > 0 ? 1 : 0;
    }
    // The size is stored even for an invalid appendix; ExecutablePackSpan later compares the open
    // file's length with it.
    gExeAppendix.executableSize = h.fileSize;
    return h.fileSize;
}

int HasAppendix() { return ReadAppendix().valid ? 1 : 0; }

void ProbeExecutableAppendix() {
    // Each probe starts from a cleared state, so no earlier result carries over.
    gExeAppendix = ExeAppendixState{};
    uint32_t r = ReadAppendixOffset();
    gExeAppendix.appendixOffset = r;
    uint64_t size = ReadAppendixHeader();
    if (r != 4 && r > 0 && size > 0 && r != size && HasAppendix()) {
        // Both flags are set together: data then counts as packed, and every pack open goes to the
        // executable.
        gExeAppendix.dataIsPacked = 1;
        gExeAppendix.packsBeforeDisk = 1;
    }
}

bool ReadAppendixPreview(std::vector<uint8_t>* out) {
    AppendixHeader h = ReadAppendix();
    if (!h.valid || h.previewSize == 0) return false;
    FileHolder holder;
    if (!OpenFileHolder(&holder, gProgramPaths.executablePath)) return false;
    out->resize(h.previewSize);
    // The preview follows the header directly, at r plus the header size.
    return ReadAt(&holder, uint64_t(h.offset) + kAppendixHeaderSize, out->data(), out->size());
}

bool ExecutablePackSpan(uint64_t fileSize, uint64_t* start, uint64_t* length) {
    // The probe at start-up has checked the block: every later open of the
    // executable's pack only checks that the file is still the one probed.
    const ExeAppendixState& e = gExeAppendix;
    // Example: appendix at 1000 with packOffset 64 in a 5000-byte file gives start 1064 and length
    // 5000 - kAppendixLocatorSize - 1064.
    if (e.packsBeforeDisk && e.executableSize == fileSize) {
        *start = uint64_t(e.appendixOffset) + e.packOffset;
        *length = fileSize - kAppendixLocatorSize - *start;
        return true;
    }
    AppendixHeader h = ReadAppendix();
    if (!h.valid || h.fileSize != fileSize) return false;
    *start = uint64_t(h.offset) + h.packOffset;
    *length = fileSize - kAppendixLocatorSize - *start;
    return true;
}

std::string PackOpenPath(int pack) {
    // In this mode every pack number opens the executable.
    if (gExeAppendix.packsBeforeDisk) return gProgramPaths.executablePath;
    if (pack < 0 || size_t(pack) >= gPackPaths.size()) return {};
    const std::string& path = gPackPaths[size_t(pack)];
    // The packs were found relative to the program folder; once the compiler link
    // has moved the current folder to its data folder they are reached from there.
    if (gExeAppendix.dataIsPacked || path.empty() || path[0] == '\\' || path[0] == '/') return path;
    std::string_view rest = path;
    if (rest.starts_with(".\\")) rest.remove_prefix(2);
    return std::string(gProgramPaths.programFolder) + std::string(rest);
}

bool OpenPackFile(FileHolder* holder, int pack) {
    if (gExeAppendix.packsBeforeDisk) return OpenExecutablePackHolder(holder);
    return OpenFileHolder(holder, PackOpenPath(pack));
}

void ResetPackFiles() {
    gPackIndex.clear();
    gPackPaths.clear();
    gPackEntryTotal = 0;
    for (auto& p : gUpdatePackPaths) p.clear();
}

int RegisterPackFile(const char* path) {
    // Checked before a slot is taken, so the path list never grows past kMaxPackFiles.
    if (gPackPaths.size() >= size_t(kMaxPackFiles)) {
        ReportError(kErrorTooManyPacks, kFatal, kMaxPackFiles);
        return -1;
    }
    // The path is pushed first because OpenPackFile finds a file by its slot; every refusal pops
    // it again, so a refused file leaves no slot behind.
    gPackPaths.emplace_back(path);
    int slot = int(gPackPaths.size()) - 1;
    auto refuse = [&](int result) {
        gPackPaths.pop_back();
        return result;
    };
    FileHolder holder;
    if (!OpenPackFile(&holder, slot)) {
        ReportError(kErrorPackOpenFailed, kFatal, PackOpenPath(slot));
        return refuse(-2);
    }
    uint8_t head[12];
    // The first 12 bytes hold the magic, the version and the entry count. A wrong magic means the
    // file is not a pack: it is skipped with result 0 and no report.
    if (ReadFileBytes(&holder, head, sizeof head) != sizeof head || LoadU32(head) != kPackMagic)
        return refuse(0);  // not a pack: skipped without a word
    if (LoadU32(head + 4) < kPackMinimumVersion) {
        ReportError(kErrorPackVersion, kFatal, path);
        return refuse(-1);
    }
    // The sum is taken in 64 bits, so a huge entry count cannot wrap under the limit.
    uint64_t total = uint64_t(gPackEntryTotal) + LoadU32(head + 8);
    if (total >= kMaxPackEntries) {
        ReportError(kErrorTooManyPackEntries, kFatal, int(kMaxPackEntries));
        return refuse(-1);
    }
    if (gPackPaths.size() >= size_t(kMaxPackFiles)) {
        ReportError(kErrorTooManyPacks, kFatal, kMaxPackFiles);
        return refuse(-1);
    }
    // Only an accepted pack adds its entries to the total, which later sizes the index.
    gPackEntryTotal = uint32_t(total);
    return 0;
}

// Breadth-first, starting at `root` with depth 1. Only subfolders named "pac" in any case are
// entered, and only while the current folder's depth is within depthLimit. Example: with
// depthLimit 1, "pac" below the root is scanned but "pac\pac" is not.
int ScanPackFolders(int depthLimit, const char* root) {
    struct Folder {
        std::string path;
        int depth;
    };
    constexpr size_t kMaxFolders = 1000;
    std::deque<Folder> queue;
    queue.push_back({root, 1});
    // `queued` counts every folder ever queued, the root included, for the limit of 1000.
    size_t queued = 1;
    for (size_t next = 0; next < queue.size(); ++next) {
        Folder folder = queue[next];
        bool ok = false;
        std::vector<HostDirectoryEntry> entries = ListHostDirectory(folder.path, &ok);
        // A folder that cannot be listed is skipped without a report.
        if (!ok) continue;
        for (const HostDirectoryEntry& e : entries) {
            if (!e.isDirectory) {
                if (e.name.size() < 4 || !EndsWithNoCase(e.name.c_str(), ".qpf")) continue;
                std::string path = folder.path + "\\" + e.name;
                // Stored paths are in ASCII lower case.
                LowercaseAsciiInPlace(path.data());
                int update = 0;
                // Update packs are only noted here, one per digit, and a later file with the same
                // digit replaces an earlier one. InitPackFiles registers them after every other
                // pack.
                if (IsUpdatePackName(e.name, &update)) {
                    gUpdatePackPaths[update - 1] = path;
                } else if (RegisterPackFile(path.c_str()) < 0) {
                    return -1;
                }
                continue;
            }
            std::string lower = e.name;
            LowercaseAsciiInPlace(lower.data());
            if (lower != "pac" || folder.depth > depthLimit) continue;
            if (queued >= kMaxFolders) {
                ReportErrorNoArgs(kErrorTooManyPackFolders, kFatal);
                return -1;
            }
            if (folder.depth >= 32) {
                ReportErrorNoArgs(kErrorPackFoldersTooDeep, kFatal);
                return -1;
            }
            queue.push_back({folder.path + "\\" + e.name, folder.depth + 1});
            ++queued;
        }
    }
    return 0;
}

void SortPackIndex() {
    // Entries are sorted by hash alone, and std::sort is not stable, so entries with equal hashes
    // can come in any order.
    std::sort(gPackIndex.begin(), gPackIndex.end(),
              [](const PackIndexEntry& a, const PackIndexEntry& b) { return a.hash < b.hash; });
}

namespace {

// Reads pack `pack`'s entry table and appends its entries to the index,
// detecting duplicates and update overrides. `names` holds the decoded name of
// every index entry so far. 0, or -1 after a report.
int IndexPack(int pack, std::vector<std::string>* names,
              std::unordered_map<uint32_t, std::vector<uint32_t>>* byHash) {
    FileHolder holder;
    if (!OpenPackFile(&holder, pack)) {
        ReportError(kErrorPackOpenFailed, kFatal, PackOpenPath(pack));
        return -1;
    }
    uint8_t head[kPackHeaderSize];
    if (!ReadAt(&holder, 0, head, sizeof head)) {
        ReportError(kErrorPackVersion, kFatal, gPackPaths[size_t(pack)]);
        return -1;
    }
    // The entry count is at byte 8 and the table size at byte 12, and the table directly follows
    // the header.
    uint32_t count = LoadU32(head + 8), tableSize = LoadU32(head + 12);
    // A table that does not fit in the pack, or cannot hold its entries, is not
    // a pack this engine can read.
    if (uint64_t(kPackHeaderSize) + tableSize > holder.dataLength ||
        uint64_t(count) * kPackEntryFixedSize > tableSize) {
        ReportError(kErrorPackVersion, kFatal, gPackPaths[size_t(pack)]);
        return -1;
    }
    std::vector<uint8_t> table(tableSize);
    if (!ReadAt(&holder, kPackHeaderSize, table.data(), table.size())) {
        ReportError(kErrorPackVersion, kFatal, gPackPaths[size_t(pack)]);
        return -1;
    }
    // The whole table is in memory now, so the pack is closed before parsing.
    CloseFileHolder(&holder);

    int update = 0;
    // Update status comes from the pack's base file name, whatever its folder.
    bool isUpdate = IsUpdatePackName(BaseFileName(gPackPaths[size_t(pack)]), &update);
    size_t at = 0;
    for (uint32_t n = 0; n < count; ++n) {
        // Each entry is checked against the rest of the table before its bytes are read.
        if (table.size() - at < kPackEntryFixedSize) {
            ReportError(kErrorPackVersion, kFatal, gPackPaths[size_t(pack)]);
            return -1;
        }
        uint32_t hash = LoadU32(&table[at]);
        // An entry is a 4-byte hash, a length code at +4 and then the name's bytes. The name's
        // length is read from gPackNameLengthTable at 255 minus the code.
        uint8_t length = gPackNameLengthTable[255 - table[at + 4]];
        if (table.size() - at < kPackEntryFixedSize + length) {
            ReportError(kErrorPackVersion, kFatal, gPackPaths[size_t(pack)]);
            return -1;
        }
        std::string name(length, '\0');
        // Each stored byte is complemented back into the name.
        for (uint8_t i = 0; i < length; ++i) name[i] = char(~table[at + 5 + i]);
        // Meeting this name in any pack marks the data as packed.
        if (length == 15 && EqualNamesNoCase(reinterpret_cast<const uint8_t*>(name.data()),
                                             reinterpret_cast<const uint8_t*>("qvbin\\qvcfg.qbn"), 15))
            gExeAppendix.dataIsPacked = 1;

        // Names are compared decoded: folding the letters of the complemented
        // bytes would match unrelated Shift-JIS bytes.
        auto found = byHash->find(hash);
        if (found != byHash->end()) {
            // The loop walks a copy because the edits below change the hash lists, possibly this
            // very list, and may rehash the map.
            for (uint32_t j : std::vector<uint32_t>(found->second)) {
                const std::string& other = (*names)[j];
                if (other.size() != name.size() ||
                    !EqualNamesNoCase(reinterpret_cast<const uint8_t*>(other.data()),
                                      reinterpret_cast<const uint8_t*>(name.data()), name.size()))
                    continue;
                // A name held twice is an error unless the pack now being indexed is an update
                // pack.
                if (!isUpdate) {
                    ReportError(kErrorDuplicatePackEntry, kNonFatal, name);
                    return -1;
                }
                // The update pack's entry hides the earlier one: its hash no longer
                // matches any lookup of the name.
                uint32_t& old = gPackIndex[j].hash;
                auto& list = (*byHash)[old];
                list.erase(std::find(list.begin(), list.end(), j));
                // The hidden entry moves to hash 0, or to 1 when its hash was 0. Either way its
                // new hash differs from this name's hash, so a lookup of this name passes it by.
                old = old == 0 ? 1 : 0;
                (*byHash)[old].push_back(j);
            }
        }
        uint32_t index = uint32_t(gPackIndex.size());
        // position is the entry's offset within the pack and points at its length code; the header
        // size plus the table offset plus 4 skips the hash.
        gPackIndex.push_back({hash, pack, uint32_t(kPackHeaderSize + at + 4)});
        names->push_back(std::move(name));
        (*byHash)[hash].push_back(index);
        at += kPackEntryFixedSize + length;
    }
    return 0;
}

}  // namespace

int InitPackFiles() {
    // Every list starts empty, so a later call rebuilds everything.
    ResetPackFiles();
    gPackPaths.reserve(kMaxPackFiles);
    if (gExeAppendix.packsBeforeDisk) {
        // The executable itself is then the only pack.
        if (RegisterPackFile(gProgramPaths.executablePath) < 0) return -1;
    } else {
        if (ScanPackFolders(1, ".") < 0) return -1;
        // Update packs are registered last, so their entries are indexed after the ones they hide.
        // Their results are not checked, so a refused update pack does not stop start-up.
        for (const std::string& update : gUpdatePackPaths)
            if (!update.empty()) RegisterPackFile(update.c_str());
    }
    return BuildPackIndex();
}

int BuildPackIndex() {
    gPackIndex.clear();
    // gPackEntryTotal, summed during registration, sizes the index in advance.
    gPackIndex.reserve(gPackEntryTotal);
    std::vector<std::string> names;
    names.reserve(gPackEntryTotal);
    // byHash maps each hash to the index positions that carry it; it and `names` exist only while
    // the index is built.
    std::unordered_map<uint32_t, std::vector<uint32_t>> byHash;
    for (int p = 0; p < int(gPackPaths.size()); ++p)
        if (IndexPack(p, &names, &byHash) < 0) return -1;
    // Sorting waits until every pack is indexed, because IndexPack refers to entries by their
    // unsorted positions.
    SortPackIndex();
    return 0;
}

int FindInPackFiles(ResourceLocator* locator, const char* name) {
    size_t nameLength = std::strlen(name);
    uint32_t hash = ComputeCrc32(name, nameLength);
    // lower_bound finds the first entry with the name's hash; each entry with that hash is then
    // checked against its stored name until one matches.
    auto first = std::lower_bound(gPackIndex.begin(), gPackIndex.end(), hash,
                                  [](const PackIndexEntry& e, uint32_t h) { return e.hash < h; });
    for (auto it = first; it != gPackIndex.end() && it->hash == hash; ++it) {
        // packNumber is set even for a candidate that then fails to match.
        locator->packNumber = it->pack;
        FileHolder holder;
        // Each candidate opens its pack anew; a failed open ends the search with -2.
        if (!OpenPackFile(&holder, it->pack)) return -2;
        uint8_t code = 0;
        // A candidate that cannot be read is skipped rather than ending the search.
        if (!SeekFileHolder(&holder, it->position) || !ReadFileByte(&holder, &code)) continue;
        uint8_t length = gPackNameLengthTable[255 - code];
        if (length != nameLength) continue;
        // 256 bytes hold any length a uint8_t can give.
        uint8_t stored[256];
        if (ReadFileBytes(&holder, stored, length) != length) continue;
        for (uint8_t i = 0; i < length; ++i) stored[i] = uint8_t(~stored[i]);
        if (!EqualNamesNoCase(stored, reinterpret_cast<const uint8_t*>(name), length)) continue;
        uint8_t type = 0;
        if (!ReadFileByte(&holder, &type)) continue;
        locator->type = type;
        // Adding 2 + length steps over the code byte, the name and the type byte, so entryPosition
        // lies just past the type.
        locator->entryPosition = it->position + 2 + length;
        // This is the entry's place in the sorted index.
        locator->packIndexPosition = int32_t(it - gPackIndex.begin());
        locator->locationKind = kLocationPack;
        return 2;
    }
    return 0;
}

// Returns 0 when the adler32 (start value 1) already matches, 1 after a repair that makes it
// match, and -1 otherwise. The recovery record is read from the holder's current position: the
// block length, the block count, two check bytes per block and one parity block.
int VerifyOrRepairBlock(FileHolder* holder, uint8_t* data, uint32_t size, uint32_t expected,
                        const char* name) {
    auto adler = [&] { return uint32_t(adler32(1, data, size)); };
    if (adler() == expected) return 0;
    uint32_t parityLength = 0, blocks = 0;
    if (!ReadFileU32(holder, &parityLength) || !ReadFileU32(holder, &blocks)) return -1;
    // Only a record that matches the data is used: anything else could make the
    // repair write outside the block.
    uint32_t wantBlocks = (size + kRecoveryBlockSize - 1) / kRecoveryBlockSize;
    if (parityLength != kRecoveryBlockSize || blocks != wantBlocks || blocks == 0) return -1;
    std::vector<uint8_t> checks(size_t(blocks) * 2);
    std::vector<uint8_t> parity(kRecoveryBlockSize);
    if (ReadFileBytes(holder, checks.data(), checks.size()) != checks.size() ||
        ReadFileBytes(holder, parity.data(), parity.size()) != parity.size())
        return -1;

    auto blockLength = [&](uint32_t k) {
        // The last block may be shorter; its missing bytes add nothing to the parity.
        return std::min<uint32_t>(kRecoveryBlockSize, size - k * kRecoveryBlockSize);
    };
    // computed is the XOR of all blocks as they now are; where it equals the stored parity, no
    // block differs at that byte.
    std::vector<uint8_t> computed(kRecoveryBlockSize, 0);
    for (uint32_t k = 0; k < blocks; ++k) {
        const uint8_t* block = data + size_t(k) * kRecoveryBlockSize;
        for (uint32_t j = 0; j < blockLength(k); ++j) computed[j] ^= block[j];
    }
    for (uint32_t k = 0; k < blocks; ++k) {
        uint8_t* block = data + size_t(k) * kRecoveryBlockSize;
        uint32_t crc = ComputeCrc32(block, blockLength(k));
        uint16_t stored = uint16_t(checks[2 * k] | checks[2 * k + 1] << 8);
        // A block whose checksum matches in its low 16 bits is left unchanged.
        if (uint16_t(crc) == stored) continue;
        for (uint32_t j = 0; j < blockLength(k); ++j) {
            if (parity[j] == computed[j]) continue;
            // A differing byte is rebuilt as the parity XOR every other block's byte at the same
            // place. This restores it when only this block is wrong at that position.
            uint8_t value = parity[j];
            for (uint32_t m = 0; m < blocks; ++m)
                if (m != k && j < blockLength(m)) value ^= data[size_t(m) * kRecoveryBlockSize + j];
            block[j] = value;
        }
    }
    (void)name;
    // The whole block's adler32 decides the result; when it still does not match the result is -1,
    // even though bytes may already have been rewritten.
    return adler() == expected ? 1 : -1;
}
