// The link to the outside script compiler during development: the engine starts
// it, waits while it compiles, and takes over the compiled files it hands over in
// memory and the folder that holds the game data.
#pragma once
#include <cstdint>
#include <vector>

// One compiled file handed over by the compiler.
struct CompilerFileEntry {
    const char* name;     // as the loader asks for it ("qvbin\qvc.qbn"), NUL-terminated
    uint32_t size;
    const uint8_t* data;
};

// Lives until the process ends; names and data point into `block`, one copy of
// the compiler's second mapping. Read-only once the link has run.
struct CompilerFileList {
    std::vector<uint8_t> block;
    std::vector<CompilerFileEntry> entries;
};
extern CompilerFileList gCompilerFileList;

inline constexpr uint32_t kCompilerLinkVersion = 474;
inline constexpr char kCompilerPath[] = "system\\DEZir\\DEZir.exe";
inline constexpr char kCompilerMappingName[] = "QORVELCompilerFileMapObject";
inline constexpr char kCompilerFilesMappingName[] = "QORVELCompilerFileMapObject2";
inline constexpr uint32_t kCompilerMappingSize = 512;

// Offsets of the first mapping.
inline constexpr uint32_t kLinkDoneFlag = 0;
inline constexpr uint32_t kLinkReadyFlag = 4;
inline constexpr uint32_t kLinkResult = 12;
inline constexpr uint32_t kLinkFileCount = 16;
inline constexpr uint32_t kLinkFilesSize = 20;
inline constexpr uint32_t kLinkVersion = 128;
inline constexpr uint32_t kLinkDataFolder = 132;
inline constexpr uint32_t kLinkDataFolderSize = 261;

// Splits a copy of the second mapping into F records {u32 N, name, u32 D, data}.
// Every length is checked against the block; false (and an empty list) when a
// record does not fit or a name is not terminated.
bool BuildCompilerFileList(std::vector<uint8_t> block, uint32_t count, CompilerFileList* out);
