// libFuzzer target: the bytes are the compiled configuration "qvbin\qvcfg.qbn".
// Every input must end as a result or a numbered error, never a read or write
// outside the data.
#include <cstdint>

#include "fuzz/default_limits.h"
#include "tools/lib/config_files_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunConfigFileOnBytes(data, size);
    return 0;
}
