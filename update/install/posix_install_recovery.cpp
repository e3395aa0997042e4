#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "update/install/install_moves.h"
#include "update/install/install_recovery.h"
#include "update/shared/download_folder.h"

namespace nimbrel {

namespace {

// A journal is a few hundred kilobytes at most; anything far larger is not one.
constexpr size_t kMaxJournalSize = 64 << 20;

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Reads a journal only when it is a regular file of this user that no one else may write: whoever
// wrote it decides which files of the folder move. why says what is wrong.
bool ReadJournal(const std::string& path, std::string& text, std::string& why) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ELOOP ? "it is a symbolic link" : std::string("it cannot be opened (") + std::strerror(errno) + ")";
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) why = "it is not a regular file";
    else if (st.st_uid != geteuid()) why = "it belongs to another user";
    else if ((st.st_mode & 022) != 0) why = "other users may write it";
    text.clear();
    char piece[65536];
    while (why.empty()) {
        ssize_t n = read(fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) why = "it cannot be read";
        if (n <= 0) break;
        text.append(piece, static_cast<size_t>(n));
        if (text.size() > kMaxJournalSize) why = "it is too large";
    }
    close(fd);
    return why.empty();
}

// Whether every folder on the way to a path is a real folder or not there yet: a link (or a
// file) on the way would lead a move somewhere else than the journal says.
class WayCheck {
public:
    // The folders of relative below base up to its last "/"; with whole, relative itself too.
    bool Clear(const std::string& base, const std::string& relative, bool whole) {
        const size_t last = whole ? relative.size() : relative.rfind('/');
        if (last == std::string::npos) return true;
        for (size_t end = relative.find('/');; end = relative.find('/', end + 1)) {
            if (end == std::string::npos || end > last) end = last;
            const std::string path = base + "/" + relative.substr(0, end);
            if (!realFolders.count(path)) {
                struct stat st;
                if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;  // nothing deeper exists either
                if (!S_ISDIR(st.st_mode)) return false;
                realFolders.insert(path);
            }
            if (end == last) return true;
        }
    }

private:
    std::set<std::string> realFolders;
};

// False, with why, when anything the journal names lies elsewhere than it claims.
bool PointsInside(const std::string& target, const std::string& staging, const InstallJournal& journal,
                  std::string& why) {
    // Gone is fine (its files may all be in place); otherwise a private folder of this user.
    struct stat st;
    if (lstat(staging.c_str(), &st) == 0
            ? !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0
            : errno != ENOENT) {
        why = "its staging folder is not a private folder of this user";
        return false;
    }
    if (!journal.archive.empty() && !IsDownloadedArchivePath(journal.archive)) {
        why = "its archive " + journal.archive + " lies outside the update download folder";
        return false;
    }
    WayCheck way;
    for (size_t i = 0; i < journal.folders.size() && why.empty(); ++i) {
        if (!way.Clear(target, journal.folders[i].relative, true)) why = journal.folders[i].relative;
    }
    for (size_t i = 0; i < journal.moves.size() && why.empty(); ++i) {
        const std::string& relative = journal.moves[i].relative;
        if (!way.Clear(target, relative, false) || !way.Clear(staging, "new/" + relative, false) ||
            !way.Clear(staging, "old/" + std::to_string(i), false))
            why = relative;
    }
    if (!why.empty()) why += " lies behind a link or a file";
    return why.empty();
}

struct Outcome {
    bool whole;
    std::string line;
};

// The install of one journal: finished when every new file is at hand, else undone; nothing is
// touched when it can be neither.
Outcome RecoverJournal(const std::string& target, int folderFd, const std::string& name) {
    const std::string journalPath = target + "/" + name;
    const std::string staging = journalPath.substr(0, journalPath.size() - std::strlen(kJournalSuffix));
    const std::string stays = "; it stays";
    std::string text, why;
    InstallJournal journal;
    if (!ReadJournal(journalPath, text, why))
        return {false, "Cannot use the update journal " + name + " in " + target + ": " + why + stays};
    if (!DecodeJournal(text, journal))
        return {false, "Cannot read the update journal " + name + " in " + target + ": it is damaged" + stays};
    if (!PointsInside(target, staging, journal, why))
        return {false, "Refused the update journal " + name + " in " + target + ": " + why + stays};

    InstallMoves moves(target, staging, journal);
    std::string missing, failed, blocked;
    std::string line;
    if (moves.CanFinish(missing) && moves.Forward(failed)) {
        line = "Finished an interrupted update in " + target;
        // As after an install that nothing interrupted; a failed one keeps its archive.
        if (!journal.archive.empty() && !RemoveDownloadedArchive(journal.archive))
            line += " (its archive " + journal.archive + " stays)";
    } else {
        if (missing.empty()) missing = failed + " could not be moved into place";
        if (!moves.CanUndo(blocked) || !moves.Undo(failed)) {
            if (blocked.empty()) blocked = failed + " could not be put back";
            return {false, "Cannot finish or undo an interrupted update in " + target + " (" + missing + "; " +
                               blocked + "): the folder may be incomplete; the journal " + name + " stays"};
        }
        line = "Undid an interrupted update in " + target + " (" + missing + ")";
    }
    // The staging folder goes only once the journal that needs it is gone for good.
    if (!RemoveJournalFile(folderFd, journalPath))
        return {false, line + ", but its journal " + name + " cannot be removed"};
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    return {true, line};
}

std::string Join(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : "; ") + part;
    return text;
}

}  // namespace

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
    std::sort(journals.begin(), journals.end());

    bool whole = true;
    std::vector<std::string> done;
    int folderFd = journals.empty() ? -1 : open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (const std::string& name : journals) {
        stagingFolders[name.substr(0, name.size() - std::strlen(kJournalSuffix))] = true;
        Outcome outcome = folderFd >= 0 ? RecoverJournal(target, folderFd, name)
                                        : Outcome{false, "Cannot open " + target + " to finish its interrupted update"};
        whole = whole && outcome.whole;
        done.push_back(outcome.line);
    }
    if (folderFd >= 0) close(folderFd);
    size_t leftovers = 0;
    for (const auto& [name, named] : stagingFolders) {
        if (named) continue;
        std::error_code ignored;
        std::filesystem::remove_all(target + "/" + name, ignored);  // a link is removed, not followed
        ++leftovers;
    }
    if (leftovers > 0) done.push_back("Removed a leftover update staging folder in " + target);
    message = Join(done);
    return whole;
}

bool RecoverInterruptedUpdate(const std::string& programFolder, std::string& message) {
    message.clear();
    ProgramFolderLock lock;
    if (programFolder.empty() || !lock.Acquire(programFolder, 0)) return true;
    return RecoverInstall(programFolder, message);
}

}  // namespace nimbrel
