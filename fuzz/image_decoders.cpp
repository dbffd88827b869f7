// libFuzzer target: the first byte chooses the decoder (BMP, PNG, JPEG, GIF),
// the rest is the file. Every input must end as a decode or a numbered error.
#include <cstdint>

#include "fuzz/default_limits.h"
#include "tools/lib/image_decoder_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunImageDecoderOnBytes(data, size);
    return 0;
}
