// libFuzzer target: the bytes are a pack file's content.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz/default_limits.h"
#include "platform/dialogs.h"
#include "tools/lib/pack_reader_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string workFile = [] {
        // Damaged packs are reported; without a window system the reports
        // and boxes are only recorded, and the records are dropped below.
        char pattern[] = "/tmp/qorvel-fuzz-pack-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        return std::string(pattern);
    }();
    RunPackReaderOnBytes(data, size, workFile);
    ClearRecordedDialogs();
    return 0;
}
