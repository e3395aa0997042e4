// The names an update uses inside the program folder while it installs, and its journal: the
// list of moves, written before the first move so that a run cut short can be finished or
// undone by whoever finds it next.
#pragma once

#include <string>

namespace nimbrel {

// The staging folder is this prefix and six random characters; its journal is the folder's
// name followed by kJournalSuffix. No file of an update may take a name that begins so.
inline constexpr const char* kStagingPrefix = ".patchkin_staging_";
inline constexpr const char* kJournalSuffix = ".journal";

inline bool IsStagingName(const std::string& name) { return name.rfind(kStagingPrefix, 0) == 0; }

}  // namespace nimbrel
