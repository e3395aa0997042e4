// std_write_tracer REPORT CLOSE -- PROGRAM [ARGS...]
//
// Runs PROGRAM with the standard descriptors named in CLOSE ("012", "1", "-" for none) closed,
// under ptrace, following its threads and children, and stops it at every system call that
// writes through a descriptor (write, writev, pwrite, send...). A write to 0, 1 or 2 must reach
// one of the streams the program was given (it may point one at another: stray output at
// standard error) or /dev/null. Anything else is a write into a file or connection that the
// program opened itself in a stream's place.
//
// REPORT gets one line "writes <n0> <n1> <n2>" (the writes seen on each descriptor), then one
// line per write that went elsewhere: "<fd> <target>". The tracer ends with the program's exit
// code (128 + the signal when a signal ended it). When the system refuses to trace, REPORT says
// "untraced" and the tracer ends with 125 without running the program.
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

constexpr int kCannotTrace = 125;

int Untraced(const std::string& report) {
    if (FILE* out = std::fopen(report.c_str(), "w")) {
        std::fputs("untraced\n", out);
        std::fclose(out);
    }
    return kCannotTrace;
}

std::string Target(pid_t pid, int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/%d/fd/%d", static_cast<int>(pid), fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n < 0 ? "(closed)" : std::string(target, static_cast<size_t>(n));
}

bool WritesThroughItsFirstArgument(unsigned long long nr) {
    switch (nr) {
        case SYS_write: case SYS_writev: case SYS_pwrite64: case SYS_pwritev: case SYS_pwritev2:
        case SYS_sendto: case SYS_sendmsg: case SYS_sendmmsg:
            return true;
        default:
            return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fputs("usage: std_write_tracer REPORT CLOSE -- PROGRAM [ARGS...]\n", stderr);
        return 2;
    }
    const std::string report = argv[1], close = argv[2];
    std::set<std::string> given{"/dev/null"};
    for (int fd = 0; fd < 3; ++fd)
        if (close.find(char('0' + fd)) == std::string::npos) given.insert(Target(getpid(), fd));

    const pid_t child = fork();
    if (child < 0) return Untraced(report);
    if (child == 0) {
        // A sanitized program's leak check stops the world under ptrace and gives up with an
        // error; leaks are the other tests' business.
        const char* asan = getenv("ASAN_OPTIONS");
        const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") + "detect_leaks=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        for (char c : close)
            if (c >= '0' && c <= '2') ::close(c - '0');
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(kCannotTrace);
        raise(SIGSTOP);
        execvp(argv[4], argv + 4);
        _exit(127);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFSTOPPED(status)) return Untraced(report);
    const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACECLONE | PTRACE_O_TRACEFORK |
                         PTRACE_O_TRACEVFORK | PTRACE_O_TRACEEXEC;
    if (ptrace(PTRACE_SETOPTIONS, child, nullptr, reinterpret_cast<void*>(options)) != 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return Untraced(report);
    }
    ptrace(PTRACE_SYSCALL, child, nullptr, nullptr);

    std::set<pid_t> known{child};
    long writes[3] = {0, 0, 0};
    std::string wrong;
    int exitCode = kCannotTrace;
    for (;;) {
        const pid_t pid = waitpid(-1, &status, __WALL);
        if (pid < 0) {
            if (errno == EINTR) continue;
            break;  // no tracee left
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (pid == child) exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            known.erase(pid);
            continue;
        }
        if (!WIFSTOPPED(status)) continue;
        int deliver = 0;
        const int sig = WSTOPSIG(status);
        if (known.insert(pid).second && sig == SIGSTOP) {
            // The stop of a new thread or child as it is attached: not a signal to pass on.
        } else if (sig == (SIGTRAP | 0x80)) {
            __ptrace_syscall_info info{};
            if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) > 0 &&
                info.op == PTRACE_SYSCALL_INFO_ENTRY && WritesThroughItsFirstArgument(info.entry.nr) &&
                info.entry.args[0] < 3) {
                const int fd = static_cast<int>(info.entry.args[0]);
                ++writes[fd];
                const std::string target = Target(pid, fd);
                if (given.count(target) == 0) wrong += std::to_string(fd) + " " + target + "\n";
            }
        } else if (sig == SIGTRAP && (status >> 16) != 0) {
            // A clone, fork or exec event: the new tracee announces itself with its own stop.
        } else {
            deliver = sig;
        }
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(deliver)));
    }

    FILE* out = std::fopen(report.c_str(), "w");
    if (!out) return kCannotTrace;
    std::fprintf(out, "writes %ld %ld %ld\n%s", writes[0], writes[1], writes[2], wrong.c_str());
    return std::fclose(out) == 0 ? exitCode : kCannotTrace;
}
