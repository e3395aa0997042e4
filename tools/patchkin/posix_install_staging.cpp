#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "tools/patchkin/install_staging.h"
#include "update/shared/download_folder.h"
#include "update/shared/write_all.h"

namespace patchkin {

namespace {

// Modes from the archive pass through the user's umask, as for any file the user creates: an
// archive cannot make the installation writable by others.
mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

bool IsFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

InstallStaging::InstallStaging(const std::string& targetFolder) : target(targetFolder) {
    while (target.size() > 1 && target.back() == '/') target.pop_back();
}

InstallStaging::~InstallStaging() {
    if (staging.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
}

bool InstallStaging::Create() {
    std::string pattern = target + "/.patchkin_staging_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) return false;
    staging = name.data();
    return mkdir((staging + "/new").c_str(), 0700) == 0 && mkdir((staging + "/old").c_str(), 0700) == 0;
}

void InstallStaging::SetArchive(const std::string& path) {
    archive = nimbrel::IsDownloadedArchivePath(path) ? path : "";
}

// Creates every missing folder of relative below base (up to its last "/").
bool InstallStaging::MakeParents(const std::string& base, const std::string& relative) {
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        std::string folder = base + "/" + relative.substr(0, slash);
        if (IsFolder(folder)) continue;
        if (mkdir(folder.c_str(), 0755) != 0) return false;
    }
    return true;
}

bool InstallStaging::AddFolder(const std::string& relative, int mode) {
    if (!MakeParents(staging + "/new", relative + "/")) return false;
    items.push_back({relative, true, mode});
    return true;
}

bool InstallStaging::AddFile(const std::string& relative, int mode, const ContentWriter& content) {
    if (!MakeParents(staging + "/new", relative)) return false;
    std::string path = staging + "/new/" + relative;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = content([fd](const char* data, size_t size) { return nimbrel::WriteAll(fd, data, size); });
    if (close(fd) != 0) ok = false;
    if (ok) items.push_back({relative, false, mode});
    return ok;
}

// Everything that could refuse the install is checked here, before the journal and the first
// move: a file that would replace a folder, a folder that would replace a file, a link where a
// folder is needed (a recovery would refuse the journal of such an install, as leading outside).
bool InstallStaging::Plan(nimbrel::InstallJournal& journal, std::string& failed) {
    const mode_t mask = CurrentUmask();
    std::set<std::string> planned;
    // Adds the missing folders of relative (up to its last "/") to the journal, parents first.
    auto planFolders = [&](const std::string& relative, int lastMode) {
        for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
            std::string folder = relative.substr(0, slash);
            if (planned.count(folder)) continue;
            struct stat st;
            std::string path = target + "/" + folder;
            if (lstat(path.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) return false;
                continue;
            }
            planned.insert(folder);
            int mode = slash + 1 == relative.size() && lastMode >= 0 ? static_cast<int>(lastMode & 0777 & ~mask) : -1;
            journal.folders.push_back({folder, mode});
        }
        return true;
    };
    for (const Item& item : items) {
        failed = item.relative;
        if (item.folder) {
            if (!planFolders(item.relative + "/", item.mode)) return false;
            continue;
        }
        if (!planFolders(item.relative, -1)) return false;
        const std::string dest = target + "/" + item.relative;
        struct stat old {};
        bool exists = lstat(dest.c_str(), &old) == 0;
        if (exists && S_ISDIR(old.st_mode)) return false;
        // Without a mode in the archive the file keeps the mode of the one it replaces.
        mode_t mode = item.mode >= 0 ? static_cast<mode_t>(item.mode) : exists && S_ISREG(old.st_mode) ? old.st_mode : 0644;
        const std::string fresh = staging + "/new/" + item.relative;
        nimbrel::InstallJournal::Move move{item.relative, exists, {}};
        if (chmod(fresh.c_str(), mode & 0777 & ~mask) != 0 || !nimbrel::IdentifyFile(fresh, move.file)) return false;
        journal.moves.push_back(move);
    }
    failed.clear();
    return true;
}

nimbrel::InstallResult InstallStaging::Commit() {
    nimbrel::InstallResult result;
    nimbrel::InstallJournal journal;
    if (!Plan(journal, result.failed)) return result;
    journal.archive = archive;
    result = nimbrel::ApplyInstall(target, staging, journal);
    if (result.journalStays) staging.clear();
    return result;
}

}  // namespace patchkin
