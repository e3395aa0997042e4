// POSIX side of save journals: found, locked, read, created and removed beside their document.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/path_util.h"
#include "core/posix_file_util.h"
#include "core/save_journal_file.h"

namespace wqz_nimbrel {

using namespace posix_file_util;

namespace {

const std::string kJournalSuffix = ".nimbrel-journal";

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Puts the journal in place without replacing one that is there: a pending journal of another
// save is never lost. Where the file system lacks such a rename, a hard link does the same.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

}  // namespace

SaveJournalFile::~SaveJournalFile() { release(); }

void SaveJournalFile::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    path_.clear();
    size_ = 0;
    ownedByUser_ = false;
    busy_ = false;
}

std::string SaveJournalFile::pathFor(const std::string& documentPath) {
    const std::string target = followLinks(documentPath);
    return joinPath(folderOf(target), hiddenSiblingName(baseName(target), kJournalSuffix));
}

std::vector<std::string> SaveJournalFile::othersBeside(const std::string& documentPath) {
    const std::string own = pathFor(documentPath);
    const std::string folder = folderOf(followLinks(documentPath));
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return found;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() <= kJournalSuffix.size() + 1 || name[0] != '.' ||
            name.compare(name.size() - kJournalSuffix.size(), kJournalSuffix.size(), kJournalSuffix) != 0)
            continue;
        const std::string path = joinPath(folder, name);
        if (path != own) found.push_back(path);
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

SaveJournalFile::Found SaveJournalFile::open(const std::string& path, FileError& error) {
    release();
    error = {};
    // No link is followed: a journal is a file of its own beside the document.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        if (code == ENOENT) return Found::Absent;
        // Another user's journal (mode 0600 in a shared folder) may not even be readable here.
        struct stat byPath;
        if (code == ELOOP || (code == EACCES && lstat(path.c_str(), &byPath) == 0 &&
                              (!S_ISREG(byPath.st_mode) || byPath.st_uid != geteuid())))
            return Found::Foreign;
        error = {FileStep::Journal, code};
        return Found::Failed;
    }
    struct stat byHandle, byPath;
    if (fstat(fd, &byHandle) != 0) {
        error = {FileStep::Journal, errno};
        ::close(fd);
        return Found::Failed;
    }
    fd_ = fd;
    path_ = path;
    size_ = static_cast<uint64_t>(byHandle.st_size);
    ownedByUser_ = byHandle.st_uid == geteuid();
    // Anyone who can write the folder could have put it there: only a file that this user owns
    // and nobody else may write can be what this user's save wrote.
    if (!S_ISREG(byHandle.st_mode) || !ownedByUser_ || (byHandle.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        ownedByUser_ = ownedByUser_ && S_ISREG(byHandle.st_mode);
        return Found::Foreign;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int code = errno;
        // Left open for reading: a journal is only ever put in place whole, so the header of
        // one that a running save holds already says which file that save writes.
        busy_ = code == EWOULDBLOCK;
        if (busy_) return Found::Busy;
        release();
        error = {FileStep::Journal, code};
        return Found::Failed;
    }
    // A save may have put a new journal in its place meanwhile: that one is its business.
    if (lstat(path.c_str(), &byPath) != 0 || byPath.st_dev != byHandle.st_dev || byPath.st_ino != byHandle.st_ino) {
        flock(fd, LOCK_UN);
        busy_ = true;
        return Found::Busy;
    }
    return Found::Held;
}

bool SaveJournalFile::read(uint64_t count, std::vector<uint8_t>& bytes, FileError& error) {
    error = {};
    bytes.assign(static_cast<size_t>(std::min(count, size_)), 0);
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pread(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = {FileStep::Journal, n < 0 ? errno : EIO};
            bytes.clear();
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool SaveJournalFile::create(const std::string& path, const std::vector<uint8_t>& bytes, FileError& error) {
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
    auto fail = [&](FileStep step, int code) {
        error = {step, code};
        ::unlink(tmpPath.c_str());
        ::close(fd);
        return false;
    };
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(FileStep::Journal, n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) return fail(FileStep::Journal, errno);
    // The lock goes with the file to its new name and is held until the journal is removed.
    if (!renameWithoutReplacing(tmpPath, path))
        return errno == EEXIST ? fail(FileStep::SaveRunning, 0) : fail(FileStep::Journal, errno);
    fd_ = fd;
    path_ = path;
    size_ = bytes.size();
    ownedByUser_ = true;
    if (const int code = syncFolder(folder)) {
        // Not durable: a crash of the machine could lose it, so nothing may be overwritten.
        remove(error);
        error = {FileStep::Journal, code};
        return false;
    }
    return true;
}

bool SaveJournalFile::remove(FileError& error) {
    error = {};
    if (fd_ < 0) return true;
    if (busy_) {
        error = {FileStep::SaveRunning, 0};
        return false;
    }
    struct stat byHandle, byPath;
    const bool same = fstat(fd_, &byHandle) == 0 && lstat(path_.c_str(), &byPath) == 0 &&
                      byPath.st_dev == byHandle.st_dev && byPath.st_ino == byHandle.st_ino;
    if (same && ::unlink(path_.c_str()) != 0 && errno != ENOENT) {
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
