// Runs a test body in a forked child, for checks that change the process (resource limits,
// signal dispositions) or may end it.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace nimbrel_test {

// The child's exit code: body()'s result (0 when every check there passed), or 100 + the
// signal that ended it.
template <typename Fn>
int inChild(Fn body) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

}  // namespace nimbrel_test
