// Where the program finds itself and keeps its user's files.
#pragma once

#include <string>

namespace wqz_nimbrel {

// The folder of the running program (from /proc/self/exe), without a trailing "/"; "" when it
// cannot be read.
std::string ProgramFolder();

// "$XDG_CONFIG_HOME/<appName>", else "$HOME/.config/<appName>" (a relative XDG_CONFIG_HOME is
// ignored, as the base directory rules ask). The folder is created with every missing parent,
// mode 0700. "" when there is no home or the folder cannot be made: callers then read and write
// nothing there.
std::string UserDataFolder(const std::string& appName);

// Creates the folder and every missing parent with the given mode; true when it exists as a
// folder afterwards.
bool CreateFolderWithParents(const std::string& path, unsigned mode);

}  // namespace wqz_nimbrel
