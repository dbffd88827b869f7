// The compiler link's file list driven by arbitrary bytes: used by the
// libFuzzer target and by the fuzz test driver that runs lists as the
// compiler hands them over and damaged variants of them in every test run.
#pragma once
#include <cstddef>
#include <cstdint>

struct CompilerFileListFuzzOutcome {
    bool built = false;   // the records fit the block
    size_t files = 0;     // files in the list
    size_t loaded = 0;    // of these, found by name and loaded
    // Every file lies inside the block, and a load gives its bytes.
    bool consistent = false;
};

// The bytes: the file count F (u32, little-endian), then the second shared
// memory's bytes as the compiler wrote them (records {u32 N, name and its NUL,
// u32 D, D bytes}). Builds the list as the link does, then finds every file
// (at most 64) by its name, in the case given and in upper case, and loads it
// through the loader. The engine's list is empty again afterwards.
CompilerFileListFuzzOutcome RunCompilerFileListOnBytes(const uint8_t* data, size_t size);
