// The standard input over POSIX reads.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "app/cli/stdin_reader.h"

namespace wqz_nimbrel {

StdinReadResult ReadAllInput(int fd, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // A terminal is refused before any read, and bytes stays empty.
    if (isatty(fd)) return StdinReadResult::Terminal;
    constexpr size_t kChunk = 1 << 16;
    try {
        for (;;) {
            const size_t used = bytes.size();
            // The vector grows by 64 KiB before each read and is cut back to what arrived, so its
            // size always equals the bytes read so far; a resize that cannot allocate throws
            // bad_alloc.
            bytes.resize(used + kChunk);
            const ssize_t n = read(fd, bytes.data() + used, kChunk);
            bytes.resize(used + (n > 0 ? static_cast<size_t>(n) : 0));
            if (n > 0) continue;
            if (n == 0) return StdinReadResult::Read;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                // An input left non-blocking by the caller: wait for it instead of failing.
                pollfd p{fd, POLLIN, 0};
                // A poll error other than EINTR falls through to Failed.
                if (poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
            }
            bytes.clear();
            return StdinReadResult::Failed;
        }
    } catch (const std::bad_alloc&) {
        // shrink_to_fit also gives back the capacity that was already held.
        bytes.clear();
        bytes.shrink_to_fit();
        return StdinReadResult::Failed;
    }
}

}  // namespace wqz_nimbrel
