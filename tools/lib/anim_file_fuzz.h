// The animation file reader driven by arbitrary bytes: used by the libFuzzer
// target and by the test driver that runs seed files and damaged variants in
// every test run.
#pragma once
#include <cstddef>
#include <cstdint>

struct AnimFuzzOutcome {
    int loadResult = -1;  // LoadAnimBytes's result
    int frames = 0;       // frames of the loaded file
    int width = 0, height = 0;  // the layer after the last decode
    uint32_t pixelSum = 0;      // a sum over every pixel byte, so each is read
};

// Loads the bytes as an animation file, decodes frames -1, 0, 1, the last and
// one past it into a layer of 2 x 2 pixels, then frees everything and drops
// what a damaged file left behind (the quit flag of a fatal report and the
// recorded dialogs).
AnimFuzzOutcome RunAnimReaderOnBytes(const uint8_t* data, size_t size);
