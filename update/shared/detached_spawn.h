// Starts a program detached from the caller: argv as given (no shell, no quoting), a session
// of its own, an empty signal mask and default signal handling, and no descriptor of the
// caller beyond the standard three. The caller never waits for it.
#pragma once

#include <string>
#include <vector>

namespace nimbrel {

// args[0] is the program's path. nullStdio: the standard streams read and write /dev/null
// instead of the caller's.
bool SpawnDetached(const std::vector<std::string>& args, bool nullStdio);

}  // namespace nimbrel
