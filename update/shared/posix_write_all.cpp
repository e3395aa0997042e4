/*
 * Writes a whole buffer, looping over the partial counts write returns.
 */
#include <unistd.h>

#include <cerrno>

#include "update/shared/write_all.h"

namespace nimbrel {

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        // A write of 0 bytes is taken as failure, so the loop cannot spin without making progress.
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace nimbrel
