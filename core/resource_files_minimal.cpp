// Disk-only resource loading until the full loader (cache, compiler list, packs) lands.
#include <zlib.h>

#include "core/error_report.h"
#include "core/resource_files.h"
#include "platform/host_files.h"

// Returns -1, the error code, for every name and kind, leaving the locator and `fullName`
// untouched.
int ResolveResourceFile(ResourceLocator*, char*, const char*, uint8_t) { return -1; }

// Reads only from the host disk, whatever `search` says. A read failure returns -1, the
// not-located code, and reports error 104060 as fatal only when `reportErrors` is set.
int LoadResourceFile(ResourceLocator* locator, const char* name, uint8_t reportErrors, uint8_t) {
    if (!ReadHostFile(name, &locator->buffer)) {
        if (reportErrors) ReportError(104060, kFatal, name);
        return -1;
    }
    // The size mirrors the buffer's length. The type is left as the caller set it.
    locator->size = static_cast<uint32_t>(locator->buffer.size());
    locator->locationKind = kLocationDisk;
    return 0;
}

uint32_t ComputeCrc32(const void* data, size_t length) {
    // Seeding zlib's crc32 with 0 gives the plain CRC-32 of the bytes, so an empty range yields 0.
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}
