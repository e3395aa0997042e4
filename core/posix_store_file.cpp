// POSIX side of the store files: open with O_NONBLOCK so a FIFO never blocks, fstat the
// descriptor (not the path) to check what was opened, read up to the limit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/store_file.h"

namespace wqz_nimbrel {

namespace {

// Opens path for reading as a regular file; -1 with the reason in result otherwise.
int openRegular(const std::string& path, StoreFileRead& result, struct stat& st) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        struct stat byPath;
        if (code == ENOENT || code == ENOTDIR) {
            result = StoreFileRead::Missing;
        } else if (::stat(path.c_str(), &byPath) == 0 && !S_ISREG(byPath.st_mode)) {
            result = StoreFileRead::NotRegular;
        } else {
            result = StoreFileRead::Failed;
        }
        return -1;
    }
    // The path may have changed since the open: what counts is what was opened.
    if (fstat(fd, &st) != 0) {
        result = StoreFileRead::Failed;
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        result = StoreFileRead::NotRegular;
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

StoreFileRead readStoreFile(const std::string& path, uint64_t limit, std::string& out) {
    out.clear();
    if (path.empty()) return StoreFileRead::Missing;
    StoreFileRead result = StoreFileRead::Read;
    struct stat st;
    const int fd = openRegular(path, result, st);
    if (fd < 0) return result;
    if (static_cast<uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return StoreFileRead::TooLarge;
    }
    // The size is a hint only: the file may grow while it is read, so the limit is checked again.
    std::string data(static_cast<size_t>(st.st_size) + 1, '\0');
    size_t used = 0;
    for (;;) {
        if (used == data.size()) {
            if (data.size() > limit) {
                ::close(fd);
                return StoreFileRead::TooLarge;
            }
            data.resize(data.size() * 2);
        }
        const ssize_t n = ::read(fd, data.data() + used, data.size() - used);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return StoreFileRead::Failed;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    if (used > limit) return StoreFileRead::TooLarge;
    data.resize(used);
    out = std::move(data);
    return StoreFileRead::Read;
}

bool opensAsRegularFile(const std::string& path) {
    StoreFileRead result;
    struct stat st;
    const int fd = openRegular(path, result, st);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool linkAsBackup(const std::string& path, const std::string& backup) {
    if (::unlink(backup.c_str()) != 0 && errno != ENOENT) return false;
    // Following a symbolic link keeps the content it names, which a later save replaces.
    return ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

}  // namespace wqz_nimbrel
