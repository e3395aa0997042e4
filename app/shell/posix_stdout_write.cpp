#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/shell/stdout_writer.h"
#include "update/http/sigpipe_guard.h"

namespace wqz_nimbrel {

bool WriteToDescriptor(int fd, const uint8_t* data, size_t size, std::string& error) {
    // A reader that has gone (`nimbrel - | true`) must make the write fail, not end the editor
    // with the document's bytes.
    nimbrel::SigpipeGuard sigpipe;
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A pipe its parent made non-blocking: wait until the reader takes more. A reader
            // that goes away meanwhile wakes the wait (POLLERR), and the next write says so.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, -1) >= 0 || errno == EINTR) continue;
        }
        if (n <= 0) {
            error = n == 0 ? "nothing was written" : errno == EPIPE ? "its reader went away" : std::strerror(errno);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

ByteWriter WriterTo(int fd) {
    return [fd](const uint8_t* data, size_t size, std::string& error) { return WriteToDescriptor(fd, data, size, error); };
}

bool WriteToStandardOutput(const uint8_t* data, size_t size, std::string& error) {
    return WriteToDescriptor(STDOUT_FILENO, data, size, error);
}

}  // namespace wqz_nimbrel
