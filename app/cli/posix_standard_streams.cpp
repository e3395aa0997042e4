#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "app/cli/standard_streams.h"

namespace wqz_nimbrel {

namespace {

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }

// Opens /dev/null on this closed descriptor: taken in order 0, 1, 2, the lowest free descriptor
// is the closed one, as those below it are open by then.
bool HoldWithNull(int fd) {
    const int opened = open("/dev/null", O_RDWR | O_NOCTTY);
    if (opened == fd) return true;
    if (opened >= 0) close(opened);
    return false;
}

}  // namespace

StandardStreams HoldClosedStandardStreams() {
    StandardStreams streams;
    bool* closed[] = {&streams.inputClosed, &streams.outputClosed, &streams.errorClosed};
    for (int fd = 0; fd < 3; ++fd) {
        *closed[fd] = IsClosed(fd);
        if (*closed[fd] && !HoldWithNull(fd)) streams.held = false;
    }
    return streams;
}

int SetStandardOutputAsideForTheDocument() {
    const int document = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (document < 0) return -1;
    if (dup2(STDERR_FILENO, STDOUT_FILENO) != STDOUT_FILENO) {
        close(document);
        return -1;
    }
    return document;
}

}  // namespace wqz_nimbrel
