// Moves a staged update into the program folder so that a kill at any moment leaves the old
// installation or the new one, never a mix, and undoes only what a run cut short really did.
#pragma once

#include <string>
#include <vector>

#include "update/install/install_journal.h"

namespace nimbrel {

// Keeps other installers and recoveries out of a program folder while held (an advisory lock
// on the folder, which the system lets go when the holder ends, however it ends).
class ProgramFolderLock {
public:
    ProgramFolderLock() = default;
    ~ProgramFolderLock();
    ProgramFolderLock(const ProgramFolderLock&) = delete;
    ProgramFolderLock& operator=(const ProgramFolderLock&) = delete;

    // Waits up to waitMs for another holder to let go; false when it did not, or the folder
    // cannot be opened.
    bool Acquire(const std::string& folder, int waitMs);

private:
    int fd = -1;
};

// The identity of the regular file at path (a link is not followed); false for anything else
// or when it cannot be read.
bool IdentifyFile(const std::string& path, FileIdentity& identity);

// One install's moves between its staging folder (inside target: "new/<relative>" for every
// move, "old/" for what they replace) and target, as its journal lists them. Whether a move was
// made is read from where the new file stands, never assumed from a path that exists.
class InstallMoves {
public:
    InstallMoves(const std::string& target, const std::string& staging, const InstallJournal& journal);

    // Makes the folders and moves every file still in the staging folder into place, setting
    // aside the file it replaces. Each step looks at what is done already, so a run cut short
    // anywhere can be run again. failed names the step that failed.
    bool Forward(std::string& failed);

    // Every new file is at hand: staged and whole, or in its place. missing says what is not.
    bool CanFinish(std::string& missing);
    // Every move made can be taken back and every replaced file is at hand. blocked says why not.
    bool CanUndo(std::string& blocked);
    // After CanUndo: moves each new file that stands in its place back into the staging folder
    // (a file that cannot be moved is kept, never deleted), puts back every file set aside and
    // removes the folders the install made. False, naming the file, when something stays.
    bool Undo(std::string& failed);

private:
    struct Paths {
        std::string fresh, dest, backup;
    };
    Paths PathsOf(size_t i) const;
    // The new file of move i stands in its place (and no longer in the staging folder).
    bool MovedIn(size_t i);
    bool MakeStagingParents(const std::string& relative);

    std::string target;
    std::string staging;
    const InstallJournal& journal;
    std::vector<signed char> movedIn;  // MovedIn's answers while nothing moves: -1 not known yet
};

struct InstallResult {
    bool installed = false;     // every file is in place
    bool whole = true;          // the folder is the old or the new installation
    bool journalStays = false;  // the journal, and the staging folder it needs, stay for the next run
    std::string failed;         // the step that failed, when not installed
};

// Writes the journal (staging + kJournalSuffix) and syncs it, makes the moves, and on a failure
// undoes them; removes the journal once the folder is whole. A journal that stays needs its
// staging folder: the caller keeps it.
InstallResult ApplyInstall(const std::string& target, const std::string& staging, const InstallJournal& journal);

// Removes a journal once what it describes is on disk, and makes its removal durable before the
// caller removes the staging folder it needs. folderFd: the folder holding it.
bool RemoveJournalFile(int folderFd, const std::string& path);

}  // namespace nimbrel
