// libFuzzer target: the bytes are a pack file's content.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "core/error_report.h"
#include "tools/lib/pack_reader_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string workFile = [] {
        // Damaged packs are reported; no dialog should wait for an answer.
        gErrorDialogPresenter = nullptr;
        gMessageBoxPresenter = nullptr;
        char pattern[] = "/tmp/qorvel-fuzz-pack-XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0) close(fd);
        return std::string(pattern);
    }();
    RunPackReaderOnBytes(data, size, workFile);
    return 0;
}
