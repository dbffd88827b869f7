// libFuzzer target: the bytes are both settings files of the program folder
// ("qvcfg.dat" and "qvsfs.dat"). Every input must end as settings read, never
// a read or write outside the data.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/default_limits.h"
#include "fuzz/work_folder.h"
#include "tools/lib/config_files_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string workFolder = FuzzWorkFolder("settings");
    RunSettingsFilesOnBytes(data, size, workFolder);
    return 0;
}
