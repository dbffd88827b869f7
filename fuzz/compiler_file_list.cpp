// libFuzzer target: the bytes are the file count and the file records the
// script compiler hands over through the compiler link. A file outside the
// block, or a load that does not give a file's bytes, is a finding.
#include <cstdint>

#include "fuzz/default_limits.h"
#include "platform/dialogs.h"
#include "tools/lib/compiler_file_list_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!RunCompilerFileListOnBytes(data, size).consistent) __builtin_trap();
    ClearRecordedDialogs();
    return 0;
}
