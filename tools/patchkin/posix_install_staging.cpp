#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "tools/patchkin/install_staging.h"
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
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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

// Creates every missing folder of relative below base (up to its last "/"); created, when
// given, receives the folders made, in order.
bool InstallStaging::MakeParents(const std::string& base, const std::string& relative,
                                 std::vector<std::string>* created) {
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        std::string folder = base + "/" + relative.substr(0, slash);
        if (IsFolder(folder)) continue;
        if (mkdir(folder.c_str(), 0755) != 0) return false;
        if (created) created->push_back(folder);
    }
    return true;
}

bool InstallStaging::AddFolder(const std::string& relative, int mode) {
    if (!MakeParents(staging + "/new", relative + "/", nullptr)) return false;
    items.push_back({relative, true, mode});
    return true;
}

bool InstallStaging::AddFile(const std::string& relative, int mode, const ContentWriter& content) {
    if (!MakeParents(staging + "/new", relative, nullptr)) return false;
    std::string path = staging + "/new/" + relative;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = content([fd](const char* data, size_t size) { return nimbrel::WriteAll(fd, data, size); });
    if (close(fd) != 0) ok = false;
    if (ok) items.push_back({relative, false, mode});
    return ok;
}

bool InstallStaging::Commit(std::string& failed, bool& restored) {
    std::vector<std::string> backups;  // per moved item: where the file it replaced went, or ""
    std::vector<std::string> created;
    for (size_t i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const std::string dest = target + "/" + item.relative;
        bool ok;
        if (item.folder) {
            size_t before = created.size();
            ok = MakeParents(target, item.relative + "/", &created);
            if (ok && item.mode >= 0 && created.size() > before)
                chmod(dest.c_str(), static_cast<mode_t>(item.mode) & 0777 & ~CurrentUmask());
            backups.push_back("");
        } else {
            ok = MakeParents(target, item.relative, &created);
            struct stat old {};
            bool exists = ok && lstat(dest.c_str(), &old) == 0;
            ok = ok && !(exists && S_ISDIR(old.st_mode));
            // Without a mode in the archive the file keeps the mode of the one it replaces.
            mode_t mode = item.mode >= 0 ? static_cast<mode_t>(item.mode) : exists && S_ISREG(old.st_mode) ? old.st_mode : 0644;
            std::string fresh = staging + "/new/" + item.relative;
            ok = ok && chmod(fresh.c_str(), mode & 0777 & ~CurrentUmask()) == 0;
            std::string backup = exists ? staging + "/old/" + std::to_string(i) : "";
            if (ok && exists && rename(dest.c_str(), backup.c_str()) != 0) ok = false;
            if (ok && rename(fresh.c_str(), dest.c_str()) != 0) {
                if (exists) rename(backup.c_str(), dest.c_str());
                ok = false;
            }
            if (ok) backups.push_back(backup);
        }
        if (!ok) {
            failed = item.relative;
            restored = Rollback(backups.size(), backups, created);
            return false;
        }
    }
    return true;
}

bool InstallStaging::Rollback(size_t moved, const std::vector<std::string>& backups,
                              const std::vector<std::string>& createdFolders) {
    bool restored = true;
    for (size_t j = moved; j-- > 0;) {
        if (items[j].folder) continue;
        const std::string dest = target + "/" + items[j].relative;
        if (!backups[j].empty())
            restored = rename(backups[j].c_str(), dest.c_str()) == 0 && restored;
        else
            restored = unlink(dest.c_str()) == 0 && restored;
    }
    for (size_t j = createdFolders.size(); j-- > 0;) rmdir(createdFolders[j].c_str());
    return restored;
}

}  // namespace patchkin
