/*
 * Opens GIO at run time on the first request and fills a table of its functions by name; a
 * once-flag runs the open a single time, so every later caller gets the same table or the same
 * reason.
 */
#include "platform/gio_library.h"

#include <mutex>

#include "platform/shared_library.h"

namespace {

std::once_flag gOpenOnce;
GioFunctions gFunctions;
const GioFunctions* gTable = nullptr;
std::string gReason;

bool Resolve(void* library, std::string* reason) {
    // The GLib and GObject functions are found among GIO's own dependencies.
#define QORVEL_GIO_FIND(name) \
    if (!FindLibraryFunction(library, #name, &gFunctions.name, reason)) return false;
    QORVEL_GIO_FUNCTIONS(QORVEL_GIO_FIND)
#undef QORVEL_GIO_FIND
    return true;
}

void Open() {
    void* library = OpenSharedLibrary("libgio-2.0.so.0", &gReason);
    // gTable stays null unless the library opened and every function resolved.
    if (library && Resolve(library, &gReason)) gTable = &gFunctions;
}

}  // namespace

const GioFunctions* GioLibrary(std::string* reason) {
    std::call_once(gOpenOnce, Open);
    if (!gTable) *reason = gReason;
    return gTable;
}
