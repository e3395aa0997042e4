/*
 * Makes, checks and removes the private download folders under the temporary folder with POSIX
 * calls. IsDownloadedArchivePath judges a path by its text. RemoveDownloadedArchive and
 * RemoveEmptyDownloadFolderOf then lstat the folder, and the file, and act only while the folder
 * is still a real folder of this user, closed to group and others. Every function rebuilds the
 * prefix from TemporaryFolder, so TMPDIR must stay the same between making a folder and removing
 * it.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "update/shared/download_folder.h"

namespace nimbrel {

namespace {

constexpr const char* kFolderPrefix = "/nimbrel_update_";
constexpr size_t kRandomLength = 6;  // mkdtemp's "XXXXXX"

}  // namespace

std::string TemporaryFolder() {
    const char* tmp = getenv("TMPDIR");
    // A relative or empty TMPDIR falls back to "/tmp". Trailing slashes are cut, so "/var/tmp//"
    // gives "/var/tmp", while "/" stays "/".
    std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string CreatePrivateDownloadFolder() {
    std::string pattern = TemporaryFolder() + kFolderPrefix + "XXXXXX";
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer ending in a NUL.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return "";  // mkdtemp makes it 0700
    return name.data();
}

void RemoveFolderIfEmpty(const std::string& folder) {
    // rmdir fails, with no report, on a folder that still holds anything.
    if (!folder.empty()) rmdir(folder.c_str());
}

// A file that is already gone counts as removed.
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool IsDownloadedArchivePath(const std::string& path) {
    const std::string prefix = TemporaryFolder() + kFolderPrefix;
    // A path with an embedded NUL is refused, because the system calls would see only the part
    // before it.
    if (path.compare(0, prefix.size(), prefix) != 0 || path.find('\0') != std::string::npos) return false;
    const std::string rest = path.substr(prefix.size());
    const size_t slash = rest.find('/');
    // The folder's own name must be exactly the six mkdtemp characters. For example,
    // "/tmp/nimbrel_update_abc123/app.tar.gz" leaves rest "abc123/app.tar.gz" with its slash at 6,
    // and the name is "app.tar.gz".
    if (slash != kRandomLength) return false;
    const std::string name = rest.substr(slash + 1);
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

namespace {

enum class FolderState { Private, Missing, Other };

// The folder of a downloaded archive's path: still the private folder this user made, or not.
FolderState DownloadFolderState(const std::string& folder) {
    struct stat st {};
    // lstat does not follow links, so a link standing where the folder was gives Other, not
    // Private.
    if (lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? FolderState::Missing : FolderState::Other;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0 ? FolderState::Private
                                                                                    : FolderState::Other;
}

std::string FolderOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

bool RemoveDownloadedArchive(const std::string& path) {
    if (!IsDownloadedArchivePath(path)) return false;
    const std::string folder = FolderOf(path);
    switch (DownloadFolderState(folder)) {
        // With no folder there is no archive left to remove, so the work counts as done.
        case FolderState::Missing: return true;
        case FolderState::Other: return false;
        case FolderState::Private: break;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) {
        // Only a regular file owned by this user is removed. A link, a folder or another user's
        // file placed there is left alone.
        if (!S_ISREG(st.st_mode) || st.st_uid != geteuid()) return false;
        if (unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    RemoveEmptyDownloadFolderOf(path);  // anything else still in it keeps it
    return true;
}

bool RemoveEmptyDownloadFolderOf(const std::string& archivePath) {
    if (!IsDownloadedArchivePath(archivePath)) return false;
    const std::string folder = FolderOf(archivePath);
    return DownloadFolderState(folder) == FolderState::Private && rmdir(folder.c_str()) == 0;
}

}  // namespace nimbrel
