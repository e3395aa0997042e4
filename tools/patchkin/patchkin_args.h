// patchkin's command line: options "--name=value" in any order; the first argument that
// begins with "--name=" counts.
#pragma once

#include <cstdint>
#include <string>

namespace patchkin {

// The value of the option, or "" when it is missing.
std::string GetArgValue(int argc, char** argv, const std::string& name);

// Reads a process id: optional blanks, then decimal digits (what follows them is ignored).
// Refuses ids that could never name the editor: no digits, 0, 1 (init never ends), and
// anything from 2^31 on.
bool ParseProcessId(const std::string& text, int32_t& pid);

// The file name of the editor to start again: "--exe=" when given, else "nimbrel". Refuses
// anything but a plain name, and the helper's own names, so that patchkin never starts itself.
bool ChooseExecutableName(const std::string& exeOption, const std::string& ownName, std::string& name);

}  // namespace patchkin
