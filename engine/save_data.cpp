/*
 * Turns script variables and layer images into compressed save items, keeps them in a cache of
 * kSaveItemCount slots, merges that cache into save files and reads single items back. A command
 * first builds a payload with BuildVariablePayload or BuildLayerPayload, and StoreSaveItem
 * compresses it with zlib into gSaveItemCache. BuildSaveFileImage later lays every cached item
 * into the image of a new or existing file, which the caller writes before emptying the cache.
 * Loading runs the other way: LocateSaveItem finds an item's block through the file's offset
 * table, and InflateSaveItem expands it. ApplyVariablePayload or CheckLayerPayload then checks the
 * payload before anything changes. Header words are little-endian 32-bit; variable values are the
 * host's own 8-byte representations.
 */
#include "engine/save_data.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/error_codes.h"
#include "core/error_report.h"
#include "core/program_paths.h"
#include "core/shift_jis.h"
#include "graphics/layer_image.h"
#include "platform/host_files.h"
#include "script/command_arguments.h"
#include "script/expression_evaluator.h"
#include "script/script_data.h"
#include "script/variables.h"

// One slot per save item, indexed by item number minus one. An empty vector means the item is not
// cached; a filled one holds StoreSaveItem's item header followed by the zlib stream.
SaveItemSlot gSaveItemCache[kSaveItemCount];

namespace {

// Written at byte 0 of every new save file, and checked first by ParseSaveFile and LocateSaveItem.
constexpr char kMagic[4] = {'Q', 'V', 'S', 'D'};
constexpr uint32_t kSlotLoad = 40;
// Declaration commands by variable type, named in a type mismatch.
constexpr uint32_t kDeclarationSlots[4] = {0, 36, 20, 75};

// Little-endian whatever the host's byte order: bytes 01 00 00 00 read as 1. PutU32 writes the
// same layout.
uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void PutU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
// Grows the vector by four bytes and fills them. This lets a placeholder be appended now and
// patched later with PutU32, as the whole-variable byte count is.
void AppendU32(std::vector<uint8_t>& out, uint32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    PutU32(out.data() + at, v);
}
void AppendBytes(std::vector<uint8_t>& out, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}

// Element count of a variable by its declared sizes; 0 when they do not make a
// variable (an empty size or more than the engine allows).
uint64_t ShapeElementCount(const VariableRecord& r) {
    // Example: sizes {3, 4} give 12 elements. A size of 0, or a product above
    // kMaxVariableElements, gives 0, and that makes callers refuse the variable.
    uint64_t n = 1;
    for (int d = 0; d < r.dimensionCount; ++d) {
        n *= r.sizes[d];
        if (n == 0 || n > uint64_t(kMaxVariableElements)) return 0;
    }
    return n;
}

// Reads element values; user variables from their arrays, system variables
// through the engine's getters.
int64_t IntAt(uint32_t v, const VariableRecord& r, uint64_t e) {
    // Only a user variable's element inside its stored array is read directly; every other case
    // goes through the engine's getter.
    return v >= kFirstUserVariable && e < r.intValues.size() ? r.intValues[e] : GetElementInt(v, int64_t(e));
}
double DoubleAt(uint32_t v, const VariableRecord& r, uint64_t e) {
    return v >= kFirstUserVariable && e < r.doubleValues.size() ? r.doubleValues[e] : GetElementDouble(v, int64_t(e));
}
std::string TextAt(uint32_t v, const VariableRecord& r, uint64_t e) {
    // A user variable's text past its stored texts reads as empty, and so does a null text from
    // the getter.
    if (v >= kFirstUserVariable) return e < r.texts.size() ? r.texts[e] : std::string();
    const char* t = GetElementString(v, int64_t(e));
    return t ? std::string(t) : std::string();
}

// A little reader over a payload that never reads past its end.
struct PayloadReader {
    std::span<const uint8_t> bytes;
    size_t at = 0;
    // at is advanced only after a length check, so it never passes bytes.size() and the
    // subtraction cannot wrap.
    bool U32(uint32_t* v) {
        if (bytes.size() - at < 4) return false;
        *v = ReadU32(bytes.data() + at);
        at += 4;
        return true;
    }
    size_t Left() const { return bytes.size() - at; }
};

const char* LoadCommandName() { return GetCommandName(kSlotLoad); }

}  // namespace

// A negative slot empties every slot. Swapping with an empty vector also returns the memory, which
// clear() would keep. A slot of kSaveItemCount or more is ignored.
void FreeSaveItems(int slot) {
    if (slot < 0) {
        for (SaveItemSlot& s : gSaveItemCache) std::vector<uint8_t>().swap(s.bytes);
        return;
    }
    if (slot < kSaveItemCount) std::vector<uint8_t>().swap(gSaveItemCache[slot].bytes);
}

// Slots are zero-based, so item 1 is slot 0. StoreSaveItem never leaves a filled slot empty,
// because the item header alone is non-empty.
bool IsSaveItemCached(int slot) { return slot >= 0 && slot < kSaveItemCount && !gSaveItemCache[slot].bytes.empty(); }

uint64_t GetSaveItemSize(uint32_t variable, int64_t element, uint8_t wholeVariable) {
    const VariableRecord* r = FindVariableRecord(variable);
    if (!r || r->type < kVariableInt || r->type > kVariableText) return 0;
    // Each size is twelve bytes more than the payload BuildVariablePayload writes. A single
    // number's payload is 4+4+4+8 = 20 bytes, so 32 is returned; a 5-byte text has 16+5 payload
    // bytes, so 28+5 is returned.
    if (!wholeVariable) {
        if (r->type != kVariableText) return 32;
        return 28 + uint64_t(GetElementStringLength(variable, element));
    }
    const uint64_t n = ShapeElementCount(*r);
    if (n == 0) return 0;
    // Example: a 3 x 4 integer array gives head 24 + 8 = 32, plus 8 x 12 = 96 value bytes, so 128
    // in all.
    const uint64_t head = 24 + 4 * uint64_t(r->dimensionCount);
    if (r->type != kVariableText) return head + 8 * n;
    uint64_t sum = 0;
    for (uint64_t e = 0; e < n; ++e) sum += 4 + TextAt(variable, *r, e).size();
    return head + sum;
}

// The payload is the type, the dimension count, each dimension's size, a byte count, then the
// values; a single element is written with dimension count 0. It is false for a missing or untyped
// variable, an impossible shape, or values beyond kMaxSavedValueBytes.
bool BuildVariablePayload(uint32_t variable, int64_t element, uint8_t wholeVariable, std::vector<uint8_t>* payload) {
    const VariableRecord* r = FindVariableRecord(variable);
    if (!r || r->type < kVariableInt || r->type > kVariableText) return false;
    std::vector<uint8_t>& out = *payload;
    out.clear();
    AppendU32(out, r->type);
    if (!wholeVariable) {
        AppendU32(out, 0);
        if (r->type == kVariableInt) {
            const int64_t v = GetElementInt(variable, element);
            // A byte count of 8 covers exactly the one value that follows.
            AppendU32(out, 8);
            AppendBytes(out, &v, 8);
        } else if (r->type == kVariableDouble) {
            const double v = GetElementDouble(variable, element);
            AppendU32(out, 8);
            AppendBytes(out, &v, 8);
        } else {
            const char* t = GetElementString(variable, element);
            const size_t n = t ? GetElementStringLength(variable, element) : 0;
            if (n > kMaxSavedValueBytes) return false;
            // The byte count covers the 4-byte length word as well as the text. Text "abc" gives
            // count 7, length 3, then the three bytes, as ApplyVariablePayload expects with n = 1.
            AppendU32(out, uint32_t(n + 4));
            AppendU32(out, uint32_t(n));
            AppendBytes(out, t, n);
        }
        return true;
    }
    const uint64_t n = ShapeElementCount(*r);
    if (n == 0) return false;
    AppendU32(out, uint32_t(r->dimensionCount));
    for (int d = 0; d < r->dimensionCount; ++d) AppendU32(out, r->sizes[d]);
    // The byte count is known only after the values are written, so a zero placeholder is appended
    // and its offset kept for patching.
    const size_t countAt = out.size();
    AppendU32(out, 0);
    const size_t valuesAt = out.size();
    if (r->type == kVariableInt) {
        // Reserved once, so that appending each element does not reallocate.
        out.reserve(valuesAt + 8 * n);
        for (uint64_t e = 0; e < n; ++e) {
            const int64_t v = IntAt(variable, *r, e);
            AppendBytes(out, &v, 8);
        }
    } else if (r->type == kVariableDouble) {
        out.reserve(valuesAt + 8 * n);
        for (uint64_t e = 0; e < n; ++e) {
            const double v = DoubleAt(variable, *r, e);
            AppendBytes(out, &v, 8);
        }
    } else {
        for (uint64_t e = 0; e < n; ++e) {
            const std::string t = TextAt(variable, *r, e);
            // Each text of a whole variable carries its own length word; the byte count then
            // covers lengths and texts together.
            AppendU32(out, uint32_t(t.size()));
            AppendBytes(out, t.data(), t.size());
        }
    }
    const size_t valueBytes = out.size() - valuesAt;
    // A byte count the reader would refuse is not written either.
    if (valueBytes > kMaxSavedValueBytes) return false;
    PutU32(out.data() + countAt, uint32_t(valueBytes));
    return true;
}

// Cached item layout: byte 0 is the kind, byte 1 is 1, and bytes 2 and 3 are zero. Bytes 4 to 7
// hold the stream length, bytes 8 to 11 the payload size, and the stream starts at
// kSaveItemHeaderSize. A file block prefixes this with the item number, so LocateSaveItem finds
// each field four bytes later.
int StoreSaveItem(int slot, uint8_t kind, std::span<const uint8_t> payload) {
    if (slot < 0 || slot >= kSaveItemCount) return -1;
    std::vector<uint8_t> buffer;
    // compressBound is the largest stream zlib can make from this size, so compress2 has room;
    // level 1 favours speed over size.
    uLongf streamLength = compressBound(uLong(payload.size()));
    int result = Z_MEM_ERROR;
    try {
        buffer.resize(kSaveItemHeaderSize + streamLength);
        result = compress2(buffer.data() + kSaveItemHeaderSize, &streamLength, payload.data(), uLong(payload.size()), 1);
    } catch (const std::bad_alloc&) {
        // A failed allocation is folded into Z_MEM_ERROR, so the player sees the same box as for a
        // failed compression.
        result = Z_MEM_ERROR;
    }
    if (result != Z_OK) {
        ShowMessageBox("", "Compress Error.");
        return -1;
    }
    buffer[0] = kind;
    buffer[1] = 1;
    buffer[2] = 0;
    buffer[3] = 0;
    PutU32(&buffer[4], uint32_t(streamLength));
    PutU32(&buffer[8], uint32_t(payload.size()));
    // compress2 lowered streamLength to the bytes it wrote. The buffer is cut to them and its
    // spare capacity given back.
    buffer.resize(kSaveItemHeaderSize + streamLength);
    buffer.shrink_to_fit();
    // The slot is filled only with a complete item, after compression has succeeded.
    gSaveItemCache[slot].bytes.swap(buffer);
    return 0;
}

int SerializeSaveItem(int slot, uint32_t variable, int64_t element, uint8_t wholeVariable) {
    std::vector<uint8_t> payload;
    bool built = false;
    try {
        built = BuildVariablePayload(variable, element, wholeVariable, &payload);
    } catch (const std::bad_alloc&) {
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    // Both refusals of BuildVariablePayload, a bad variable and too many value bytes, are reported
    // as a missing variable.
    if (!built) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return -1;
    }
    return StoreSaveItem(slot, kSaveItemVariable, payload);
}

// Layer payload: word 0 is kSavedLayerRecordSize and word 1 the pixel byte count. The image record
// starts at byte 8 and the pixels at kLayerPayloadPixelOffset. CheckLayerPayload reads the same
// layout.
bool BuildLayerPayload(const LayerImage& image, std::vector<uint8_t>* payload) {
    if (IsTooLargeImageSize(image.width, image.height)) return false;
    // An image with a side of 0 or less stores no pixel.
    const size_t pixelBytes = ImagePixelBytes(image.width, image.height);
    std::vector<uint8_t>& out = *payload;
    // assign zero-fills, so an image without pixels still gets a whole record and no leftover
    // bytes.
    out.assign(kLayerPayloadPixelOffset + pixelBytes, 0);
    PutU32(out.data(), kSavedLayerRecordSize);
    PutU32(out.data() + 4, uint32_t(pixelBytes));
    StoreLayerImageRecord(image, out.data() + 8);
    if (image.pixels && pixelBytes > 0) std::memcpy(out.data() + kLayerPayloadPixelOffset, image.pixels, pixelBytes);
    return true;
}

// BuildLayerPayload refuses only a size that IsTooLargeImageSize rejects, and that is reported
// like an allocation failure.
int SerializeLayerSaveItem(int slot, const LayerImage& image) {
    std::vector<uint8_t> payload;
    try {
        if (!BuildLayerPayload(image, &payload)) {
            ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
            return -1;
        }
    } catch (const std::bad_alloc&) {
        ReportScriptErrorNoArgs(kErrorOutOfMemory, kFatal);
        return -1;
    }
    return StoreSaveItem(slot, kSaveItemLayer, payload);
}

// Gives 0 or an error code. Width and height are filled once the record is long enough. A size the
// engine refuses still gives 0, so that RestoreLayer's own checks decide.
int CheckLayerPayload(std::span<const uint8_t> payload, int32_t* width, int32_t* height) {
    // A first word other than the record size means the payload is not a layer record at all.
    if (payload.size() < 8 || ReadU32(payload.data()) != kSavedLayerRecordSize) return kErrorSaveLayerRecord;
    if (payload.size() < kLayerPayloadPixelOffset) return kErrorSaveDamaged;
    const uint8_t* record = payload.data() + 8;
    *width = int32_t(ReadU32(record + kStoredLayerWidthOffset));
    *height = int32_t(ReadU32(record + kStoredLayerHeightOffset));
    const uint64_t pixelBytes = ReadU32(payload.data() + 4);
    // Sizes the engine cannot hold are the restore's to refuse.
    if (IsTooLargeImageSize(*width, *height) || IsRefusedImageSize(*width, *height)) return 0;
    // The pixel bytes must fill the rest of the payload exactly. A 2 x 3 image needs a stored
    // count of 24 and 24 bytes after kLayerPayloadPixelOffset.
    if (payload.size() - kLayerPayloadPixelOffset != pixelBytes) return kErrorSaveDamaged;
    // An image with a side of 0 or less has no pixel to restore, whatever
    // bytes its item carries.
    if (!IsEmptyImageSize(*width, *height) && pixelBytes != 4 * uint64_t(*width) * uint64_t(*height))
        return kErrorSaveDamaged;
    return 0;
}

// ---------------------------------------------------------------------------
// Files

namespace {

// One block of an existing file: its offset, its whole length including the block header, and the
// item it holds.
struct SaveBlock {
    size_t offset;
    size_t length;
    uint32_t item;
};

// Checks an existing file completely: the header, the table, and that the blocks
// tile the file from the end of the table to its end, each naming an item that
// its table entry points at.
int ParseSaveFile(std::span<const uint8_t> file, uint32_t* table, std::vector<SaveBlock>* blocks) {
    // table is filled at indexes 1 to kSaveTableEntries only, and blocks get one entry per block
    // in file order. Gives 0 or the first error met.
    if (file.size() < 4 || std::memcmp(file.data(), kMagic, 4) != 0) return kErrorNotSaveData;
    if (file.size() < 8) return kErrorNotSaveData;
    if (ReadU32(file.data() + 4) != kSaveDataVersion) return kErrorSaveVersion;
    if (file.size() < kSaveFileHeaderSize || ReadU32(file.data() + 12) != kSaveTableEntries) return kErrorSaveDamaged;
    // Entry i sits at byte 12 + 4 x i, so entry 1 starts right after the entry-count word at byte
    // 12.
    for (uint32_t i = 1; i <= kSaveTableEntries; ++i) table[i] = ReadU32(file.data() + 12 + 4 * i);
    std::vector<uint8_t> seen(kSaveTableEntries + 1, 0);
    size_t at = kSaveFileHeaderSize;
    // Blocks must follow each other without gaps up to the file's last byte. A tail shorter than a
    // block header is damage.
    while (at < file.size()) {
        if (file.size() - at < kSaveBlockHeaderSize) return kErrorSaveDamaged;
        const uint32_t item = ReadU32(file.data() + at);
        const uint32_t stored = ReadU32(file.data() + at + 8);
        // An item number out of range, or seen a second time, is refused, so each item has at most
        // one block.
        if (item < 1 || item > kSaveTableEntries || seen[item]) return kErrorSaveDamaged;
        // Written as a subtraction, so a huge stored size cannot wrap the comparison.
        if (file.size() - at - kSaveBlockHeaderSize < stored) return kErrorSaveDamaged;
        // The table must point at exactly this block; otherwise LocateSaveItem could read another
        // one.
        if (table[item] != at) return kErrorSaveDamaged;
        seen[item] = 1;
        blocks->push_back({at, kSaveBlockHeaderSize + stored, item});
        at += kSaveBlockHeaderSize + stored;
    }
    // A table entry that names an offset where no block was found is damage too.
    for (uint32_t i = 1; i <= kSaveTableEntries; ++i)
        if (table[i] != 0 && !seen[i]) return kErrorSaveDamaged;
    return 0;
}

// A block is the item number word followed by the cached item unchanged. The caller must have
// checked that the item is cached.
void AppendCachedBlock(std::vector<uint8_t>& out, uint32_t item) {
    AppendU32(out, item);
    const std::vector<uint8_t>& bytes = gSaveItemCache[item - 1].bytes;
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// out must already hold at least the whole header, since entries are patched in place.
void WriteTable(std::vector<uint8_t>& out, const uint32_t* table) {
    for (uint32_t i = 1; i <= kSaveTableEntries; ++i) PutU32(out.data() + 12 + 4 * i, table[i]);
}

}  // namespace

// Builds the whole new file in memory: cached items replace or join the blocks of the old file,
// which stay as they were otherwise. Gives 0 or an error code; a damaged old file is refused
// before anything is built, and the caller writes the result.
int BuildSaveFileImage(const std::vector<uint8_t>* oldFile, std::vector<uint8_t>* out) {
    uint32_t table[kSaveTableEntries + 1] = {};
    out->clear();
    // With no old file, the header is zero-filled, then magic and version are written. Count and
    // table are patched after the blocks.
    if (!oldFile) {
        out->resize(kSaveFileHeaderSize, 0);
        std::memcpy(out->data(), kMagic, 4);
        PutU32(out->data() + 4, kSaveDataVersion);
        uint32_t count = 0;
        for (uint32_t item = 1; item <= kSaveTableEntries; ++item) {
            if (!IsSaveItemCached(int(item - 1))) continue;
            // Example: with items 3 and 7 cached, item 3's block starts at kSaveFileHeaderSize.
            // Item 7's starts 4 bytes plus item 3's cached size later, and the count becomes 2.
            table[item] = uint32_t(out->size());
            AppendCachedBlock(*out, item);
            ++count;
        }
        // Offsets are 32-bit words, so a larger image could not be read back.
        if (out->size() > 0xFFFFFFFFu) return kErrorOutOfMemory;
        PutU32(out->data() + 8, count);
        PutU32(out->data() + 12, kSaveTableEntries);
        WriteTable(*out, table);
        return 0;
    }

    std::vector<SaveBlock> blocks;
    const std::span<const uint8_t> old(*oldFile);
    if (int error = ParseSaveFile(old, table, &blocks)) return error;
    // The old count is kept and raised only for items new to the file.
    uint32_t count = ReadU32(old.data() + 8);
    bool replaces = false;
    // One cached item that already has a block forces a rewrite; otherwise the old bytes are kept
    // and new blocks appended.
    for (uint32_t item = 1; item <= kSaveTableEntries; ++item)
        if (IsSaveItemCached(int(item - 1)) && table[item] != 0) replaces = true;

    // Marks the items laid down during the rewrite, so the loop below appends only the rest.
    std::vector<uint8_t> written(kSaveTableEntries + 1, 0);
    if (!replaces) {
        // Append: the old bytes stay as they are.
        out->assign(old.begin(), old.end());
    } else {
        // Rewrite: the blocks in file order, the cached ones replaced.
        out->assign(old.begin(), old.begin() + kSaveFileHeaderSize);
        // Every block gets a new offset, since a replaced item may be longer or shorter than
        // before.
        for (const SaveBlock& b : blocks) {
            table[b.item] = uint32_t(out->size());
            if (IsSaveItemCached(int(b.item - 1))) {
                AppendCachedBlock(*out, b.item);
                written[b.item] = 1;
            } else {
                out->insert(out->end(), old.begin() + b.offset, old.begin() + b.offset + b.length);
            }
        }
    }
    // Cached items without a block in the old file go to the end, in item order, each raising the
    // count.
    for (uint32_t item = 1; item <= kSaveTableEntries; ++item) {
        if (!IsSaveItemCached(int(item - 1)) || written[item]) continue;
        table[item] = uint32_t(out->size());
        AppendCachedBlock(*out, item);
        ++count;
    }
    // Offsets are 32-bit: a larger file could not be read back.
    if (out->size() > 0xFFFFFFFFu) return kErrorOutOfMemory;
    PutU32(out->data() + 8, count);
    PutU32(out->data() + 12, kSaveTableEntries);
    WriteTable(*out, table);
    return 0;
}

// Checks only what this one item needs: the header, its table entry and its block's bounds.
// out->stream points into file, so file must outlive its use.
int LocateSaveItem(std::span<const uint8_t> file, uint32_t item, SaveItemLocation* out) {
    if (file.size() < 4 || std::memcmp(file.data(), kMagic, 4) != 0) return kErrorNotSaveData;
    if (file.size() < 8) return kErrorNotSaveData;
    if (ReadU32(file.data() + 4) != kSaveDataVersion) return kErrorSaveVersion;
    // An item number outside the table is reported as missing, not as damage.
    if (item < 1 || item > kSaveTableEntries) return kErrorSaveItemMissing;
    if (file.size() < kSaveFileHeaderSize || ReadU32(file.data() + 12) != kSaveTableEntries) return kErrorSaveDamaged;
    const uint32_t offset = ReadU32(file.data() + 12 + 4 * item);
    // Offset 0 marks an item never written to this file.
    if (offset == 0) return kErrorSaveItemMissing;
    // An offset inside the header would land in the table, and one near the end could not hold a
    // block header.
    if (offset < kSaveFileHeaderSize || offset > file.size() || file.size() - offset < kSaveBlockHeaderSize)
        return kErrorSaveDamaged;
    const uint8_t* block = file.data() + offset;
    if (ReadU32(block) != item) return kErrorSaveDamaged;
    // block[4] is the kind byte that StoreSaveItem put first in the cached item.
    out->kind = block[4];
    out->storedSize = ReadU32(block + 8);
    out->rawSize = ReadU32(block + 12);
    if (file.size() - offset - kSaveBlockHeaderSize < out->storedSize) return kErrorSaveDamaged;
    out->stream = file.subspan(offset + kSaveBlockHeaderSize, out->storedSize);
    return 0;
}

bool InflateSaveItem(const SaveItemLocation& location, std::vector<uint8_t>* payload) {
    // zlib cannot expand data by more than about 1032 to 1: a raw size beyond that
    // is a lie, and is not allocated.
    if (uint64_t(location.rawSize) > uint64_t(location.storedSize) * 1040 + 64) return false;
    try {
        // The raw size has passed the ratio check, so only a plausible size is allocated.
        payload->resize(location.rawSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uLongf length = location.rawSize;
    // An empty vector may give a null data(), and uncompress still needs a destination even for
    // zero bytes.
    Bytef empty = 0;
    const int result = uncompress(payload->empty() ? &empty : payload->data(), &length, location.stream.data(),
                                  uLong(location.stream.size()));
    // A stream that expands to a different size than recorded counts as a failure.
    return result == Z_OK && length == location.rawSize;
}

// Writes a variable payload into the variable from `element` onward, or into the whole variable.
// The payload is checked whole, text lengths included, before the first value is stored; gives 0
// or -1.
int ApplyVariablePayload(std::span<const uint8_t> payload, uint32_t variable, int64_t element, uint8_t wholeVariable) {
    VariableRecord* r = FindVariableRecord(variable);
    if (!r || r->type < kVariableInt || r->type > kVariableText) {
        ReportScriptErrorNoArgs(kErrorNoSuchVariable, kFatal);
        return -1;
    }
    PayloadReader in{payload};
    uint32_t type = 0, dims = 0;
    if (!in.U32(&type) || !in.U32(&dims)) {
        ReportScriptErrorNoArgs(kErrorSaveDamaged, kFatal);
        return -1;
    }
    if (type != r->type) {
        if (type < kVariableInt || type > kVariableText) {
            ReportScriptErrorNoArgs(kErrorBadDataFormat, kFatal);
        } else {
            // Names the declaration command of the variable's own type.
            ReportScriptError(kErrorSaveTypeMismatch, kFatal, LoadCommandName(), GetCommandName(kDeclarationSlots[r->type]));
        }
        return -1;
    }
    // More dimensions than kMaxVariableDimensions would not fit sizes.
    if (dims > uint32_t(kMaxVariableDimensions)) {
        ReportScriptErrorNoArgs(kErrorBadDataFormat, kFatal);
        return -1;
    }
    uint32_t sizes[kMaxVariableDimensions] = {};
    uint64_t n = 1;
    for (uint32_t d = 0; d < dims; ++d) {
        if (!in.U32(&sizes[d])) {
            ReportScriptErrorNoArgs(kErrorSaveDamaged, kFatal);
            return -1;
        }
        n *= sizes[d];
        // n is capped one past the limit, so the product cannot overflow, and a capped n always
        // fails the element check below.
        if (n > uint64_t(kMaxVariableElements)) n = uint64_t(kMaxVariableElements) + 1;  // no overflow; refused below
    }
    uint32_t byteCount = 0;
    if (!in.U32(&byteCount)) {
        ReportScriptErrorNoArgs(kErrorSaveDamaged, kFatal);
        return -1;
    }
    // The byte count must cover exactly what remains, so a truncated payload and trailing bytes
    // are both refused.
    if (byteCount > kMaxSavedValueBytes || byteCount != in.Left()) {
        ReportScriptErrorNoArgs(kErrorSaveDamaged, kFatal);
        return -1;
    }
    // A whole-variable load needs the saved dimension count to match. A single-element load
    // accepts only a payload with no dimensions.
    if ((wholeVariable && int32_t(dims) != r->dimensionCount) || (!wholeVariable && dims > 0)) {
        ReportScriptErrorNoArgs(kErrorSaveDimensions, kFatal);
        return -1;
    }
    if (wholeVariable) {
        for (uint32_t d = 0; d < dims; ++d) {
            if (sizes[d] != r->sizes[d]) {
                ReportScriptErrorNoArgs(kErrorSaveSizes, kFatal);
                return -1;
            }
        }
        // A whole load always starts at the first element.
        element = 0;
    }
    // The values must fill exactly the elements they name, from the referenced one.
    if (element < 0 || element >= r->elementCount || n > uint64_t(r->elementCount - element)) {
        ReportScriptErrorNoArgs(kErrorSaveSizes, kFatal);
        return -1;
    }
    const uint8_t* values = payload.data() + in.at;
    if (r->type != kVariableText) {
        // Integers and doubles are 8 bytes each, so n values need exactly 8 x n bytes.
        if (byteCount != 8 * n) {
            ReportScriptErrorNoArgs(kErrorSaveDamaged, kFatal);
            return -1;
        }
        const size_t start = size_t(element);
        if (r->type == kVariableInt) {
            if (r->intValues.size() < start + n) return -1;
            // Copied bytewise in the host's representation, as BuildVariablePayload wrote them.
            std::memcpy(r->intValues.data() + start, values, byteCount);
        } else {
            if (r->doubleValues.size() < start + n) return -1;
            std::memcpy(r->doubleValues.data() + start, values, byteCount);
        }
        return 0;
    }
    // Texts: every length is checked before the first one is stored.
    std::vector<std::pair<size_t, uint32_t>> texts;
    // n is at most kMaxVariableElements here, so the reservation is bounded.
    texts.reserve(size_t(n));
    for (uint64_t k = 0; k < n; ++k) {
        uint32_t length = 0;
        if (!in.U32(&length) || in.Left() < length) {
            ReportScriptErrorNoArgs(kErrorSaveDamaged, kFatal);
            return -1;
        }
        // Only offsets and lengths are kept in this pass; the texts are copied into the variable
        // in the second pass.
        texts.emplace_back(in.at, length);
        in.at += length;
    }
    // The texts must use up the payload exactly; bytes left over mean damage.
    if (in.Left() != 0) {
        ReportScriptErrorNoArgs(kErrorSaveDamaged, kFatal);
        return -1;
    }
    for (uint64_t k = 0; k < n; ++k) {
        const auto [at, length] = texts[size_t(k)];
        // Saved texts carry no terminator, so SetElementStringN is given each length.
        if (SetElementStringN(variable, element + int64_t(k), reinterpret_cast<const char*>(payload.data() + at), length) != 0)
            return -1;
    }
    return 0;
}

// Turns a script's save name into a path in the save folder. The name is lowercased and its
// slashes become backslashes, leaving trail bytes of two-byte characters alone; any separator is
// refused, and ".sd" is added when missing. Gives 0, or -1 after a report. "Slot1" becomes the
// save folder plus "slot1.sd"; "a/b" is refused.
int MakeSaveFilePath(const char* name, const char* commandName, char* out, size_t capacity) {
    std::string n(name ? name : "");
    LowercaseAsciiInPlace(n.data());
    for (size_t i = 0; i < n.size();) {
        const uint8_t b = uint8_t(n[i]);
        if (IsLeadByte(b) && i + 1 < n.size()) {
            i += 2;
            continue;
        }
        if (b == '/') n[i] = '\\';
        ++i;
    }
    // The length limit applies to the name before ".sd" is added.
    if (n.size() > kMaxSaveNameLength) {
        ReportScriptError(kErrorSaveNameTooLong, kFatal, commandName, n);
        return -1;
    }
    for (size_t i = 0; i < n.size();) {
        const uint8_t b = uint8_t(n[i]);
        if (IsLeadByte(b) && i + 1 < n.size()) {
            i += 2;
            continue;
        }
        // This catches slashes too, since they were turned into backslashes above.
        if (b == '\\') {
            ReportScriptError(kErrorSaveNameInvalid, kFatal, commandName, n);
            return -1;
        }
        ++i;
    }
    // A name already ending in ".sd" in any case keeps its ending.
    if (!EndsWithNoCase(n.c_str(), ".sd")) n += ".sd";
    // snprintf returns the full length, so a result that was cut to fit is still caught.
    const int written = std::snprintf(out, capacity, "%s%s", gProgramPaths.saveFolder, n.c_str());
    if (written < 0 || size_t(written) >= capacity) {
        ReportScriptError(kErrorSaveNameTooLong, kFatal, commandName, n);
        return -1;
    }
    return 0;
}

void CreateSaveFolder(const char* saveFolder) {
    const std::string folder(saveFolder ? saveFolder : "");
    // The common case: the folders above exist, and only the last one, or none, is missing.
    if (CreateHostDirectory(folder)) return;
    // A save folder under the user's folders may lack the folders above it on a
    // fresh system; make each missing one, from the top down.
    for (size_t i = 1; i < folder.size();) {
        const uint8_t b = uint8_t(folder[i]);
        if (IsLeadByte(b) && i + 1 < folder.size()) {
            i += 2;
            continue;
        }
        // Each prefix ending before a separator is made in turn. Starting the scan at 1 avoids
        // asking for an empty prefix when the path begins with a separator.
        if (b == '\\' || b == '/') CreateHostDirectory(folder.substr(0, i));
        ++i;
    }
    // The whole path comes last, once its parents exist.
    CreateHostDirectory(folder);
}
