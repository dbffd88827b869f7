// libFuzzer target: the bytes are compiled script data (a whole "qvbin" folder,
// one damaged file among the writer's good ones, or expression byte code; see
// tools/lib/script_data_fuzz.h).
#include "fuzz/default_limits.h"
#include "platform/dialogs.h"
#include "tools/lib/script_data_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged data is reported; without a window system the reports and boxes
    // are only recorded, and the records are dropped here.
    RunScriptDataOnBytes(data, size);
    ClearRecordedDialogs();
    return 0;
}
