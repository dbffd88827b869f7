// libFuzzer target: the bytes are a CSV data file read and counted by the script commands.
// Every input must end as a result or a numbered error, never a read or write
// outside the data.
#include <cstdint>

#include "fuzz/default_limits.h"
#include "tools/lib/csv_file_fuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddDefaultFuzzLimits(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RunCsvFileOnBytes(data, size);
    return 0;
}
