/*
 * Builds ".qpf" pack images in memory and appends them to an executable. WritePackImage first
 * checks every name and sizes the entry table, then writes the header and reserves the table. For
 * each file it appends the data, zlib-compressed or as is, followed by a recovery record or 8 zero
 * bytes, and fills that file's table entry. AppendPackToExecutable puts a pack and a preview in an
 * appendix block after a copy of the executable, and ends with a locator pointing back at that
 * block. All numbers are little-endian.
 */
#include "tools/lib/pack_writer.h"

#include <zlib.h>

#include <cstring>

#include "core/pack_files.h"
#include "core/resource_files.h"
#include "core/scramble_keys.h"
#include "core/shift_jis.h"
#include "platform/text_encoding.h"

namespace {

// Little-endian: 0x11223344 appends the bytes 44 33 22 11.
void PutU32(std::vector<uint8_t>* out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out->push_back(uint8_t(v >> (8 * i)));
}

// Overwrites in place, so the vector must already reach at + 3.
void PutU32At(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*out)[at + i] = uint8_t(v >> (8 * i));
}

// Per 1024-byte block the low 16 bits of its CRC-32, and the XOR parity of all blocks.
void PutRecoveryRecord(std::vector<uint8_t>* out, const uint8_t* data, size_t size) {
    // An empty entry gets the same 8 zero bytes as an entry written without recovery.
    if (size == 0) {
        PutU32(out, 0);
        PutU32(out, 0);
        return;
    }
    // Rounds up. A 2500-byte entry with 1024-byte blocks has 3 blocks, the last one 452 bytes
    // long.
    uint32_t blocks = uint32_t((size + kRecoveryBlockSize - 1) / kRecoveryBlockSize);
    PutU32(out, kRecoveryBlockSize);
    PutU32(out, blocks);
    std::vector<uint8_t> parity(kRecoveryBlockSize, 0);
    for (uint32_t k = 0; k < blocks; ++k) {
        size_t start = size_t(k) * kRecoveryBlockSize;
        size_t length = std::min<size_t>(kRecoveryBlockSize, size - start);
        uint32_t crc = ComputeCrc32(data + start, length);
        out->push_back(uint8_t(crc));
        out->push_back(uint8_t(crc >> 8));
        // A short last block XORs into only its first `length` parity bytes, as if it were
        // zero-padded.
        for (size_t j = 0; j < length; ++j) parity[j] ^= data[start + j];
    }
    // Record layout: the block size, the block count, 2 CRC bytes per block, then one full block
    // of parity.
    out->insert(out->end(), parity.begin(), parity.end());
}

}  // namespace

uint8_t ResourceTypeFromName(std::string_view name) {
    static constexpr struct {
        const char* extension;
        uint8_t type;
    } kTypes[] = {{".bmp", 1}, {".png", 2}, {".jpg", 3}, {".gif", 4}, {".wav", 5}, {".ogg", 6}, {".psd", 7}};
    // EndsWithNoCase takes a C string, so the view is copied to get a terminator. The match
    // ignores case, so ".PNG" gives 2.
    std::string s(name);
    for (const auto& t : kTypes)
        if (EndsWithNoCase(s.c_str(), t.extension)) return t.type;
    return 0;
}

std::string PackEntryName(std::string_view relativeUtf8Path) {
    std::string name = Utf8ToSjis(relativeUtf8Path);
    // The loop steps over the extra bytes the Shift-JIS table gives for each lead byte. A trail
    // byte equal to '/' inside a two-byte character is therefore left alone.
    for (size_t i = 0; i < name.size(); i += 1 + kCharByteLengthTable[uint8_t(name[i])])
        if (name[i] == '/') name[i] = '\\';
    LowercaseAsciiInPlace(name.data());
    return name;
}

bool WritePackImage(const std::vector<PackSourceFile>& files, uint32_t version, std::vector<uint8_t>* out,
                    std::string* error, std::vector<PackEntryLayout>* layout) {
    BuildPackNameLengthTable();
    std::vector<std::string> names;
    size_t tableSize = 0;
    for (const PackSourceFile& f : files) {
        std::string name = f.name;
        // Lower-cased before the checks, so the stored name, its length code and its hash all come
        // from the lower-case form.
        LowercaseAsciiInPlace(name.data());
        if (name.empty() || name.size() > 255) {
            *error = "entry name must be 1 to 255 bytes: " + name;
            return false;
        }
        // The whole table is sized first, because the first entry's data starts right after it.
        tableSize += kPackEntryFixedSize + name.size();
        names.push_back(std::move(name));
    }
    std::vector<uint8_t> pack;
    PutU32(&pack, kPackMagic);
    PutU32(&pack, version);
    PutU32(&pack, uint32_t(files.size()));
    PutU32(&pack, uint32_t(tableSize));
    // The table is zero-filled here, and each slot is filled once its data offset is known.
    pack.resize(kPackHeaderSize + tableSize, 0);
    if (layout) layout->clear();

    size_t entryAt = kPackHeaderSize;
    for (size_t i = 0; i < files.size(); ++i) {
        const PackSourceFile& f = files[i];
        const std::string& name = names[i];
        std::vector<uint8_t> stored;
        if (f.compress) {
            uLongf bound = compressBound(uLong(f.data.size()));
            stored.resize(bound);
            if (compress2(stored.data(), &bound, f.data.data(), uLong(f.data.size()), Z_BEST_COMPRESSION) != Z_OK) {
                *error = "cannot compress " + name;
                return false;
            }
            stored.resize(bound);
        } else {
            stored = f.data;
        }
        size_t dataOffset = pack.size();
        // Checked before appending. The data, the 8-byte record header, 2 bytes per block (with
        // one spare block for rounding) and a full parity block must all fit under 4 GiB, so every
        // offset fits its 32-bit field. The check is made even when no recovery record is written.
        if (dataOffset + stored.size() + 8 + 2 * (stored.size() / kRecoveryBlockSize + 1) + kRecoveryBlockSize >
            UINT32_MAX) {
            *error = "pack larger than 4 GiB";
            return false;
        }
        pack.insert(pack.end(), stored.begin(), stored.end());
        if (f.recovery) {
            PutRecoveryRecord(&pack, stored.data(), stored.size());
        } else {
            PutU32(&pack, 0);
            PutU32(&pack, 0);
        }

        // Entry layout: a 4-byte CRC-32 of the lower-cased name, the length code, the inverted
        // name, then the type, the compressed flag, the original size, the compressed size (0 when
        // stored), the data offset and the Adler-32 of the stored bytes.
        uint8_t* e = &pack[entryAt];
        uint32_t hash = ComputeCrc32(name.data(), name.size());
        for (int b = 0; b < 4; ++b) e[b] = uint8_t(hash >> (8 * b));
        e[4] = PackNameLengthCode(uint8_t(name.size()));
        for (size_t b = 0; b < name.size(); ++b) e[5 + b] = uint8_t(~uint8_t(name[b]));
        size_t at = entryAt + 5 + name.size();
        // An explicit type wins; otherwise the extension decides, and an unknown extension gives
        // 0.
        pack[at] = f.type ? f.type : ResourceTypeFromName(name);
        pack[at + 1] = f.compress ? 1 : 0;
        PutU32At(&pack, at + 2, uint32_t(f.data.size()));
        PutU32At(&pack, at + 6, f.compress ? uint32_t(stored.size()) : 0);
        PutU32At(&pack, at + 10, uint32_t(dataOffset));
        PutU32At(&pack, at + 14, uint32_t(adler32(1, stored.data(), uInt(stored.size()))));
        if (layout) layout->push_back({uint32_t(entryAt), uint32_t(dataOffset), uint32_t(stored.size())});
        // The next entry starts right after this one's name.
        entryAt += kPackEntryFixedSize + name.size();
    }
    *out = std::move(pack);
    return true;
}

std::vector<uint8_t> AppendPackToExecutable(const std::vector<uint8_t>& executable,
                                            const std::vector<uint8_t>& pack,
                                            const std::vector<uint8_t>& preview) {
    std::vector<uint8_t> out = executable;
    // The appendix starts where the executable ends. The locator stores this offset and its
    // complement.
    uint32_t r = uint32_t(out.size());
    PutU32(&out, kAppendixMagic);
    // Header size plus preview size: the pack's offset from the start of the block.
    PutU32(&out, uint32_t(kAppendixHeaderSize + preview.size()));
    PutU32(&out, uint32_t(preview.size()));
    PutU32(&out, 0);
    out.insert(out.end(), preview.begin(), preview.end());
    out.insert(out.end(), pack.begin(), pack.end());
    out.insert(out.end(), kAppendixLocatorMagic, kAppendixLocatorMagic + 8);
    PutU32(&out, r);
    // For example, r = 0x00001000 is followed by 0xFFFFEFFF.
    PutU32(&out, ~r);
    return out;
}
