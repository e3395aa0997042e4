#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "update/http/destination_file.h"

namespace nimbrel {

DestinationFile::~DestinationFile() { Close(); }

bool DestinationFile::Open(const std::string& destPath) {
    Close();
    fd = open(destPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    path = destPath;
    return true;
}

bool DestinationFile::Write(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool DestinationFile::Close() {
    if (fd < 0) return true;
    int result = close(fd);
    fd = -1;
    return result == 0;
}

void DestinationFile::Discard() {
    Close();
    if (regular && !path.empty()) unlink(path.c_str());
    regular = false;
}

}  // namespace nimbrel
