// Libraries the engine opens only when a facility first needs them (dialogs,
// the tray item, movies), so a game that never shows a dialog or a movie does
// not pay for mapping them at start-up. A library that cannot be opened is the
// same to the caller as a facility the desktop does not offer.
#pragma once
#include <string>

// Opens the library by its run-time name ("libgtk-3.so.0"); null when it cannot
// be opened, with the loader's reason in *reason.
void* OpenSharedLibrary(const char* soname, std::string* reason);

// The address of `name` in the library or in the libraries it depends on; null
// when there is none.
void* FindLibrarySymbol(void* library, const char* name);

// Points `*slot` at the function `name` of the library; false (and the name in
// *reason) when the library has no such function.
template <class Function>
bool FindLibraryFunction(void* library, const char* name, Function** slot, std::string* reason) {
    *slot = reinterpret_cast<Function*>(FindLibrarySymbol(library, name));
    if (!*slot) *reason = std::string("no function ") + name;
    return *slot != nullptr;
}
