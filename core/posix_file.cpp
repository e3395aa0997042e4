// POSIX side of documents: open, positional reads and writes, mapping, and whole-file
// replacement through a temporary file and a rename.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
#include "core/posix_file_util.h"
#include "core/save_journal_file.h"

namespace wqz_nimbrel {

using namespace posix_file_util;

namespace {

// These are the seconds from 1601-01-01 to 1970-01-01, used to turn Unix times into the 100 ns
// units of PathInfo::lastWriteTime.
constexpr uint64_t kSecondsFrom1601To1970 = 11644473600ull;

uint64_t toFileTime(const struct timespec& ts) {
    // A time before 1970 gives 0, the value for unknown. For example, tv_sec 0 and tv_nsec 500
    // give 11644473600 * 10^7 + 5.
    if (ts.tv_sec < 0) return 0;
    return (static_cast<uint64_t>(ts.tv_sec) + kSecondsFrom1601To1970) * 10000000ull +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

// Attributes through statx, which also tells the birth time where the file system keeps one.
bool statInfo(int dirfd, const char* path, int flags, PathInfo& info) {
    struct statx st {};
    // open calls this with AT_EMPTY_PATH to stat its own descriptor. queryPath passes AT_FDCWD and
    // flags 0, which follows symbolic links.
    if (::statx(dirfd, path, flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return false;
    info.exists = true;
    info.regular = S_ISREG(st.stx_mode);
    info.size = st.stx_size;
    info.lastWriteTime = toFileTime({static_cast<time_t>(st.stx_mtime.tv_sec), static_cast<long>(st.stx_mtime.tv_nsec)});
    info.device = makedev(st.stx_dev_major, st.stx_dev_minor);
    info.inode = st.stx_ino;
    info.links = st.stx_nlink;
    info.birthTime = 0;
    // The birth time is filled only when statx reports STATX_BTIME in stx_mask and the time is not
    // before 1970; otherwise it stays 0.
    if ((st.stx_mask & STATX_BTIME) && st.stx_btime.tv_sec >= 0)
        info.birthTime = static_cast<uint64_t>(st.stx_btime.tv_sec) * 1000000000ull + st.stx_btime.tv_nsec;
    return true;
}

// EINTR counts as success here, so the caller neither retries the close nor fails the save.
bool closeChecked(int fd) {
    // A close that reports an error may have lost written data (for example on NFS).
    return ::close(fd) == 0 || errno == EINTR;
}

// Removes one temporary file when nobody holds its lock. The lock is held while the name is
// checked and removed, so a save that locks the file afterwards finds its name gone.
void removeIfAbandoned(const std::string& tmpPath) {
    // O_NOFOLLOW refuses a symbolic link under the temporary name, and O_NONBLOCK keeps a FIFO
    // from blocking the open.
    int fd = ::open(tmpPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return;
    struct stat byHandle, byPath;
    // The file is removed only when it is a regular file owned by this effective user and its lock
    // is free: LOCK_NB skips one that a running save holds. The name must also still lead to the
    // opened file, so a name reused meanwhile survives.
    if (fstat(fd, &byHandle) == 0 && S_ISREG(byHandle.st_mode) && byHandle.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(tmpPath.c_str(), &byPath) == 0 &&
        byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino)
        ::unlink(tmpPath.c_str());
    ::close(fd);
}

}  // namespace

void removeAbandonedTemporaryFiles(const std::string& path) {
    if (path.empty()) return;
    // Temporary files sit beside the link's final target, because replaceFileContents writes
    // there.
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    // Leftovers of both the document and its save journal are looked for.
    const std::string prefixes[] = {temporaryPrefix(target), temporaryPrefix(SaveJournalFile::pathFor(target))};
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    std::vector<std::string> found;
    // A match is a prefix followed by exactly six characters, the length of mkostemp's random
    // part.
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        for (const std::string& prefix : prefixes)
            if (name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0)
                found.push_back(joinPath(folder, name));
    }
    closedir(dir);
    // Names are collected first and removed after closedir, so the folder is not changed while it
    // is being read.
    for (const std::string& tmpPath : found) removeIfAbandoned(tmpPath);
}

bool queryPath(const std::string& path, PathInfo& info) {
    // The reset means a failed query leaves exists false.
    info = PathInfo{};
    return statInfo(AT_FDCWD, path.c_str(), 0, info);
}

FileOpenResult PlatformFile::open(const std::string& path, std::unique_ptr<PlatformFile>& out, FileError& error) {
    out.reset();
    error = {};
    struct stat st;
    // ENOENT is reported as FileOpenMissing; any other errno is reported as FileOpenFailed.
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
    // O_NONBLOCK applies only while opening and is cleared below once the file is known to be
    // regular.
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // When read-write is refused for any reason, such as permissions or a read-only file
        // system, the file is opened read-only instead.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) {
            error = {FileStep::Open, errno};
            return FileOpenFailed;
        }
        readOnly = true;
    }
    // The path may have changed between stat and open: check what was really opened.
    PathInfo info;
    // An empty path with AT_EMPTY_PATH stats the descriptor itself. A failed stat leaves
    // info.exists false and reports Open with errno; a non-regular file reports NotRegular.
    if (!statInfo(fd, "", AT_EMPTY_PATH, info) || !info.regular) {
        error = info.exists ? FileError{FileStep::NotRegular, 0} : FileError{FileStep::Open, errno};
        ::close(fd);
        return FileOpenFailed;
    }
    int flags = fcntl(fd, F_GETFL);
    // Reads and writes become blocking again. If F_GETFL fails, the flag is left as it is.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::unique_ptr<PlatformFile> file(new PlatformFile());
    file->fd_ = fd;
    file->readOnly_ = readOnly;
    file->info_ = info;
    out = std::move(file);
    return readOnly ? FileOpenReadOnly : FileOpenReadWrite;
}

// This always returns false, so callers can write "return failed(...)". lastError_ is mutable so
// that const reads can record errors.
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
        // pread does not move the descriptor's shared offset, so readAt, readSome and writeAt do
        // not disturb one another.
        ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(FileStep::Read, errno);
        }
        // End of file before count bytes is recorded as a Read with code 0.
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
        // Any error other than EINTR ends the loop silently, and the bytes read so far are
        // returned. For example, asking for 100 bytes at offset 950 of a 1000-byte file returns
        // 50.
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
        // A write that accepts nothing is reported as a full disk.
        if (n == 0) return failed(FileStep::Write, ENOSPC);
        bytes += n;
        offset += static_cast<uint64_t>(n);
        count -= static_cast<size_t>(n);
    }
    return true;
}

// fdatasync flushes the data and the metadata needed to read it back, such as the size, but not
// the times.
bool PlatformFile::sync() { return ::fdatasync(fd_) == 0 || failed(FileStep::Flush, errno); }

bool PlatformFile::truncate(uint64_t size) {
    // off_t is signed, so a size above its maximum is rejected with EFBIG before the cast.
    if (size > static_cast<uint64_t>(std::numeric_limits<off_t>::max())) return failed(FileStep::Write, EFBIG);
    return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || failed(FileStep::Write, errno);
}

const uint8_t* PlatformFile::map() {
    // Repeated calls return the same mapping.
    if (mapping_) return static_cast<const uint8_t*>(mapping_);
    // The size is the one read at open, so later growth of the file is not mapped. Zero length
    // cannot be mapped, which is why EINVAL is set here.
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
        // When the guard cannot record the range, the mapping is undone and reported as a Memory
        // failure.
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
    // The range leaves the guard's table before munmap, so the guard never holds an entry for
    // addresses that are no longer this mapping.
    MappingFaultGuard::Unregister(mapping_);
    munmap(mapping_, static_cast<size_t>(mappedSize_));
    mapping_ = nullptr;
    mappedSize_ = 0;
}

bool PlatformFile::isSameFileAs(const std::string& path) const {
    struct stat byPath, byHandle;
    // stat follows links. Identity is judged by device and inode, and false is returned when
    // either lookup fails.
    if (::stat(path.c_str(), &byPath) != 0 || fstat(fd_, &byHandle) != 0) return false;
    return byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino;
}

bool replaceFileContents(const std::string& path, uint64_t size, const ContentSource& source,
                         const std::function<void(uint64_t, uint64_t)>& progress, uint64_t chunkSize,
                         FileError& error) {
    error = {};
    // A chunkSize of 0 would make every chunk empty, so the loop below would never advance.
    if (path.empty() || chunkSize == 0) {
        error = {FileStep::NotAllowed, EINVAL};
        return false;
    }
    // Resolving links puts the temporary file in the target's folder, so the rename replaces the
    // target and leaves the link itself in place.
    const std::string target = followLinks(path);
    const std::string folder = folderOf(target);
    struct stat existing;
    const bool hadTarget = ::stat(target.c_str(), &existing) == 0;
    // An existing target that is not a regular file is refused.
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
    // The duplicate shares the open file description, and with it the flock. The lock therefore
    // outlives closing fd and lasts until lockFd is closed after the rename.
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // Removing the temporary file must not change the errno that says why.
    auto fail = [&](FileStep step, int code, bool closeFirst) {
        // closeFirst is false once fd has already been closed by closeChecked.
        error = {step, code};
        if (closeFirst) ::close(fd);
        ::unlink(tmpPath.c_str());
        if (lockFd >= 0) ::close(lockFd);
        return false;
    };
    if (lockFd < 0) return fail(FileStep::CreateTemporary, errno, true);

    if (hadTarget) {
        // All 07777 bits are copied, including setuid, setgid and sticky. A failing fchmod is
        // ignored.
        fchmod(fd, existing.st_mode & 07777);
        // Keeping the owner needs privileges; without them the file simply becomes ours.
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0) {
        }
    } else {
        // umask can only be read by setting it, so it is set and restored at once. Replacing
        // mkostemp's 0600, a new file gets 0666 minus the mask: a mask of 022 gives 0644.
        mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }

    // The buffer is chunkSize bytes, but no more than size and at least 1. Size 10 with a chunk of
    // 65536 gives 10 bytes; size 0 gives 1 byte, the loop never runs, and an empty file replaces
    // the target.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<uint64_t>(chunkSize, std::max<uint64_t>(size, 1))));
    uint64_t done = 0;
    while (done < size) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
        // A failing source is recorded as Read with code 0.
        if (!source(done, buffer.data(), n)) return fail(FileStep::Read, 0, true);
        const uint8_t* p = buffer.data();
        size_t left = n;
        while (left > 0) {
            ssize_t w = ::write(fd, p, left);
            if (w < 0) {
                if (errno == EINTR) continue;
                return fail(FileStep::Write, errno, true);
            }
            // A write that accepts nothing is treated as a full disk.
            if (w == 0) return fail(FileStep::Write, ENOSPC, true);
            p += w;
            left -= static_cast<size_t>(w);
        }
        done += n;
        if (progress) progress(done, size);
    }
    // The data must be on disk before the rename makes the target's name point to it.
    if (::fsync(fd) != 0) return fail(FileStep::Flush, errno, true);
    // fd is already closed here whether or not the close succeeded, so fail must not close it
    // again.
    if (!closeChecked(fd)) return fail(FileStep::Close, errno, false);
    // rename replaces the target in one step; on failure the target is untouched and the temporary
    // file is unlinked.
    if (::rename(tmpPath.c_str(), target.c_str()) != 0) return fail(FileStep::Rename, errno, false);
    ::close(lockFd);
    // Make the rename itself durable; a failure here does not undo the save.
    syncFolder(folder);
    // The result of syncFolder is not checked, so true is returned even when the folder sync
    // fails.
    return true;
}

}  // namespace wqz_nimbrel
