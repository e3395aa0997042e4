/*
 * Thin wrappers over dlopen, dlsym and dlclose that accept a null library and put dlerror's text,
 * or a fallback, into error when loading fails.
 */
#include <dlfcn.h>

#include "app/plugins/shared_library.h"

namespace wqz_nimbrel {

void* OpenSharedLibrary(const std::string& path, bool global, std::string& error) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here instead of at its first
    // call.
    void* library = dlopen(path.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (library == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "cannot load " + path;
    }
    return library;
}

void* FindLibrarySymbol(void* library, const char* name) {
    return library != nullptr ? dlsym(library, name) : nullptr;
}

void CloseSharedLibrary(void* library) {
    if (library != nullptr) dlclose(library);
}

}  // namespace wqz_nimbrel
