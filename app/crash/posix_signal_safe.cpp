/*
 * Signal-safe helpers for a crash handler: a memory copy that cannot fault, a write loop, string
 * building into caller buffers, and a line-by-line walk of /proc/self/maps. ForEachMapping reads
 * the file in fixed chunks into static buffers and builds each newline-ended line. It then passes
 * ParseLine's result to the callback. The MapsLine path points into the static line buffer, so it
 * holds only during that callback.
 */
#include "app/crash/posix_signal_safe.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace wqz_nimbrel::signal_safe {

namespace {

// Reads lowercase hex digits and leaves p on the first other character: for "7f00-7f10" it returns
// 0x7f00 with p on '-'.
uint64_t ParseHex(const char*& p) {
    uint64_t v = 0;
    for (;; ++p) {
        const char c = *p;
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return v;
        v = v * 16 + static_cast<uint64_t>(d);
    }
}

// "start-end perms offset dev inode path"
MapsLine ParseLine(const char* line) {
    MapsLine m{0, 0, 0, ""};
    const char* p = line;
    m.start = ParseHex(p);
    if (*p == '-') ++p;
    m.end = ParseHex(p);
    // The fields after the range are perms, offset, dev and inode, and field 2 is the offset. For
    // "1000-2000 r-xp 0003a000 08:01 42 /lib/x" the offset becomes 0x3a000, and the loop stops
    // with p before the path.
    for (int field = 1; field < 5 && *p; ++field) {
        while (*p == ' ') ++p;
        if (field == 2) {
            m.offset = ParseHex(p);
        }
        while (*p && *p != ' ') ++p;
    }
    while (*p == ' ') ++p;
    m.path = p;
    return m;
}

}  // namespace

size_t SafeCopy(void* dst, uint64_t src, size_t n) {
    iovec local{dst, n};
    iovec remote{reinterpret_cast<void*>(src), n};
    // On an unmapped source the system call returns -1 instead of raising a fault, and that
    // becomes 0 here.
    const long r = syscall(SYS_process_vm_readv, getpid(), &local, 1, &remote, 1, 0);
    return r > 0 ? static_cast<size_t>(r) : 0;
}

bool WriteAll(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

size_t Length(const char* text) {
    size_t n = 0;
    while (text[n]) ++n;
    return n;
}

char* Append(char* p, const char* text) {
    while (*text) *p++ = *text++;
    *p = 0;
    return p;
}

char* AppendDecimal(char* p, uint64_t value) {
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
    } while ((value /= 10) != 0);
    while (n > 0) *p++ = digits[--n];
    *p = 0;
    return p;
}

bool ForEachMapping(bool (*onLine)(const MapsLine& line, void* context), void* context) {
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    static char buffer[4096];
    static char line[1024];
    size_t used = 0;
    bool more = true;
    ssize_t n;
    while (more && (n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (ssize_t i = 0; i < n && more; ++i) {
            if (buffer[i] != '\n') {
                if (used < sizeof line - 1) line[used++] = buffer[i];  // a longer path is cut
                continue;
            }
            line[used] = 0;
            used = 0;
            more = onLine(ParseLine(line), context);
        }
    }
    close(fd);
    return true;
}

}  // namespace wqz_nimbrel::signal_safe
