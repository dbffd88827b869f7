// The compiled-data loader and the expression evaluator driven by arbitrary
// bytes: used by the libFuzzer target and by the fuzz test driver that runs seeds
// made by the writer and damaged variants of them in every test run.
//
// The first byte of an input chooses what the rest is:
//   kFuzzWholeFolder    the compiled files of a "qvbin" folder, one after the
//                       other, each behind a u16 length (0xFFFF: the file is
//                       missing); see SplitFuzzFolder;
//   kFuzzOneFile        byte 1 picks one file of the writer's good folder
//                       (modulo the file count), the rest replaces its content;
//   kFuzzByteCode       expression byte code run through every evaluator entry,
//                       in normal, constant and declare mode.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint8_t kFuzzWholeFolder = 0;
inline constexpr uint8_t kFuzzOneFile = 1;
inline constexpr uint8_t kFuzzByteCode = 2;

// The files of the folder, in the order of a kFuzzWholeFolder input.
inline constexpr const char* kFuzzFolderFiles[] = {
    "qvbin\\qve.qbn", "qvbin\\qvc.qbn", "qvbin\\qvt.qbn", "qvbin\\qvt_list.qbn", "qvbin\\qvv.qbn",
    "qvbin\\qvl.qbn", "qvbin\\qvt00000.qbn", "qvbin\\qvt00001.qbn", "qvbin\\qvt00002.qbn",
};
inline constexpr size_t kFuzzFolderFileCount = sizeof kFuzzFolderFiles / sizeof kFuzzFolderFiles[0];
inline constexpr uint16_t kFuzzMissingFile = 0xFFFF;

// The compiled files of the writer's seed game (a few files, declarations of
// every type and shape, labels, calls, blocks, loops and text expressions), in
// kFuzzFolderFiles order; an empty entry is a file the game does not have.
const std::vector<std::vector<uint8_t>>& FuzzSeedFolder();

// Packs files into a kFuzzWholeFolder input (an empty file is written missing).
std::vector<uint8_t> JoinFuzzFolder(const std::vector<std::vector<uint8_t>>& files);
// Splits the payload of a kFuzzWholeFolder input back into files; a file the
// input ends before is missing. `present[k]` tells which are there.
void SplitFuzzFolder(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>* files,
                     std::vector<uint8_t>* present);

// What one input reached, for the tests.
struct ScriptDataFuzzResult {
    bool started = false;          // the whole start-up load succeeded
    uint32_t scriptsLoaded = 0;    // compiled scripts that loaded
    uint32_t argumentsRun = 0;     // argument records evaluated without error
    uint32_t expressionRuns = 0;   // byte-code runs that ended without a failing token
};

// Runs one input. Reports go to the error reporters (recorded, without a window
// system); the engine-wide tables are reset afterwards except what the tests read.
ScriptDataFuzzResult RunScriptDataOnBytes(const uint8_t* data, size_t size);

// The byte code of `expression` (the writer's infix form, see tools/README.md),
// compiled in an integer or text context; empty when it does not compile.
std::vector<uint8_t> CompileFuzzExpression(const std::string& expression);
