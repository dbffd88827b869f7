// The screen saver's preview decoder driven by arbitrary bytes: used by the
// libFuzzer target and by the fuzz test driver that runs the committed seed
// pictures and damaged variants of them in every test run.
#pragma once
#include <cstddef>
#include <cstdint>

struct PreviewBitmapFuzzOutcome {
    bool decoded = false;
    int32_t width = 0, height = 0;
    // The picture is what the preview window draws from: a decoded one holds
    // width x height pixels of 4 bytes, a refused one nothing.
    bool consistent = false;
};

// Decodes the bytes as the preview bitmap of a screen-saver build.
PreviewBitmapFuzzOutcome RunPreviewBitmapOnBytes(const uint8_t* data, size_t size);
