#include "platform/shared_library.h"

#include <dlfcn.h>

void* OpenSharedLibrary(const char* soname, std::string* reason) {
    // Lazy binding: only the functions the engine calls get resolved. Local
    // scope: the library's symbols do not become candidates for ours.
    void* library = dlopen(soname, RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        *reason = why ? why : soname;
    }
    return library;
}

void* FindLibrarySymbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }
