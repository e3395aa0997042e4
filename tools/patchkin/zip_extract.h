// Unpacks the update archive over the installation folder: every entry is checked before
// anything is written, a common top-level folder is unwrapped, and the files are installed
// all at once or not at all.
#pragma once

#include <string>

namespace patchkin {

bool ExtractZip(const std::string& archivePath, const std::string& target);

}  // namespace patchkin
