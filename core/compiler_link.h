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

// Box texts of the link (no caption).
// "QORVELコンパイラとデータ通信が出来ませんでした。"
inline constexpr char kCompilerLinkFailedText[] =
    "QORVEL" "\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xC6\x83\x66\x81\x5B\x83\x5E\x92\xCA\x90\x4D\x82\xAA"
    "\x8F\x6F\x97\x88\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";
// "QORVELコンパイラを起動できませんでした。"
inline constexpr char kCompilerStartFailedText[] =
    "QORVEL" "\x83\x52\x83\x93\x83\x70\x83\x43\x83\x89\x82\xF0\x8B\x4E\x93\xAE\x82\xC5\x82\xAB\x82\xDC\x82\xB9"
    "\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81\x42";

// Starts the script compiler, waits for it and takes over its compiled files and
// data folder. `whileCompiling` (optional) runs once while the compiler works
// (the start-up builds its tables there). Returns 0 when the game is to run
// (gProgramPaths.dataRoot is set and is the current folder), 1 when the start-up
// is to stop (compiler missing, not started, ended without finishing, or its
// result was not 1), -1 when the shared memory could not be set up or what the
// compiler handed over does not fit it.
int RunScriptCompiler(void (*whileCompiling)() = nullptr);

// Splits a copy of the second mapping into F records {u32 N, name, u32 D, data}.
// Every length is checked against the block; false (and an empty list) when a
// record does not fit or a name is not terminated.
bool BuildCompilerFileList(std::vector<uint8_t> block, uint32_t count, CompilerFileList* out);
