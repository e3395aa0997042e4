// The crash handler over POSIX signals.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "app/crash/crash_handler.h"
#include "app/crash/crash_message.h"
#include "app/crash/posix_minidump_writer.h"
#include "app/crash/posix_signal_safe.h"
#include "core/mapping_fault_guard.h"

extern char** environ;

namespace wqz_nimbrel {

namespace {

using signal_safe::Append;
using signal_safe::AppendDecimal;

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kPathMax = 4096;
constexpr size_t kAltStackSize = 64 * 1024;

// Everything the handler needs is prepared at installation: it may not allocate.
char g_folder[kPathMax];
char g_dumpPath[kPathMax + 64];
char g_programName[] = "nimbrel";
char g_messageArgument[64];
char g_noDumpArgument[64];
char* g_messageArgv[] = {g_programName, g_messageArgument, g_dumpPath, nullptr};
char* g_noDumpArgv[] = {g_programName, g_noDumpArgument, g_folder, nullptr};
struct sigaction g_previous[NSIG];
uint8_t g_processorCount = 1;
std::atomic<bool> g_installed{false};
std::atomic<bool> g_dumping{false};

// The alternate signal stack of one thread, released when the thread ends.
struct AltStack {
    void* memory = nullptr;
    size_t size = 0;
    ~AltStack() {
        if (!memory) return;
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, size);
    }
};
thread_local AltStack t_altStack;

// "<folder>/crash-<seconds>-<pid>.dmp"
void FormatDumpPath(uint64_t seconds, uint64_t pid) {
    char* p = Append(g_dumpPath, g_folder);
    p = Append(p, "/crash-");
    p = AppendDecimal(p, seconds);
    p = Append(p, "-");
    p = AppendDecimal(p, pid);
    Append(p, ".dmp");
}

// The message window belongs to a new process: this one is broken. The child shares our
// memory until execve, as after vfork, but runs on a stack of its own, so it never touches the
// crashed thread's frames (and instrumented builds, which track vfork's stack, stay out of it).
alignas(16) char g_childStack[16 * 1024];

int ExecCrashMessage(void* argv) {
    execve("/proc/self/exe", static_cast<char**>(argv), environ);
    _exit(127);
}

// Also without a dump: a crash must never end the program without a word.
void StartCrashMessage(bool dumpWritten) {
    clone(ExecCrashMessage, g_childStack + sizeof g_childStack, CLONE_VM | CLONE_VFORK | SIGCHLD,
          dumpWritten ? g_messageArgv : g_noDumpArgv);
}

bool WriteDump(int signal, const siginfo_t* info, void* ucontext) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const pid_t pid = getpid();
    FormatDumpPath(uint64_t(now.tv_sec), uint64_t(pid));
    const int fd = open(g_dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    CrashSnapshot crash;
    crash.signal = signal;
    crash.code = info ? info->si_code : 0;
    // Only a fault the kernel raised carries an address; a signal sent by kill carries a sender.
    const bool kernelFault = info && info->si_code > 0 &&
                             (signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE || signal == SIGILL);
    crash.hasFaultAddress = kernelFault;
    crash.faultAddress = kernelFault ? reinterpret_cast<uint64_t>(info->si_addr) : 0;
    crash.ucontext = ucontext;
    crash.threadId = uint32_t(syscall(SYS_gettid));
    crash.processId = uint32_t(pid);
    crash.time = uint32_t(now.tv_sec);
    crash.processorCount = g_processorCount;
    const bool written = WriteMinidump(fd, crash);
    const bool closed = fsync(fd) == 0 && close(fd) == 0;
    if (written && closed) return true;
    unlink(g_dumpPath);  // a part of a dump is no dump
    return false;
}

void OnCrashSignal(int signal, siginfo_t* info, void* ucontext) {
    if (signal == SIGBUS && info && info->si_code > 0 && MappingFaultGuard::HandleFault(info->si_addr)) return;
    if (g_dumping.exchange(true)) {
        // Another thread is writing the dump and will end the process.
        for (;;) pause();
    }
    const int savedErrno = errno;
    StartCrashMessage(g_folder[0] && WriteDump(signal, info, ucontext));
    errno = savedErrno;
    // The signal ends the process the way it would have without us (or goes on to whoever
    // handled it before); a signal sent with kill would otherwise simply be lost.
    sigaction(signal, &g_previous[signal], nullptr);
    syscall(SYS_tgkill, getpid(), syscall(SYS_gettid), signal);
}

}  // namespace

std::string CrashDumpFolder(const std::string& userDataDir) {
    return userDataDir.empty() ? std::string() : userDataDir + "/crashes";
}

void PrepareThreadForCrashes() {
    if (t_altStack.memory) return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t size = kAltStackSize + page;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (memory == MAP_FAILED) return;
    mprotect(memory, page, PROT_NONE);  // an overflow of the handler faults instead of corrupting
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(memory) + page;
    stack.ss_size = kAltStackSize;
    if (sigaltstack(&stack, nullptr) != 0) {
        munmap(memory, size);
        return;
    }
    t_altStack.memory = memory;
    t_altStack.size = size;
}

bool InstallCrashHandler(const std::string& dumpFolder) {
    if (g_installed.exchange(true)) return true;
    if (dumpFolder.size() < kPathMax) {
        // Kept when it cannot be made now: the dump is tried there all the same, and the message
        // names it when that fails.
        std::memcpy(g_folder, dumpFolder.c_str(), dumpFolder.size() + 1);
        if (!dumpFolder.empty()) mkdir(g_folder, 0700);
    }
    std::strncpy(g_messageArgument, kCrashMessageArgument, sizeof g_messageArgument - 1);
    std::strncpy(g_noDumpArgument, kCrashNoDumpArgument, sizeof g_noDumpArgument - 1);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    g_processorCount = uint8_t(processors > 255 ? 255 : processors < 1 ? 1 : processors);
    PrepareThreadForCrashes();

    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_sigaction = OnCrashSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int s : kSignals) sigaddset(&action.sa_mask, s);
    bool ok = true;
    for (int s : kSignals) ok = sigaction(s, &action, &g_previous[s]) == 0 && ok;
    return ok;
}

}  // namespace wqz_nimbrel
