// The product's name and version: the version line prints them, and the update check compares
// against the same version text.
#pragma once

namespace wqz_nimbrel {

inline constexpr const char* kProductName = "Nimbrel";
inline constexpr const char* kProgramVersion = "0.5.0";
// The program's name on the command line and in its usage line.
inline constexpr const char* kProgramName = "nimbrel";

}  // namespace wqz_nimbrel
