// POSIX side of documents: open, positional reads and writes, mapping, and whole-file
// replacement through a temporary file and a rename.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <limits>
#include <vector>

#include "core/mapping_fault_guard.h"
#include "core/path_util.h"
#include "core/platform_file.h"

namespace wqz_nimbrel {

namespace {

constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;

uint64_t toFileTime(const struct timespec& ts) {
    if (ts.tv_sec < 0) return 0;
    return (static_cast<uint64_t>(ts.tv_sec) + kSecondsFrom1601To1970) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

void fillInfo(const struct stat& st, PathInfo& info) {
    info.exists = true;
    info.regular = S_ISREG(st.st_mode);
    info.size = static_cast<uint64_t>(st.st_size);
    info.lastWriteTime = toFileTime(st.st_mtim);
    info.device = static_cast<uint64_t>(st.st_dev);
    info.inode = static_cast<uint64_t>(st.st_ino);
}

bool closeChecked(int fd) {
    // A close that reports an error may have lost written data (for example on NFS).
    return ::close(fd) == 0 || errno == EINTR;
}

// The file that a symbolic link finally names; the path itself when it is no link.
std::string followLinks(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
        ssize_t n = readlink(current.c_str(), buf.data(), buf.size() - 1);
        if (n < 0) return current;
        std::string target(buf.data(), static_cast<size_t>(n));
        if (!target.empty() && target[0] != '/') target = joinPath(extractDirectory(current), target);
        current = target;
    }
    return current;
}

// The hidden temporary names of a target: "." + its name (cut to stay within the file
// system's name limit) + ".nimbrel-" + six characters that mkostemp chooses.
std::string temporaryPrefix(const std::string& target) {
    const size_t slash = target.rfind('/');
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    if (base.size() > 200) base.resize(200);
    return "." + base + ".nimbrel-";
}

std::string folderOf(const std::string& target) {
    std::string folder = extractDirectory(target);
    return folder.empty() ? "." : folder;
}

// The save journal of a target that is no symbolic link: "." + its name (cut like the
// temporary names) + ".nimbrel-journal", beside it.
std::string journalPathOf(const std::string& target) {
    const size_t slash = target.rfind('/');
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    if (base.size() > 200) base.resize(200);
    return joinPath(folderOf(target), "." + base + ".nimbrel-journal");
}

// Makes the folder's entries (a rename, a removal) durable: 0, or the errno of the failure. A
// file system that cannot sync folders (EINVAL) has nothing to make durable.
int syncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return errno;
    const int result = ::fsync(dfd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(dfd);
    return result;
}

// Removes one temporary file when nobody holds its lock. The lock is held while the name is
// checked and removed, so a save that locks the file afterwards finds its name gone.
void removeIfAbandoned(const std::string& tmpPath) {
    int fd = ::open(tmpPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat byHandle, byPath;
    if (fstat(fd, &byHandle) == 0 && S_ISREG(byHandle.st_mode) && byHandle.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(tmpPath.c_str(), &byPath) == 0 &&
        byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino)
        ::unlink(tmpPath.c_str());
    ::close(fd);
}

// Creates, opens and locks a new temporary file for the target; -1 on failure. A cleaner may
// take a fresh file for abandoned between its creation and the lock: then its name is gone and
// another one is made.
int createLockedTemporary(const std::string& folder, const std::string& target, std::string& tmpPath) {
    const std::string tmpl = joinPath(folder, temporaryPrefix(target) + "XXXXXX");
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back('\0');
        int fd = mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) return -1;
        struct stat byHandle, byPath;
        if (flock(fd, LOCK_EX) == 0 && fstat(fd, &byHandle) == 0 && lstat(name.data(), &byPath) == 0 &&
            byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino) {
            tmpPath = name.data();
            return fd;
        }
        ::close(fd);
    }
    return -1;
}

}  // namespace

void removeAbandonedTemporaryFiles(const std::string& path) {
    if (path.empty()) return;
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    const std::string prefixes[] = {temporaryPrefix(target), temporaryPrefix(journalPathOf(target))};
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        for (const std::string& prefix : prefixes)
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                found.push_back(joinPath(folder, name));
    }
    closedir(dir);
    for (const std::string& tmpPath : found) removeIfAbandoned(tmpPath);
}

bool queryPath(const std::string& path, PathInfo& info) {
    info = PathInfo{};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    fillInfo(st, info);
    return true;
}

FileOpenResult PlatformFile::open(const std::string& path, std::unique_ptr<PlatformFile>& out, FileError& error) {
    out.reset();
    error = {};
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        error = {FileStep::Open, errno};
        return error.code == ENOENT ? FileOpenMissing : FileOpenFailed;
    }
    // Opening a device or FIFO could block or have side effects; only regular files are documents.
    if (!S_ISREG(st.st_mode)) {
        error = {FileStep::NotRegular, 0};
        return FileOpenFailed;
    }
    bool readOnly = false;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            error = {FileStep::Open, errno};
            return FileOpenFailed;
        }
        readOnly = true;
    }
    // The path may have changed between stat and open: check what was really opened.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISREG(st.st_mode) ? FileError{FileStep::Open, errno} : FileError{FileStep::NotRegular, 0};
        ::close(fd);
        return FileOpenFailed;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->fd_ = fd;
    file->readOnly_ = readOnly;
    fillInfo(st, file->info_);
    out = std::move(file);
    return readOnly ? FileOpenReadOnly : FileOpenReadWrite;
}

bool PlatformFile::failed(FileStep step, int code) const {
    lastError_ = {step, code};
    return false;
}

PlatformFile::~PlatformFile() {
    unmap();
    if (fd_ >= 0) ::close(fd_);
}

bool PlatformFile::readAt(uint64_t offset, uint8_t* out, size_t count) const {
    while (count > 0) {
        ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(FileStep::Read, errno);
        }
        if (n == 0) return failed(FileStep::Read, 0);  // the file became shorter
        out += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

size_t PlatformFile::readSome(uint64_t offset, uint8_t* out, size_t count) const {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

bool PlatformFile::writeAt(uint64_t offset, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = ::pwrite(fd_, bytes, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(FileStep::Write, errno);
        }
        if (n == 0) return failed(FileStep::Write, ENOSPC);
        bytes += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

bool PlatformFile::sync() { return ::fdatasync(fd_) == 0 || failed(FileStep::Flush, errno); }

bool PlatformFile::truncate(uint64_t size) {
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return failed(FileStep::Write, EFBIG);
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || failed(FileStep::Write, errno);
}

const uint8_t* PlatformFile::map() {
    if (mapping_) return static_cast<const uint8_t*>(mapping_);
    if (info_.size == 0 || info_.size > static_cast<uint64_t>(SIZE_MAX)) {
        failed(FileStep::Map, info_.size == 0 ? EINVAL : EFBIG);
        return nullptr;
    }
    void* p = mmap(nullptr, static_cast<size_t>(info_.size), PROT_READ, MAP_SHARED, fd_, 0);
    if (p == MAP_FAILED) {
        failed(FileStep::Map, errno);
        return nullptr;
    }
    // An unguarded mapping would let a truncation by another program kill the editor.
    if (!MappingFaultGuard::Register(p, static_cast<size_t>(info_.size), &truncated_)) {
        munmap(p, static_cast<size_t>(info_.size));
        failed(FileStep::Memory, ENOMEM);
        return nullptr;
    }
    mapping_ = p;
    mappedSize_ = info_.size;
    return static_cast<const uint8_t*>(p);
}

void PlatformFile::unmap() {
    if (!mapping_) return;
    MappingFaultGuard::Unregister(mapping_);
    munmap(mapping_, static_cast<size_t>(mappedSize_));
    mapping_ = nullptr;
    mappedSize_ = 0;
}

bool PlatformFile::isSameFileAs(const std::string& path) const {
    struct stat byPath, byHandle;
    if (::stat(path.c_str(), &byPath) != 0 || fstat(fd_, &byHandle) != 0) return false;
    return byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino;
}

bool replaceFileContents(const std::string& path, uint64_t size, const ContentSource& source,
                         const std::function<void(uint64_t, uint64_t)>& progress, uint64_t chunkSize,
                         FileError& error) {
    error = {};
    if (path.empty() || chunkSize == 0) {
        error = {FileStep::NotAllowed, EINVAL};
        return false;
    }
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    struct stat existing;
    const bool hadTarget = ::stat(target.c_str(), &existing) == 0;
    if (hadTarget && !S_ISREG(existing.st_mode)) {
        error = {FileStep::NotRegular, 0};
        return false;
    }

    removeAbandonedTemporaryFiles(target);
    // The lock tells others that this file is being written. A second descriptor keeps it
    // until the rename, after the written one is closed and checked.
    std::string tmpPath;
    int fd = createLockedTemporary(folder, target, tmpPath);
    if (fd < 0) {
        error = {FileStep::CreateTemporary, errno};
        return false;
    }
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Removing the temporary file must not change the errno that says why.
    auto fail = [&](FileStep step, int code, bool closeFirst) {
        error = {step, code};
        if (closeFirst) ::close(fd);
        ::unlink(tmpPath.c_str());
        if (lockFd >= 0) ::close(lockFd);
        return false;
    };
    if (lockFd < 0) return fail(FileStep::CreateTemporary, errno, true);

    if (hadTarget) {
        fchmod(fd, existing.st_mode & 07777);
        // Keeping the owner needs privileges; without them the file simply becomes ours.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        }
    } else {
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }

    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(chunkSize, std::max<uint64_t>(size, 1))));
    uint64_t done = 0;
    while (done < size) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
        if (!source(done, buffer.data(), n)) return fail(FileStep::Read, 0, true);
        const uint8_t* p = buffer.data();
        size_t left = n;
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail(FileStep::Write, errno, true);
            }
            if (w == 0) return fail(FileStep::Write, ENOSPC, true);
            p += w;
            left -= static_cast<size_t>(w);
        }
        done += n;
        if (progress) progress(done, size);
    }
    if (::fsync(fd) != 0) return fail(FileStep::Flush, errno, true);
    if (!closeChecked(fd)) return fail(FileStep::Close, errno, false);
    if (::rename(tmpPath.c_str(), target.c_str()) != 0) return fail(FileStep::Rename, errno, false);
    ::close(lockFd);
    // Make the rename itself durable; a failure here does not undo the save.
    syncFolder(folder);
    return true;
}

SaveJournalFile::~SaveJournalFile() { release(); }

void SaveJournalFile::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
}

std::string SaveJournalFile::pathFor(const std::string& documentPath) {
    return journalPathOf(followLinks(documentPath));
}

bool SaveJournalFile::write(const std::string& path, const std::vector<uint8_t>& bytes, FileError& error) {
    release();
    error = {};
    const std::string folder = folderOf(path);
    // The temporary file is this user's alone (0600): it holds bytes of the document.
    std::string tmpPath;
    const int fd = createLockedTemporary(folder, path, tmpPath);
    if (fd < 0) {
        error = {FileStep::Journal, errno};
        return false;
    }
    auto fail = [&](int code) {
        error = {FileStep::Journal, code};
        ::unlink(tmpPath.c_str());
        ::close(fd);
        return false;
    };
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(errno);
    // The lock goes with the file to its new name and is held until the journal is removed.
    if (::rename(tmpPath.c_str(), path.c_str()) != 0) return fail(errno);
    fd_ = fd;
    path_ = path;
    if (const int code = syncFolder(folder)) {
        // Not durable: a crash of the machine could lose it, so nothing may be overwritten.
        remove(error);
        error = {FileStep::Journal, code};
        return false;
    }
    return true;
}

SaveJournalFile::Found SaveJournalFile::take(const std::string& path, std::vector<uint8_t>& bytes, FileError& error) {
    release();
    error = {};
    bytes.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) return Found::Absent;
        error = {FileStep::Journal, errno};
        return Found::Failed;
    }
    struct stat byHandle, byPath;
    const bool statted = fstat(fd, &byHandle) == 0;
    if (!statted || !S_ISREG(byHandle.st_mode)) {
        error = {FileStep::Journal, statted ? EINVAL : errno};
        ::close(fd);
        return Found::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        ::close(fd);
        if (code == EWOULDBLOCK) return Found::Busy;
        error = {FileStep::Journal, code};
        return Found::Failed;
    }
    // A save may have put a new journal in its place meanwhile: that one is its business.
    if (lstat(path.c_str(), &byPath) != 0 || byPath.st_dev != byHandle.st_dev || byPath.st_ino != byHandle.st_ino) {
        ::close(fd);
        return Found::Busy;
    }
    fd_ = fd;
    path_ = path;
    bytes.resize(static_cast<size_t>(byHandle.st_size));
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = {FileStep::Journal, n < 0 ? errno : EIO};
            release();
            return Found::Failed;
        }
        done += static_cast<size_t>(n);
    }
    return Found::Read;
}

bool SaveJournalFile::remove(FileError& error) {
    error = {};
    if (fd_ < 0) return true;
    struct stat byHandle, byPath;
    const bool ours = fstat(fd_, &byHandle) == 0 && lstat(path_.c_str(), &byPath) == 0 &&
                      byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino;
    if (ours && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
        error = {FileStep::Journal, errno};
        return false;
    }
    // Should the removal be lost by a crash of the machine, the journal only puts back the old
    // contents: never a mix. So its folder's sync is tried, not required.
    syncFolder(folderOf(path_));
    release();
    return true;
}

}  // namespace wqz_nimbrel
