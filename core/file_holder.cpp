/*
 * Opens either a plain file or the executable's appended pack as a window of an unbuffered stream.
 * The window runs from dataStart for dataLength bytes, and seeks, reads and positions all count
 * from its start. Every open first closes whatever the holder had, then sets the window, then
 * seeks to offset 0. Reads cut their count at the window's end, so bytes after the window are
 * never returned.
 */
#include "core/file_holder.h"

#include "core/pack_files.h"
#include "core/program_paths.h"
#include "platform/host_files.h"

// Closing in the destructor lets callers return early without closing by hand.
FileHolder::~FileHolder() { CloseFileHolder(this); }

namespace {
bool OpenStream(FileHolder* holder, std::string_view path) {
    // Reopening a holder releases its previous stream first.
    CloseFileHolder(holder);
    holder->file = OpenHostFile(path, "rb");
    if (!holder->file) return false;
    // Buffering must be switched off before any other operation on the stream, so it comes right
    // after the open.
    std::setvbuf(holder->file, nullptr, _IONBF, 0);
    holder->opened = 1;
    return true;
}
}  // namespace

bool OpenFileHolder(FileHolder* holder, std::string_view path) {
    if (!OpenStream(holder, path)) return false;
    holder->readsFromExecutable = 0;
    holder->dataStart = 0;
    // The window is the whole file, measured on the stream just opened.
    holder->dataLength = GetOpenFileLength(holder);
    return SeekToDataStart(holder);
}

bool OpenExecutablePackHolder(FileHolder* holder) {
    if (!OpenStream(holder, gProgramPaths.executablePath)) return false;
    uint64_t start = 0, length = 0;
    // The pack's span is derived from the executable's current length; if no span is found, the
    // holder is closed and the open fails.
    if (!ExecutablePackSpan(GetOpenFileLength(holder), &start, &length)) {
        CloseFileHolder(holder);
        return false;
    }
    holder->readsFromExecutable = 1;
    holder->dataStart = start;
    holder->dataLength = length;
    return SeekToDataStart(holder);
}

void CloseFileHolder(FileHolder* holder) {
    if (holder->file) std::fclose(holder->file);
    holder->file = nullptr;
    holder->opened = 0;
}

bool SeekToDataStart(FileHolder* holder) { return SeekFileHolder(holder, 0); }

bool SeekFileHolder(FileHolder* holder, uint64_t offset) {
    // Seeking exactly to dataLength, the end of the data, is allowed; one byte further fails.
    if (!holder->file || offset > holder->dataLength) return false;
    return std::fseek(holder->file, long(holder->dataStart + offset), SEEK_SET) == 0;
}

size_t ReadFileBytes(FileHolder* holder, void* out, size_t count) {
    if (!holder->file) return 0;
    uint64_t at = GetFileOffset(holder);
    if (at >= holder->dataLength) return 0;
    // Example: dataLength 100, position 96 and count 10 read 4 bytes; at position 100 or beyond
    // nothing is read.
    if (count > holder->dataLength - at) count = size_t(holder->dataLength - at);
    return std::fread(out, 1, count, holder->file);
}

bool ReadFileByte(FileHolder* holder, uint8_t* out) { return ReadFileBytes(holder, out, 1) == 1; }

bool ReadFileU32(FileHolder* holder, uint32_t* out) {
    uint8_t b[4];
    // Little-endian: the bytes 01 02 03 04 give 0x04030201.
    if (ReadFileBytes(holder, b, 4) != 4) return false;
    *out = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
    return true;
}

uint64_t GetFileOffset(FileHolder* holder) {
    if (!holder->file) return 0;
    long at = std::ftell(holder->file);
    // A position before the window's start, or a failed ftell, is reported as 0.
    return at < 0 || uint64_t(at) < holder->dataStart ? 0 : uint64_t(at) - holder->dataStart;
}

uint64_t GetOpenFileLength(FileHolder* holder) {
    if (!holder->file) return 0;
    long here = std::ftell(holder->file);
    if (std::fseek(holder->file, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(holder->file);
    // The earlier position is restored, so measuring the length does not move a pending read.
    std::fseek(holder->file, here < 0 ? 0 : here, SEEK_SET);
    return end < 0 ? 0 : uint64_t(end);
}
