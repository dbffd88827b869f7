// libFuzzer target: the bytes are a save file's content.
#include "fuzz/default_limits.h"
#include "platform/dialogs.h"
#include "tools/lib/save_reader_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged files are reported; without a window system the reports and boxes
    // are only recorded, and the records are dropped here.
    PrepareSaveReaderVariables();
    RunSaveReaderOnBytes(data, size);
    ClearRecordedDialogs();
    return 0;
}
