// Reading of the error-text file until the full error reporting (which owns the
// texts and shows them) replaces it: the file must exist and hold whole records.
#include <cstring>

#include "core/error_report.h"
#include "core/resource_files.h"
#include "script/loader_links.h"
#include "script/script_data.h"

int LoadErrorTexts() {
    static constexpr char kName[] = "qvbin\\qve.qbn";
    ResourceLocator locator;
    if (LoadResourceFile(&locator, kName, 1, 1) != 0) return -1;
    const std::vector<uint8_t>& buffer = locator.buffer;
    if (buffer.size() < 16) {
        ReportError(kErrorDamagedDataFile, kFatal, kName);
        return -1;
    }
    uint32_t count;
    std::memcpy(&count, buffer.data() + 8, 4);
    size_t position = 16;
    for (uint32_t k = 0; k < count; ++k) {
        if (buffer.size() - position < 4) break;
        position += 4;
        const void* end = std::memchr(buffer.data() + position, 0, buffer.size() - position);
        if (!end) break;
        position = static_cast<const uint8_t*>(end) - buffer.data() + 1;
        if (k + 1 == count) return 0;
    }
    if (count == 0) return 0;
    ReportError(kErrorDamagedDataFile, kFatal, kName);
    return -1;
}
