// Pack files (".qpf" beside the executable and in its folder "pac", update packs
// "update1.qpf".."update9.qpf" replacing entries), the pack appended to the
// executable, and the index over all their entries.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/file_holder.h"
#include "core/resource_files.h"

inline constexpr uint32_t kPackMagic = 0x00465051;        // "QPF" and a zero byte
inline constexpr uint32_t kPackMinimumVersion = 234;
inline constexpr uint32_t kPackHeaderSize = 32;
inline constexpr uint32_t kPackEntryFixedSize = 23;       // plus the name
inline constexpr uint32_t kRecoveryBlockSize = 1024;
inline constexpr uint32_t kAppendixMagic = 0x52455651;    // "QVER"
inline constexpr uint32_t kAppendixHeaderSize = 16;
inline constexpr int kMaxPackFiles = 100;                 // slots; at most 99 packs are accepted
inline constexpr uint32_t kMaxPackEntries = 100000;       // at most 99,999 entries are accepted

// An ELF executable carries no resources, so the appended block is located by a
// fixed trailer at the very end of the file: the magic, then the offset R of the
// block (the executable's length as built) and its complement, little-endian.
inline constexpr char kAppendixLocatorMagic[8] = {'Q', 'V', '_', 'R', 'E', 'S', 0, char(201)};
inline constexpr uint32_t kAppendixLocatorSize = 16;

// What the executable carries; written once before the start-up.
struct ExeAppendixState {
    uint32_t appendixOffset = 0;  // R: where the appended block starts (0: none)
    uint32_t packOffset = 0;      // P: the pack image starts at R + P
    uint64_t executableSize = 0;
    uint32_t previewSize = 0;     // size of the preview bitmap at R + 16
    uint8_t screenSaver = 0;      // the block carries a preview bitmap
    uint8_t dataIsPacked = 0;     // a pack holds "qvbin\qvcfg.qbn": no compiler run
    uint8_t packsBeforeDisk = 0;  // the executable holds the one pack
};
extern ExeAppendixState gExeAppendix;

// One entry of the index over all packs. After the build the index is sorted by
// hash, ascending as unsigned values.
struct PackIndexEntry {
    uint32_t hash;      // CRC-32 of the entry's name (lower case, "\")
    int32_t pack;       // number in the pack list
    uint32_t position;  // offset of the entry's name-length code from the pack's data start
};
extern std::vector<PackIndexEntry> gPackIndex;
// Paths of the registered packs as found (lower-cased); slot numbers are pack numbers.
extern std::vector<std::string> gPackPaths;
extern uint32_t gPackEntryTotal;
// update1.qpf..update9.qpf as found by the scan (empty when absent).
extern std::string gUpdatePackPaths[9];

// The appended block. ReadAppendixOffset gives R from the executable's trailer
// (0 when there is none). ReadAppendixHeader gives the executable's size (0 when
// it cannot be opened) and fills the pack offset, the preview size and the
// screen-saver flag. HasAppendix tells whether a valid block stands at R.
uint32_t ReadAppendixOffset();
uint64_t ReadAppendixHeader();
int HasAppendix();
// The start-up's probe: fills gExeAppendix and sets the data-is-packed and
// packs-before-disk flags when the executable holds a pack. An executable
// without a block simply has none; nothing is shown.
void ProbeExecutableAppendix();
// The preview bitmap of the appended block; false when there is none.
bool ReadAppendixPreview(std::vector<uint8_t>* out);
// Where the appended pack lies in an executable of `fileSize` bytes.
bool ExecutablePackSpan(uint64_t fileSize, uint64_t* start, uint64_t* length);

// Finds and registers the packs and builds the index. 0, or -1 to stop the start-up.
int InitPackFiles();
// Breadth-first scan of `root` and its "pac" folders. 0 or -1.
int ScanPackFolders(int depthLimit, const char* root);
// 0 registered (or not a pack), -1 refused, -2 cannot be opened.
int RegisterPackFile(const char* path);
// Builds the sorted index over the entries of every registered pack. 0, or -1
// after a report (a pack that cannot be read, a damaged table, a duplicate name).
int BuildPackIndex();
void SortPackIndex();
// Empties the pack list, the update slots and the index (the state before the start-up).
void ResetPackFiles();

// 2 found (locator filled), 0 not found, -2 a pack cannot be opened (the
// locator's pack number names it). `name` is hashed exactly as passed.
int FindInPackFiles(ResourceLocator* locator, const char* name);

// Checks data against its adler32 and repairs one damaged 1024-byte block from
// the recovery record that follows the data at the holder's position.
// 0 intact, 1 repaired, -1 damaged.
int VerifyOrRepairBlock(FileHolder* holder, uint8_t* data, uint32_t size, uint32_t expected,
                        const char* name);

// Opens pack `pack` for reading (the executable for its appended pack).
bool OpenPackFile(FileHolder* holder, int pack);
// The path under which pack `pack` is opened and reported.
std::string PackOpenPath(int pack);
