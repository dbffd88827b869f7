// libFuzzer target: the bytes are qv-qbc's script text form.
// Every input must end compiled or refused with its line, never an exception or
// a read or write outside the data.
#include <cstdint>

#include "fuzz/default_limits.h"
#include "tools/lib/script_text_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunScriptTextOnBytes(data, size);
    return 0;
}
