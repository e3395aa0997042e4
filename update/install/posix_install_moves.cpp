#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <thread>
#include <vector>

#include "update/install/install_moves.h"
#include "update/shared/write_all.h"

namespace nimbrel {

namespace {

// A journal is a few hundred kilobytes at most; anything far larger is not one.
constexpr off_t kMaxJournalSize = 64 << 20;

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where one move's files are: the staged new file, its place in the target, and where the file
// it replaces waits while the move runs.
struct MovePaths {
    std::string fresh, dest, backup;
};

MovePaths PathsOf(const std::string& target, const std::string& staging, const InstallJournal& journal, size_t i) {
    const std::string& relative = journal.moves[i].relative;
    return {staging + "/new/" + relative, target + "/" + relative, staging + "/old/" + std::to_string(i)};
}

// Every move either still has its staged file, or has been made (its file in place, and the
// file it replaced kept aside). Otherwise a new file is lost and the install cannot be finished.
bool StagedCopyComplete(const std::string& target, const std::string& staging, const InstallJournal& journal) {
    for (size_t i = 0; i < journal.moves.size(); ++i) {
        MovePaths p = PathsOf(target, staging, journal, i);
        if (Exists(p.fresh)) continue;
        if (!Exists(p.dest) || (journal.moves[i].replaces && !Exists(p.backup))) return false;
    }
    return true;
}

// Each step looks at what is already done, so a run cut short anywhere can be run again.
bool RollForward(const std::string& target, const std::string& staging, const InstallJournal& journal,
                 std::string& failed) {
    for (const InstallJournal::Folder& folder : journal.folders) {
        const std::string path = target + "/" + folder.relative;
        struct stat st;
        bool made = mkdir(path.c_str(), 0755) == 0;
        if (!made && !(errno == EEXIST && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
            failed = folder.relative;
            return false;
        }
        if (folder.mode >= 0) chmod(path.c_str(), static_cast<mode_t>(folder.mode));
    }
    for (size_t i = 0; i < journal.moves.size(); ++i) {
        MovePaths p = PathsOf(target, staging, journal, i);
        if (!Exists(p.fresh)) continue;  // moved already
        bool ok = !(journal.moves[i].replaces && !Exists(p.backup) && Exists(p.dest) &&
                    rename(p.dest.c_str(), p.backup.c_str()) != 0);
        if (!ok || rename(p.fresh.c_str(), p.dest.c_str()) != 0) {
            failed = journal.moves[i].relative;
            return false;
        }
    }
    return true;
}

// Puts back every replaced file and takes every new one out again (back into the staging
// folder, so that the journal still describes the folder if this too is cut short). False
// when a replaced file could not be put back.
bool RollBack(const std::string& target, const std::string& staging, const InstallJournal& journal) {
    bool restored = true;
    for (size_t i = journal.moves.size(); i-- > 0;) {
        MovePaths p = PathsOf(target, staging, journal, i);
        const bool replaces = journal.moves[i].replaces;
        if (!Exists(p.fresh) && Exists(p.dest) && rename(p.dest.c_str(), p.fresh.c_str()) != 0 && !replaces)
            restored = unlink(p.dest.c_str()) == 0 && restored;
        if (replaces && Exists(p.backup))
            restored = rename(p.backup.c_str(), p.dest.c_str()) == 0 && restored;
        else if (replaces && !Exists(p.dest))
            restored = false;
    }
    for (size_t i = journal.folders.size(); i-- > 0;) rmdir((target + "/" + journal.folders[i].relative).c_str());
    return restored;
}

// The temporary-file rule: written beside, synced, renamed into place, the folder synced.
bool WriteJournal(int folderFd, const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temporary.c_str(), path.c_str()) == 0 && fsync(folderFd) == 0;
    if (!ok) unlink(temporary.c_str());
    return ok;
}

bool ReadJournal(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxJournalSize;
    text.clear();
    char piece[65536];
    while (ok) {
        ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        text.append(piece, static_cast<size_t>(n));
    }
    close(fd);
    return ok;
}

// The moved files are on disk before the journal that could undo them goes.
void FinishJournal(int folderFd, const std::string& path) {
    syncfs(folderFd);
    unlink(path.c_str());
    fsync(folderFd);
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

ProgramFolderLock::~ProgramFolderLock() {
    if (fd >= 0) close(fd);
}

bool ProgramFolderLock::Acquire(const std::string& folder, int waitMs) {
    if (fd >= 0) return true;
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            close(folderFd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    fd = folderFd;
    return true;
}

bool ApplyInstall(const std::string& target, const std::string& staging, const InstallJournal& journal,
                  std::string& failed, bool& restored) {
    restored = true;
    const std::string journalPath = staging + kJournalSuffix;
    int folderFd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The staged files are on disk before a journal names them.
    if (folderFd < 0 || syncfs(folderFd) != 0 || !WriteJournal(folderFd, journalPath, EncodeJournal(journal))) {
        if (folderFd >= 0) close(folderFd);
        failed = journalPath.substr(journalPath.rfind('/') + 1);
        return false;
    }
    bool ok = RollForward(target, staging, journal, failed);
    if (!ok) restored = RollBack(target, staging, journal);
    if (restored) FinishJournal(folderFd, journalPath);  // else it stays for the next run
    close(folderFd);
    return ok;
}

bool RecoverInstall(const std::string& target, std::string& message) {
    message.clear();
    DIR* dir = opendir(target.c_str());
    if (!dir) return true;
    std::vector<std::string> journals;
    std::map<std::string, bool> stagingFolders;  // name -> named by a journal
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsStagingName(name)) continue;
        if (EndsWith(name, std::string(kJournalSuffix) + ".tmp"))
            unlink((target + "/" + name).c_str());  // never renamed into place: no move was made
        else if (EndsWith(name, kJournalSuffix))
            journals.push_back(name);
        else
            stagingFolders.emplace(name, false);
    }
    closedir(dir);

    int folderFd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return true;
    bool whole = true;
    std::vector<std::string> done;
    for (const std::string& name : journals) {
        const std::string stagingName = name.substr(0, name.size() - std::string(kJournalSuffix).size());
        const std::string staging = target + "/" + stagingName;
        stagingFolders[stagingName] = true;
        std::string text;
        InstallJournal journal;
        if (!ReadJournal(target + "/" + name, text) || !DecodeJournal(text, journal)) {
            done.push_back("Cannot read the update journal " + name + " in " + target + "; it stays");
            whole = false;
            continue;
        }
        std::string failed;
        if (StagedCopyComplete(target, staging, journal) && RollForward(target, staging, journal, failed)) {
            done.push_back("Finished an interrupted update in " + target);
            // As after an install that nothing interrupted; a failed one keeps its archive.
            struct stat st;
            if (!journal.archive.empty() && lstat(journal.archive.c_str(), &st) == 0 && S_ISREG(st.st_mode))
                unlink(journal.archive.c_str());
        } else if (RollBack(target, staging, journal)) {
            done.push_back("Undid an interrupted update in " + target + " (its staged files were incomplete)");
        } else {
            done.push_back("Cannot finish or undo an interrupted update in " + target + "; its journal stays");
            whole = false;
            continue;
        }
        FinishJournal(folderFd, target + "/" + name);
        std::error_code ignored;
        std::filesystem::remove_all(staging, ignored);
    }
    close(folderFd);
    size_t leftovers = 0;
    for (const auto& [name, named] : stagingFolders) {
        if (named) continue;
        std::error_code ignored;
        std::filesystem::remove_all(target + "/" + name, ignored);
        ++leftovers;
    }
    if (leftovers > 0) done.push_back("Removed a leftover update staging folder in " + target);
    message = Join(done);
    return whole;
}

std::string RecoverInterruptedUpdate(const std::string& programFolder) {
    ProgramFolderLock lock;
    if (programFolder.empty() || !lock.Acquire(programFolder, 0)) return "";
    std::string message;
    RecoverInstall(programFolder, message);
    return message;
}

}  // namespace nimbrel
