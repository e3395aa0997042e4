// The crash handler: a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, which std::terminate
// ends in) writes a minidump into the crash folder, starts a separate process that tells the
// user where it is, and then lets the signal end the program as it would have. A SIGBUS inside
// a guarded document mapping is the document's business and is left to the mapping guard.
#pragma once

#include <string>

namespace wqz_nimbrel {

// "<user data folder>/crashes"; "" without a user data folder.
std::string CrashDumpFolder(const std::string& userDataDir);

// Installs the handler for the whole process, once, on the first thread before any other
// starts; creates the folder when missing. With an empty or unwritable folder no dump is written:
// the message then says so, and the signals end the program as before. False when the handler
// could not be installed.
bool InstallCrashHandler(const std::string& dumpFolder);

// Gives the calling thread its own alternate signal stack, so that even a thread that
// overflowed its stack can write a dump. Meant for the thread start hook; a thread that
// already has one keeps it.
void PrepareThreadForCrashes();

}  // namespace wqz_nimbrel
