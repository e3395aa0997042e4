// Finds what an install cut short left in a program folder and finishes or undoes it, before
// patchkin installs anything and before the editor uses any file of its folder. A journal is
// read as untrusted input: it is followed only when it is this user's own and everything it
// names lies inside the program folder (its archive: in the updater's download folder).
#pragma once

#include <string>

namespace nimbrel {

// Finishes every install that a journal in target names (deleting its archive), or undoes it
// when a new file is missing, then removes the journal and the staging folder; removes staging
// folders that no journal names. A journal that cannot be read, that points outside, or whose
// install can be neither finished nor undone is kept with its staging folder, and the folder is
// left as it is. message gets one line for the log, "" when nothing was found. False when a
// journal stays: the folder may then be neither the old nor the new installation. The caller
// holds the folder's lock.
bool RecoverInstall(const std::string& target, std::string& message);

// For the editor at start: RecoverInstall when no installer holds the folder (else nothing is
// done and the result is true).
bool RecoverInterruptedUpdate(const std::string& programFolder, std::string& message);

}  // namespace nimbrel
