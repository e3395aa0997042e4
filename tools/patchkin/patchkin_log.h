// patchkin's log: "nimbrel_update.log" in the temporary folder, one line appended per
// message, opened and closed each time. A line that cannot be written is lost silently.
#pragma once

#include <string>

namespace patchkin {

// $TMPDIR when it is an absolute path, else "/tmp", followed by "/nimbrel_update.log".
std::string LogFilePath();

// Appends "[YYYY-MM-DD hh:mm:ss] message\n" (local time), control characters of the message
// written as "\xNN". The log is never followed through a
// symbolic link, never created readable by others, and only a regular file of this user is
// written.
void Log(const std::string& message);

}  // namespace patchkin
