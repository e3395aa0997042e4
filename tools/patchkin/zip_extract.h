// Unpacks the update archive over the installation folder: every entry is checked before
// anything is written, a common top-level folder is unwrapped, and the files are installed
// all at once or not at all.
#pragma once

#include <string>

namespace patchkin {

// True when every entry was installed. On failure folderWhole tells whether the installation
// is as it was before: false when a file could not be put back, or when an earlier update that
// was cut short could be neither finished nor undone (its journal stays; nothing is installed).
bool ExtractZip(const std::string& archivePath, const std::string& target, bool& folderWhole);

}  // namespace patchkin
