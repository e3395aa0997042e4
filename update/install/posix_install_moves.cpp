/*
 * Implements the install moves on POSIX. ProgramFolderLock holds an flock on the program folder,
 * and identities come from fstat plus a SHA-256 of the open descriptor. ApplyInstall syncs the
 * staged files, writes the journal by the temporary-file rule, runs Forward, and on failure runs
 * CanUndo then Undo before removing the journal. InstallMoves keeps one cache of MovedIn answers
 * per move. Forward resets that cache before it moves anything, and Undo resets it after its
 * moves, because each of them changes what is on disk.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include "update/install/install_moves.h"
#include "update/shared/sha256_file.h"
#include "update/shared/write_all.h"

namespace nimbrel {

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool IsRealFolder(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Compares size and mode first, so that only a likely match is read whole.
bool HasIdentity(const std::string& path, const FileIdentity& want) {
    // O_NOFOLLOW makes a link fail to open, and O_NONBLOCK keeps a FIFO from blocking the open.
    // The && chain hashes the file only once its type, mode bits (e.g. 0755) and size all match.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<int>(st.st_mode & 07777) == want.mode &&
                static_cast<uint64_t>(st.st_size) == want.size && Sha256OfDescriptor(fd) == want.sha256;
    close(fd);
    return same;
}

// Sets a folder's mode without following a link put in its place.
bool SetFolderMode(const std::string& path, int mode) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = fchmod(fd, static_cast<mode_t>(mode)) == 0;
    return close(fd) == 0 && ok;
}

// The temporary-file rule: written beside, synced, renamed into place, the folder synced.
bool WriteJournalFile(int folderFd, const std::string& path, const std::string& text) {
    // A temporary left by an earlier run is unlinked first, so the O_EXCL create below can
    // succeed.
    const std::string temporary = path + ".tmp";
    unlink(temporary.c_str());
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, text.data(), text.size()) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    // The rename happens only after the data is written and synced, so the journal's name never
    // shows a partial text. The folder sync then makes the rename itself durable.
    bool placed = ok && rename(temporary.c_str(), path.c_str()) == 0;
    ok = placed && fsync(folderFd) == 0;
    // A journal that may not last must not outlive the staging folder the caller now removes.
    if (!ok) unlink(placed ? path.c_str() : temporary.c_str());
    return ok;
}

}  // namespace

ProgramFolderLock::~ProgramFolderLock() {
    if (fd >= 0) close(fd);
}

bool ProgramFolderLock::Acquire(const std::string& folder, int waitMs) {
    // A lock already held is kept as it is, without reopening the folder.
    if (fd >= 0) return true;
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) return false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    // Retries every 20 ms, and an EINTR is retried too. With waitMs 0 the deadline is already
    // reached at the first check, so a busy folder fails after a single try.
    while (flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            close(folderFd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The descriptor stays open, because closing it in the destructor is what lets the lock go.
    fd = folderFd;
    return true;
}

bool IdentifyFile(const std::string& path, FileIdentity& identity) {
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        identity.mode = static_cast<int>(st.st_mode & 07777);
        identity.size = static_cast<uint64_t>(st.st_size);
        identity.sha256 = Sha256OfDescriptor(fd);
        // An empty digest counts as a file that could not be read.
        ok = !identity.sha256.empty();
    }
    close(fd);
    return ok;
}

InstallMoves::InstallMoves(const std::string& targetFolder, const std::string& stagingFolder,
                           const InstallJournal& installJournal)
    : target(targetFolder), staging(stagingFolder), journal(installJournal), movedIn(installJournal.moves.size(), -1) {}

InstallMoves::Paths InstallMoves::PathsOf(size_t i) const {
    const std::string& relative = journal.moves[i].relative;
    // Backups are named by move index (move 3 goes to "old/3"), so two replaced files with the
    // same base name never collide.
    return {staging + "/new/" + relative, target + "/" + relative, staging + "/old/" + std::to_string(i)};
}

bool InstallMoves::MovedIn(size_t i) {
    if (movedIn[i] < 0) {
        const Paths p = PathsOf(i);
        // Move i counts as made when its staged copy is gone and the file in place has the
        // journal's identity. That answer is cached until Forward or Undo resets it.
        movedIn[i] = !Exists(p.fresh) && HasIdentity(p.dest, journal.moves[i].file);
    }
    return movedIn[i] == 1;
}

bool InstallMoves::Forward(std::string& failed) {
    movedIn.assign(movedIn.size(), -1);
    for (const InstallJournal::Folder& folder : journal.folders) {
        const std::string path = target + "/" + folder.relative;
        // An existing entry is accepted only when it is a real folder rather than a link. Its mode
        // is set again even when it was already there.
        bool there = mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && IsRealFolder(path));
        if (!there || (folder.mode >= 0 && !SetFolderMode(path, folder.mode))) {
            failed = folder.relative;
            return false;
        }
    }
    for (size_t i = 0; i < journal.moves.size(); ++i) {
        const Paths p = PathsOf(i);
        if (!Exists(p.fresh)) continue;  // moved already
        // The old file is set aside only when the move replaces one, nothing is at the backup path
        // yet and something stands in place. An existing backup from a cut-short run is therefore
        // never overwritten with the new file.
        bool ok = !(journal.moves[i].replaces && !Exists(p.backup) && Exists(p.dest) &&
                    rename(p.dest.c_str(), p.backup.c_str()) != 0);
        // rename over the destination replaces it in one step. When the old file was set aside,
        // the place is briefly empty until this rename is done.
        if (!ok || rename(p.fresh.c_str(), p.dest.c_str()) != 0) {
            failed = journal.moves[i].relative;
            return false;
        }
    }
    return true;
}

bool InstallMoves::CanFinish(std::string& missing) {
    for (size_t i = 0; i < journal.moves.size(); ++i) {
        const Paths p = PathsOf(i);
        const std::string& relative = journal.moves[i].relative;
        // A staged file must be whole; a file no longer staged must already stand in its place.
        if (Exists(p.fresh) ? !HasIdentity(p.fresh, journal.moves[i].file) : !MovedIn(i)) {
            missing = "the new " + relative + " is missing";
            return false;
        }
    }
    return true;
}

bool InstallMoves::CanUndo(std::string& blocked) {
    // Moving a new file back needs the staging folder, so its presence is checked once for all
    // moves.
    const bool stagingThere = IsRealFolder(staging);
    for (size_t i = 0; i < journal.moves.size(); ++i) {
        const Paths p = PathsOf(i);
        const std::string& relative = journal.moves[i].relative;
        const bool replaces = journal.moves[i].replaces;
        const bool dest = Exists(p.dest);
        const bool backup = replaces && Exists(p.backup);
        if (MovedIn(i)) {
            // Without its backup, the new file in place may also be an old file of the same bytes
            // whose staged copy was lost: neither can be told apart, so neither is touched.
            if (replaces && !backup) blocked = "the old " + relative + " is missing";
            else if (!stagingThere) blocked = relative + " cannot be moved back into the staging folder";
        } else if (replaces ? backup == dest : dest && !Exists(p.fresh)) {
            // This is a move not made. When it replaces a file, a backup and a file in place
            // together mean the place holds neither version, and neither of them present means the
            // old file is lost. When it does not replace one, a file in place whose staged copy is
            // gone is not the install's.
            blocked = dest ? relative + " is neither the old nor the new file" : "the old " + relative + " is missing";
        }
        // The first blocker found ends the check.
        if (!blocked.empty()) return false;
    }
    return true;
}

bool InstallMoves::MakeStagingParents(const std::string& relative) {
    const std::string base = staging + "/new";
    // end starts at 0 for "new" itself, then takes each "/" position in turn. For "a/b/c" it makes
    // new, new/a and new/a/b.
    for (size_t end = 0; end != std::string::npos; end = relative.find('/', end + 1)) {
        const std::string folder = end == 0 ? base : base + "/" + relative.substr(0, end);
        if (mkdir(folder.c_str(), 0700) != 0 && !(errno == EEXIST && IsRealFolder(folder))) return false;
    }
    return true;
}

bool InstallMoves::Undo(std::string& failed) {
    bool restored = true;
    // Moves are taken back in reverse order. A move that fails is recorded and the loop goes on,
    // so every other move is still restored.
    for (size_t i = journal.moves.size(); i-- > 0;) {
        const Paths p = PathsOf(i);
        // A moved-in file goes back under new/, so the staging folder again holds a whole update
        // for a later attempt.
        if (MovedIn(i) && !(MakeStagingParents(journal.moves[i].relative) &&
                            rename(p.dest.c_str(), p.fresh.c_str()) == 0)) {
            failed = journal.moves[i].relative;  // it stays, and so does the file it replaced
            restored = false;
            continue;
        }
        // A replaced file without its backup was never moved: it is still in place.
        if (journal.moves[i].replaces && Exists(p.backup) && !Exists(p.dest) &&
            rename(p.backup.c_str(), p.dest.c_str()) != 0) {
            failed = journal.moves[i].relative;
            restored = false;
        }
    }
    movedIn.assign(movedIn.size(), -1);
    // Folders are listed parents first, so walking them backwards removes children before their
    // parents. ENOTEMPTY and EEXIST both mean the folder is not empty, and ENOENT means it is
    // already gone.
    for (size_t i = journal.folders.size(); i-- > 0;) {
        // A folder that still holds something is not the install's alone: it stays.
        const std::string path = target + "/" + journal.folders[i].relative;
        if (rmdir(path.c_str()) != 0 && errno != ENOENT && errno != ENOTEMPTY && errno != EEXIST) {
            failed = journal.folders[i].relative;
            restored = false;
        }
    }
    return restored;
}

bool RemoveJournalFile(int folderFd, const std::string& path) {
    // syncfs first makes the moved files durable before the journal disappears. The journal is
    // treated as gone if it is already missing (ENOENT), and the final folder sync makes the
    // unlink itself durable.
    return syncfs(folderFd) == 0 && (unlink(path.c_str()) == 0 || errno == ENOENT) && fsync(folderFd) == 0;
}

InstallResult ApplyInstall(const std::string& target, const std::string& staging, const InstallJournal& journal) {
    InstallResult result;
    const std::string journalPath = staging + kJournalSuffix;
    // The folder descriptor stays open for the syncs and for removing the journal at the end.
    int folderFd = open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The staged files are on disk before a journal names them.
    if (folderFd < 0 || syncfs(folderFd) != 0 || !WriteJournalFile(folderFd, journalPath, EncodeJournal(journal))) {
        if (folderFd >= 0) close(folderFd);
        // failed gets only the journal's own file name, the part after the last "/".
        result.failed = journalPath.substr(journalPath.rfind('/') + 1);
        return result;
    }
    InstallMoves moves(target, staging, journal);
    result.installed = moves.Forward(result.failed);
    std::string undoFailed;
    // whole stays true after a full install. After a failure the folder is whole only if the undo
    // was allowed and fully succeeded.
    if (!result.installed) result.whole = moves.CanUndo(undoFailed) && moves.Undo(undoFailed);
    // The journal is kept whenever the folder is not whole, or when removing it fails.
    result.journalStays = !result.whole || !RemoveJournalFile(folderFd, journalPath);
    close(folderFd);
    return result;
}

}  // namespace nimbrel
