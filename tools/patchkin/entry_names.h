// Checks and rewrites the entry names of an update archive before anything is written. An
// archive made on Windows may separate with "\", so both separators count.
#pragma once

#include <string>
#include <vector>

namespace patchkin {

// Longest name of one path component, and of a whole path, that Linux accepts.
inline constexpr size_t kMaxComponentLength = 255;
inline constexpr size_t kMaxPathLength = 4095;

// True when the name stays inside the target: relative, no drive letter, no ".." component,
// no NUL, no component named like the update's staging folder, and within the system's limits. out gets the name with "/" separators and without
// empty or "." components; a trailing separator is kept (it marks a folder).
bool NormalizeEntryName(const std::string& name, std::string& out);

// The common top-level folder of all names with its trailing "/" (names already normalised),
// or "" when the names do not all share one.
std::string DetectRootPrefix(const std::vector<std::string>& names);

}  // namespace patchkin
