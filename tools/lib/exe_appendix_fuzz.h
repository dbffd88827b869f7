// The reader of the block appended to the executable driven by arbitrary bytes:
// used by the libFuzzer target and by the fuzz test driver that runs
// executables made by the pack writer and damaged variants of them in every
// test run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ExeAppendixFuzzOutcome {
    bool hasBlock = false;        // a valid block stands where the trailer points
    bool holdsPack = false;       // the start-up would read its data from the block's pack
    bool previewDecoded = false;  // the block's preview decodes as a picture
    int entriesRead = 0;          // entries of that pack read without error
};

// Writes `data` to `workFile` (a host path) and probes it as the executable, as
// the start-up does; reads and decodes its preview as the screen saver's
// preview window does; when it holds a pack, builds the index over that pack
// and reads every entry back through the loader (by name as well). The
// executable's path and the pack and block state are put back afterwards.
ExeAppendixFuzzOutcome RunExeAppendixOnBytes(const uint8_t* data, size_t size, const std::string& workFile);
