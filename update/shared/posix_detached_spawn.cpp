/*
 * Starts a program with posix_spawn as a session leader of its own. By choice it gets /dev/null
 * for stdin, stdout and stderr. No other descriptor of this process is open in it. Every signal
 * starts unblocked and at its default action. The child is not waited for here. The result says
 * only whether the spawn call succeeded.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>

#include "update/shared/detached_spawn.h"

extern char** environ;

namespace nimbrel {

bool SpawnDetached(const std::vector<std::string>& args, bool nullStdio) {
    if (args.empty()) return false;
    std::vector<char*> argv;
    // posix_spawn takes non-const pointers but does not change the strings. args must outlive the
    // call, and it does.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    bool ok = true;
    for (int fd = 0; fd < 3 && ok && nullStdio; ++fd)
        ok = posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0) == 0;
    // Closes every descriptor from 3 upward in the child, so nothing this process holds open leaks
    // into it.
    ok = ok && posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ok = ok && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &all) == 0;
    ok = ok && posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    pid_t pid = 0;
    // argv[0] is used as the program path itself; there is no PATH search.
    ok = ok && posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ) == 0;
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return ok;
}

}  // namespace nimbrel
