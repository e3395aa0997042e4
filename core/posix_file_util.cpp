/*
 * Helpers for whole-file replacement and for cleaning up after it. They follow symbolic links to
 * the file actually replaced, name its hidden temporary files, create one locked with flock, and
 * sync a folder. A temporary name is hiddenSiblingName of the base with ".nimbrel-" and six random
 * characters. temporaryPrefix and createLockedTemporary share that form, so a cleaner finds
 * leftovers by prefix plus six characters.
 */
#include "core/posix_file_util.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "core/path_util.h"

namespace wqz_nimbrel::posix_file_util {

namespace {
const std::string kTemporarySuffix = ".nimbrel-";
const std::string kRandomPart = "XXXXXX";
}  // namespace

std::string followLinks(const std::string& path) {
    std::string current = path;
    // Links are followed at most 40 times; a loop of links returns wherever the 40th hop lands.
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        // st_size is the length of the link text. When it reads 0, PATH_MAX is used, plus one byte
        // of spare room.
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) return current;
        std::string target(buf.data(), static_cast<size_t>(n));
        // A relative link target is resolved against the link's own folder: "/a/b/link" pointing
        // to "c" becomes "/a/b/c".
        if (!target.empty() && target[0] != '/') target = joinPath(extractDirectory(current), target);
        current = target;
    }
    return current;
}

std::string folderOf(const std::string& target) {
    std::string folder = extractDirectory(target);
    // A bare name gives ".", the working directory.
    return folder.empty() ? "." : folder;
}

std::string temporaryPrefix(const std::string& target) {
    const size_t slash = target.rfind('/');
    const std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::string name = hiddenSiblingName(base, kTemporarySuffix + kRandomPart);
    // The cut was computed with the six X's counted, so the prefix plus six random characters
    // still fits in 255 bytes.
    return name.substr(0, name.size() - kRandomPart.size());
}

int syncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The result is 0 on success or an errno value.
    if (dfd < 0) return errno;
    // A file system that cannot sync folders (EINVAL) has nothing to make durable.
    const int result = ::fsync(dfd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(dfd);
    return result;
}

int createLockedTemporary(const std::string& folder, const std::string& target, std::string& tmpPath) {
    const std::string tmpl = joinPath(folder, temporaryPrefix(target) + kRandomPart);
    // A cleaner may take a fresh file for abandoned between its creation and the lock: then its
    // name is gone and another one is made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // mkostemp overwrites the X's, so each attempt needs a fresh copy of the template.
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        int fd = mkostemp(name.data(), O_CLOEXEC);
        // A failed creation ends the attempts and leaves mkostemp's errno in place.
        if (fd < 0) return -1;
        struct stat byHandle, byPath;
        // The lock is taken blocking. The lstat check confirms the name still leads to the created
        // file, which a cleaner may have removed before the lock was held.
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &byHandle) == 0 && lstat(name.data(), &byPath) == 0 &&
            byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino) {
            tmpPath = name.data();
            return fd;
        }
        ::close(fd);
    }
    // After eight lost names, the call gives up with EEXIST.
    errno = EEXIST;
    return -1;
}

}  // namespace wqz_nimbrel::posix_file_util
