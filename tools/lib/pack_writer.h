// Writing ".qpf" packs and appending a pack (with an optional preview bitmap) to
// a copy of the engine's executable. Used by qv-pack and by the tests.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct PackSourceFile {
    std::string name;            // engine name: Shift-JIS, "\" separators (lower-cased when written)
    std::vector<uint8_t> data;
    uint8_t type = 0;            // resource type code; 0 takes it from the name's extension
    bool compress = false;       // zlib entry instead of a stored one
    bool recovery = false;       // write a recovery record after the data
};

// Where the writer put each entry, for tests that damage a pack on purpose.
struct PackEntryLayout {
    uint32_t entryOffset;  // of the entry's hash, from the pack start
    uint32_t dataOffset;   // of the stored bytes
    uint32_t storedSize;   // bytes at dataOffset (the zlib stream for a compressed entry)
};

inline constexpr uint32_t kPackWriterVersion = 234;

// The pack image. Fails (false, `error` set) for a name longer than 255 bytes or
// a pack larger than 4 GiB.
bool WritePackImage(const std::vector<PackSourceFile>& files, uint32_t version, std::vector<uint8_t>* out,
                    std::string* error, std::vector<PackEntryLayout>* layout = nullptr);

// The executable followed by the appended block ("QVER", pack offset, preview
// size, the preview bitmap, the pack) and the locator trailer that points at it.
std::vector<uint8_t> AppendPackToExecutable(const std::vector<uint8_t>& executable,
                                            const std::vector<uint8_t>& pack,
                                            const std::vector<uint8_t>& preview);

// Type code of a name by its extension (".bmp" 1 ... ".psd" 7), 0 for others.
uint8_t ResourceTypeFromName(std::string_view name);

// The engine name of a relative UTF-8 host path: Shift-JIS, lower case, "\".
std::string PackEntryName(std::string_view relativeUtf8Path);
