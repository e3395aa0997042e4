// The product's name and version: the version line and the About box show them.
#pragma once

namespace wqz_nimbrel {

inline constexpr const char* kProductName = "Nimbrel";
// The CMake project's version, passed by the build (nimbrel_app_cli).
#ifndef NIMBREL_PROJECT_VERSION
#error "NIMBREL_PROJECT_VERSION is set by CMake for the targets that link nimbrel_app_cli"
#endif
inline constexpr const char* kProgramVersion = NIMBREL_PROJECT_VERSION;
// The program's name on the command line and in its usage line.
inline constexpr const char* kProgramName = "nimbrel";

}  // namespace wqz_nimbrel
