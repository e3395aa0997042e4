// The journal file of an in-place save (save_journal.h) on disk. Whoever writes or finds one
// holds it under a lock (flock) until it is removed or this object ends, so that another
// process opening the document meanwhile leaves it alone. A journal is trusted only when it is
// a regular file of the user running the editor that nobody else may write. Failures are
// reported as FileStep::Journal. Implemented in posix_save_journal_file.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_error.h"

namespace wqz_nimbrel {

class SaveJournalFile {
public:
    enum class Found {
        Absent,   // there is no journal
        Busy,     // a save running in another process holds it: open here for reading only
        Held,     // this user's own journal, now held here
        Foreign,  // not a regular file of this user's that only this user may write: never applied
        Failed,   // there is one, but it cannot be opened or locked
    };

    SaveJournalFile() = default;
    ~SaveJournalFile();  // releases the lock; the journal stays
    SaveJournalFile(const SaveJournalFile&) = delete;
    SaveJournalFile& operator=(const SaveJournalFile&) = delete;

    // The journal of the document at documentPath: "." + its name + ".nimbrel-journal" (the name
    // cut and hashed when too long) beside the file that the path leads to.
    static std::string pathFor(const std::string& documentPath);
    // The other journals in that folder (those of the file's other names among them).
    static std::vector<std::string> othersBeside(const std::string& documentPath);

    Found open(const std::string& path, FileError& error);
    // After Found::Foreign: whether the file is this user's, who may then remove it.
    bool ownedByUser() const { return ownedByUser_; }
    uint64_t size() const { return size_; }
    // Reads the first count bytes (all of them when the journal is shorter).
    bool read(uint64_t count, std::vector<uint8_t>& bytes, FileError& error);

    // Writes a new journal at path through a temporary file and a rename that never replaces
    // an existing journal (FileStep::SaveRunning then), and syncs it and its folder, so it is
    // durable before the document's first byte is overwritten.
    bool create(const std::string& path, const std::vector<uint8_t>& bytes, FileError& error);
    // Removes the journal open here and syncs its folder; never one that a running save holds.
    bool remove(FileError& error);

private:
    std::string path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    bool ownedByUser_ = false;
    bool busy_ = false;  // found Busy: readable, not to be removed
    void release();
};

}  // namespace wqz_nimbrel
