// Save data: numbered items (1 to 1024) kept in "QVSD" files of the save folder.
// An item holds one script variable (one element or the whole array) or one
// layer image, as a zlib stream of its payload.
//
// The save command first serialises and compresses an item into the
// SaveItemCache; when it names a file, every cached item goes into that file and
// the cache is emptied. A file is never changed in place: its new content is
// built in memory and replaces the old file in one step once it is complete and
// flushed, so a crash or a full disk leaves the previous save whole.
//
// Reading trusts nothing in a file: every offset, count and size is checked
// against the bytes that are really there before anything is changed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr int kSaveItemCount = 1024;
inline constexpr uint32_t kSaveDataVersion = 312;
inline constexpr uint32_t kSaveTableEntries = 1024;
// Magic, version, item count, table size and the 1024-entry offset table.
inline constexpr size_t kSaveFileHeaderSize = 16 + 4 * kSaveTableEntries;
// Kind, three bytes, stored size, raw size.
inline constexpr size_t kSaveItemHeaderSize = 12;
// Item number in front of each item.
inline constexpr size_t kSaveBlockHeaderSize = 4 + kSaveItemHeaderSize;
// Size of the layer record inside a layer item.
inline constexpr uint32_t kSavedLayerRecordSize = 1536;
// A stored text or number run longer than this is refused.
inline constexpr uint32_t kMaxSavedValueBytes = 40000000;
// Save file names hold at most this many bytes before ".sd".
inline constexpr size_t kMaxSaveNameLength = 32;

inline constexpr uint8_t kSaveItemVariable = 0;
inline constexpr uint8_t kSaveItemLayer = 1;

// One cached item: the 12-byte item header and the zlib stream; empty when the
// slot holds nothing.
struct SaveItemSlot {
    std::vector<uint8_t> bytes;
};
// Slot = item number - 1.
extern SaveItemSlot gSaveItemCache[kSaveItemCount];

// Frees one slot (0..1023), or every slot with -1 (also at shutdown).
void FreeSaveItems(int slot = -1);
// True when the slot (0..1023) holds an item.
bool IsSaveItemCached(int slot);

// Uncompressed size of a variable item (the 12-byte header included), or 0 when
// the variable cannot be saved (undeclared, or a shape that does not fit).
uint64_t GetSaveItemSize(uint32_t variable, int64_t element, uint8_t wholeVariable);

// The payload of a variable item: in element form the referenced element, in
// whole form every element. False when the variable cannot be saved.
bool BuildVariablePayload(uint32_t variable, int64_t element, uint8_t wholeVariable, std::vector<uint8_t>* payload);

struct LayerImage;
// The payload of a layer item: 1536, the pixel byte count, the stored layer
// record (pointer fields 0) and the pixels, rows top-down.
bool BuildLayerPayload(const LayerImage& image, std::vector<uint8_t>* payload);
// Serialises a layer into the slot: 0, or -1 after a report.
int SerializeLayerSaveItem(int slot, const LayerImage& image);
// Checks a layer payload: 0 with the stored width and height (not checked
// against the engine's limits here), or 108110 when it does not hold a layer
// record, 108070 when its pixel byte count does not match the payload's length
// or (for a size with pixels) the size.
int CheckLayerPayload(std::span<const uint8_t> payload, int32_t* width, int32_t* height);
// Where the pixels start in a layer payload.
inline constexpr size_t kLayerPayloadPixelOffset = 8 + kSavedLayerRecordSize;

// Compresses `payload` (zlib level 1) into the slot with its item header.
// 0, or -1 after the message box "Compress Error." (the slot stays empty).
int StoreSaveItem(int slot, uint8_t kind, std::span<const uint8_t> payload);
// Serialises a variable into the slot: 0, or -1 after a report.
int SerializeSaveItem(int slot, uint32_t variable, int64_t element, uint8_t wholeVariable);

// The new content of a save file holding `oldFile` (null: no file yet) and every
// cached item: a new file lists the items in item order; when no cached item is
// in the file yet they are appended behind the old bytes; otherwise the blocks
// are rewritten in file order with the cached ones replaced and the others added
// at the end. Returns 0, or the error code of a damaged old file (108030, 108040,
// 108070) or of a file too large for its 32-bit offsets (100010), leaving
// `out` unspecified.
int BuildSaveFileImage(const std::vector<uint8_t>* oldFile, std::vector<uint8_t>* out);

// Where one item stands in a save file.
struct SaveItemLocation {
    uint8_t kind = 0;
    uint32_t storedSize = 0;
    uint32_t rawSize = 0;
    std::span<const uint8_t> stream;
};
// Finds item `item` (1..1024) in a file's bytes. Returns 0, or the error code:
// 108030 not save data, 108040 another version, 102110 the item is absent,
// 108070 the table or the block does not fit the file.
int LocateSaveItem(std::span<const uint8_t> file, uint32_t item, SaveItemLocation* out);
// Inflates an item's stream into exactly its raw size. False when the stream is
// damaged or its length is not the one the item states.
bool InflateSaveItem(const SaveItemLocation& location, std::vector<uint8_t>* payload);

// Stores a variable payload into a variable after checking everything in it
// against the payload's length and the variable's type and shape; on any error
// (reported with the codes of the load command) nothing is changed. 0 or -1.
int ApplyVariablePayload(std::span<const uint8_t> payload, uint32_t variable, int64_t element,
                         uint8_t wholeVariable);

// The save file's path for a script's file name: lower-cased, "/" made "\",
// at most 32 bytes, no folder, ".sd" added, under the save folder. 0, or -1
// after error 102160 or 102150 naming `commandName`.
int MakeSaveFilePath(const char* name, const char* commandName, char* out, size_t capacity);

// Makes the save folder (and, for a folder outside the data root, the folders
// above it that are missing).
void CreateSaveFolder(const char* saveFolder);
