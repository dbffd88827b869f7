/*
 * Reports total and available physical memory and a load percentage, taken from sysinfo and the
 * MemAvailable line of /proc/meminfo.
 */
#include "platform/memory_status.h"

#include <sys/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace {

// "MemAvailable" of /proc/meminfo in bytes, 0 when the kernel does not give it.
uint64_t ReadMemAvailable() {
    FILE* file = std::fopen("/proc/meminfo", "r");
    if (!file) return 0;
    char line[256];
    uint64_t kib = 0;
    while (std::fgets(line, sizeof line, file)) {
        unsigned long long value = 0;
        // Lines of other fields fail the match; the first MemAvailable line ends the scan.
        if (std::sscanf(line, "MemAvailable: %llu kB", &value) == 1) {
            kib = value;
            break;
        }
    }
    std::fclose(file);
    return kib * 1024;
}

}  // namespace

bool GetHostMemoryStatus(HostMemoryStatus* status) {
    *status = {};
    struct sysinfo info;
    if (sysinfo(&info) != 0) return false;
    // sysinfo counts in units of mem_unit bytes; a unit of zero is taken as 1.
    const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
    status->totalBytes = static_cast<uint64_t>(info.totalram) * unit;
    status->availableBytes = ReadMemAvailable();
    if (status->availableBytes == 0) status->availableBytes = static_cast<uint64_t>(info.freeram) * unit;
    // The clamp keeps the percentage below from going negative.
    if (status->availableBytes > status->totalBytes) status->availableBytes = status->totalBytes;
    // The available share is rounded up, so the load rounds down: total 1000 and available 333
    // give (33300+999)/1000 = 34, and a load of 66.
    if (status->totalBytes)
        status->loadPercent =
            static_cast<uint32_t>(100 - (status->availableBytes * 100 + status->totalBytes - 1) / status->totalBytes);
    return true;
}
