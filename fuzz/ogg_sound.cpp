// libFuzzer target: the first byte holds the options (tools/lib/sound_stream_fuzz.h),
// the rest is an Ogg Vorbis sound. Every input must end as a played sound or a numbered
// error, never a read or write outside the data.
#include <cstdint>

#include "fuzz/default_limits.h"
#include "tools/lib/sound_stream_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunSoundStreamOnBytes(kSoundKindOgg, data, size);
    return 0;
}
