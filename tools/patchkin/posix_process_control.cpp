/*
 * Waits for a process to end, preferring a pidfd and falling back to probing with kill. Also
 * starts a detached program, sleeps, deletes a file and reads the helper's own file name.
 */
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "tools/patchkin/process_control.h"
#include "update/shared/detached_spawn.h"

namespace patchkin {

namespace {

// Without pidfd (an old kernel) the process is probed every 100 ms.
bool PollWithKill(int32_t pid, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // EPERM means the process still exists under another user, so only ESRCH ends the wait.
        if (kill(pid, 0) != 0 && errno == ESRCH) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        SleepMs(100);
    }
}

}  // namespace

bool WaitForProcessExit(int32_t pid, int timeoutMs) {
    // Through syscall: the glibc 2.36 header of pidfd_open lacks C++ linkage.
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        // ESRCH here means there is no such process, which counts as ended; any other error falls
        // back to probing.
        if (errno == ESRCH) return true;
        return PollWithKill(pid, timeoutMs);
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // The pidfd becomes readable when the process ends. After EINTR the remaining time is
        // recomputed, and a deadline already passed still gets one zero-time check.
        int n = poll(&p, 1, left.count() > 0 ? static_cast<int>(left.count()) : 0);
        if (n > 0) {
            ended = true;
            break;
        }
        if (n == 0 || errno != EINTR) break;
    }
    close(fd);
    return ended;
}

bool StartApplication(const std::string& path) { return nimbrel::SpawnDetached({path}, false); }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

std::string OwnFileName() {
    std::vector<char> buf(4096);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink does not terminate the text, and a result that fills the whole buffer may be cut
    // short, so it is refused.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return "";
    std::string path(buf.data(), static_cast<size_t>(n));
    // With no '/', rfind gives npos and npos + 1 is 0, so the whole text is returned.
    // "/opt/app/patchkin" gives "patchkin".
    return path.substr(path.rfind('/') + 1);
}

}  // namespace patchkin
