// Kills a child process at a chosen system call, the way a crash or a kill from outside would
// end it at any moment: the child runs under ptrace from the point where it stops itself, and
// the parent ends it with SIGKILL at the entry or the exit of one of its system calls.
#pragma once

#include <functional>

namespace nimbrel_test {

struct TracedRun {
    bool killed = false;  // ended by the parent's SIGKILL
    int stops = 0;        // system-call entries and exits seen after the child's own stop
    int exitCode = -1;    // the body's result when it ran to the end
    bool traced = true;   // false: the system refused ptrace (a sandbox); nothing was run
};

// Forks; the child calls prepare() (untraced work such as opening a file), stops itself, then
// runs body() and exits with its result. Counting starts after the stop; at stop number killAt
// (0-based; entries and exits count alike, so an even number is "before call killAt / 2" and an
// odd one "just after it") the child is killed. A negative killAt never kills: that run counts
// the stops of the whole body.
TracedRun runKilledAtStop(const std::function<bool()>& prepare, const std::function<int()>& body, int killAt);

}  // namespace nimbrel_test
