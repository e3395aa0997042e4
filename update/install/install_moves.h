// Moves a staged update into the program folder so that a kill at any moment leaves the old
// installation or the new one, never a mix, and finds what a killed run left behind.
#pragma once

#include <string>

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

// staging: a folder inside target holding "new/<relative>" for every move and an empty "old/".
// Writes the journal (staging + kJournalSuffix) and syncs it, makes the folders and moves the
// files into target as it lists them, then removes the journal. On failure failed names what
// could not be done and every step is undone; restored is false when a replaced file could not
// be put back, and the journal then stays so that a later run finishes the job.
bool ApplyInstall(const std::string& target, const std::string& staging, const InstallJournal& journal,
                  std::string& failed, bool& restored);

// Finishes every install that a journal in target names, deleting its archive (or puts the old
// files back when its staged copy is incomplete), then removes the journals and every staging
// folder. message gets
// one line for the log, "" when nothing was found. False when a journal's install could be
// neither finished nor undone (it stays). The caller holds the folder's lock.
bool RecoverInstall(const std::string& target, std::string& message);

// For the editor at start: RecoverInstall when no installer holds the folder; the line to log,
// or "".
std::string RecoverInterruptedUpdate(const std::string& programFolder);

}  // namespace nimbrel
