// One open data file of a reader: a plain file, or the pack appended to the
// executable, whose start counts as offset 0. Streams are unbuffered, so whole
// files go straight from the system into the caller's block.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>

struct FileHolder {
    FILE* file = nullptr;
    uint8_t opened = 0;
    uint8_t readsFromExecutable = 0;
    uint64_t dataStart = 0;   // file offset of offset 0
    uint64_t dataLength = 0;  // bytes from the data start that belong to the data

    FileHolder() = default;
    FileHolder(const FileHolder&) = delete;
    FileHolder& operator=(const FileHolder&) = delete;
    ~FileHolder();
};

// Opens an engine path for reading; the data is the whole file.
bool OpenFileHolder(FileHolder* holder, std::string_view path);
// Opens the executable at the start of its appended pack (see pack_files.h).
bool OpenExecutablePackHolder(FileHolder* holder);
void CloseFileHolder(FileHolder* holder);

bool SeekToDataStart(FileHolder* holder);
// Seeks to `offset` from the data start; false past the end of the data.
bool SeekFileHolder(FileHolder* holder, uint64_t offset);
bool ReadFileByte(FileHolder* holder, uint8_t* out);
bool ReadFileU32(FileHolder* holder, uint32_t* out);
// Returns the count of bytes read; never reads past the end of the data.
size_t ReadFileBytes(FileHolder* holder, void* out, size_t count);
// Position relative to the data start.
uint64_t GetFileOffset(FileHolder* holder);
// Length of the whole file.
uint64_t GetOpenFileLength(FileHolder* holder);
