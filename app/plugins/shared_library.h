// Loading a shared library by its full path and finding its functions.
#pragma once

#include <string>

namespace wqz_nimbrel {

// global: the library's symbols serve libraries loaded later (the Python runtime's extension
// modules need that). Null on failure, with the loader's reason in error.
void* OpenSharedLibrary(const std::string& path, bool global, std::string& error);
void* FindLibrarySymbol(void* library, const char* name);
void CloseSharedLibrary(void* library);

}  // namespace wqz_nimbrel
