// libFuzzer target: the bytes are the preview bitmap of a screen-saver build.
// A picture that does not hold the pixels its size says is a finding.
#include <cstdint>

#include "fuzz/default_limits.h"
#include "tools/lib/preview_bitmap_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!RunPreviewBitmapOnBytes(data, size).consistent) __builtin_trap();
    return 0;
}
