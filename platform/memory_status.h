// The machine's memory, as the scripts may ask for it.
#pragma once
#include <cstdint>

struct HostMemoryStatus {
    uint64_t totalBytes = 0;       // physical memory
    uint64_t availableBytes = 0;   // what programs can still get without swapping
    uint32_t loadPercent = 0;      // 100 x (1 - available / total)
};
// False (and zeros) when the system does not tell.
bool GetHostMemoryStatus(HostMemoryStatus* status);
