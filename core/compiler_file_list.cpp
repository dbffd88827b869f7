/*
 * Splits the compiler's handed-over block into named file records. The block is moved into `out`
 * before parsing, so every entry's name and data pointer points into storage the list itself owns.
 */
#include <algorithm>
#include <cstring>

#include "core/compiler_link.h"

bool BuildCompilerFileList(std::vector<uint8_t> block, uint32_t count, CompilerFileList* out) {
    out->entries.clear();
    out->block = std::move(block);
    const uint8_t* data = out->block.data();
    size_t size = out->block.size(), at = 0;
    auto readU32 = [&](uint32_t* value) {
        if (size - at < 4) return false;
        *value = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                 uint32_t(data[at + 3]) << 24;
        at += 4;
        return true;
    };
    std::vector<CompilerFileEntry> entries;
    // A record takes at least 9 bytes (two lengths and a one-byte name), so a 90-byte block
    // reserves at most 11 entries, whatever `count` claims.
    entries.reserve(std::min<size_t>(count, size / 9 + 1));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0, dataLength = 0;
        // The name's length counts its terminator, which must be there.
        if (!readU32(&nameLength) || nameLength == 0 || size - at < nameLength ||
            data[at + nameLength - 1] != 0 || std::memchr(data + at, 0, nameLength) != data + at + nameLength - 1)
            return false;
        const char* name = reinterpret_cast<const char*>(data + at);
        at += nameLength;
        if (!readU32(&dataLength) || size - at < dataLength) return false;
        entries.push_back({name, dataLength, data + at});
        at += dataLength;
    }
    // Entries are published only when every record fits; after any failure the list stays empty.
    out->entries = std::move(entries);
    return true;
}
