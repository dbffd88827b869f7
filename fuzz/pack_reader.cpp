// libFuzzer target: the bytes are a pack file's content.
#include <cstdlib>
#include <string>

#include "fuzz/default_limits.h"
#include "fuzz/work_folder.h"
#include "platform/dialogs.h"
#include "tools/lib/pack_reader_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Damaged packs are reported; without a window system the reports
    // and boxes are only recorded, and the records are dropped below.
    static const std::string workFile = FuzzWorkFolder("pack") + "/input";
    RunPackReaderOnBytes(data, size, workFile);
    ClearRecordedDialogs();
    return 0;
}
