// libFuzzer target: the bytes are both settings files of the program folder
// ("qvcfg.dat" and "qvsfs.dat"). Every input must end as settings read, never
// a read or write outside the data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/default_limits.h"
#include "tools/lib/config_files_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string workFolder = [] {
        char pattern[] = "/tmp/qorvel-fuzz-settings-XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    RunSettingsFilesOnBytes(data, size, workFolder);
    return 0;
}
