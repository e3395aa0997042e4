/*
 * Forks a child that does its untraced preparation, asks to be traced and stops itself, then runs
 * the body. The parent resumes it from one system-call stop to the next with PTRACE_SYSCALL,
 * counting entry and exit stops alike, and kills it with SIGKILL once the count reaches killAt.
 * Real signals are passed on to the child. The loop ends on exit, on death by a signal, or on a
 * failing ptrace or waitpid call.
 */
#include "tests/support/killed_at_syscall.h"

#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace nimbrel_test {

TracedRun runKilledAtStop(const std::function<bool()>& prepare, const std::function<int()>& body, int killAt) {
    TracedRun run;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) {
        run.traced = false;
        return run;
    }
    if (pid == 0) {
        // The distinct codes 90 and 91 let the parent tell a failed preparation from refused
        // tracing.
        if (!prepare()) _exit(90);
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(91);
        raise(SIGSTOP);
        _exit(body());
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
        // The child ended before its stop: refused tracing, or a failed preparation.
        run.traced = WIFEXITED(status) && WEXITSTATUS(status) != 91;
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }
    // TRACESYSGOOD marks system-call stops as SIGTRAP|0x80, apart from real SIGTRAPs; EXITKILL
    // kills the child if the tracer dies.
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int signal = 0;  // the stop that let us in is not passed on
    for (;;) {
        if (ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal))) != 0) break;
        signal = 0;
        if (waitpid(pid, &status, 0) != pid) break;
        if (WIFEXITED(status)) {
            run.exitCode = WEXITSTATUS(status);
            return run;
        }
        if (WIFSIGNALED(status)) return run;
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);  // a real signal for the child: deliver it
            continue;
        }
        // The post-increment compares the count before this stop, so killAt 0 kills at the first
        // syscall entry.
        if (run.stops++ == killAt) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.killed = true;
            return run;
        }
    }
    // This is reached only when ptrace or waitpid failed; the child is killed and reaped, but
    // killed stays false.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return run;
}

}  // namespace nimbrel_test
