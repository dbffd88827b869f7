/*
 * Opens the GTK 3 shared library once, on first demand, and fills one function table from it;
 * GtkLibrary hands out that table, or null when the library or any function could not be found.
 */
#include "platform/gtk_library.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/shared_library.h"

namespace {

std::once_flag gOpenOnce;
GtkFunctions gFunctions;
// Set only after every function resolved, so a partly filled gFunctions is never returned.
const GtkFunctions* gTable = nullptr;

bool Resolve(void* library, std::string* reason) {
    // The GLib and GObject functions are found among GTK's own dependencies.
#define QORVEL_GTK_FIND(name) \
    if (!FindLibraryFunction(library, #name, &gFunctions.name, reason)) return false;
    QORVEL_GTK_FUNCTIONS(QORVEL_GTK_FIND)
#undef QORVEL_GTK_FIND
    return true;
}

void Open() {
    std::string reason;
    void* library = OpenSharedLibrary("libgtk-3.so.0", &reason);
    if (library && Resolve(library, &reason)) {
        gTable = &gFunctions;
        return;
    }
    std::fprintf(stderr, "qorvel: GTK cannot be loaded (%s); boxes fall back\n", reason.c_str());
}

}  // namespace

const GtkFunctions* GtkLibrary() {
    // A failed load is not retried; later calls return the same null.
    std::call_once(gOpenOnce, Open);
    return gTable;
}
