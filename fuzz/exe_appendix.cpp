// libFuzzer target: the bytes are the engine's executable, with or without a
// block appended to it (its locator trailer, "QVER" header, preview bitmap and
// pack).
#include <cstdint>
#include <string>

#include "fuzz/default_limits.h"
#include "fuzz/work_folder.h"
#include "platform/dialogs.h"
#include "tools/lib/exe_appendix_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string workFile = FuzzWorkFolder("exe") + "/input";
    // A damaged pack in the block is reported; without a window system the
    // reports and boxes are only recorded, and the records are dropped here.
    RunExeAppendixOnBytes(data, size, workFile);
    ClearRecordedDialogs();
    return 0;
}
