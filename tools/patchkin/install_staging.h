// Installs a set of files into a folder all at once or not at all. The files are first
// written into a hidden staging folder inside the target (same file system, and writable
// whenever the target is), then moved into place by rename under a journal: a failure while
// moving puts back every file already moved, and a run killed while moving is finished or
// undone by the next one (update/install).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "update/install/install_moves.h"

namespace patchkin {

// Produces a file's bytes: calls write with each piece and returns false on any failure.
using ContentWriter = std::function<bool(const std::function<bool(const char*, size_t)>& write)>;

class InstallStaging {
public:
    explicit InstallStaging(const std::string& target);
    ~InstallStaging();  // removes the staging folder and everything left in it
    InstallStaging(const InstallStaging&) = delete;
    InstallStaging& operator=(const InstallStaging&) = delete;

    bool Create();
    // The archive the files come from: a run that finishes this install later deletes it, when it
    // lies in the updater's download folder (a recovery deletes nothing anywhere else).
    void SetArchive(const std::string& path);
    // relative: a normalised name ("a/b"). mode: permission bits, or -1 for the mode of the file
    // it replaces (0644 for a new one).
    bool AddFolder(const std::string& relative, int mode);
    bool AddFile(const std::string& relative, int mode, const ContentWriter& content);
    // Moves everything into the target; on failure puts everything back and names the entry.
    // When the journal stays (the folder could not be made whole, or its journal not removed),
    // so does the staging folder, for the next run to finish or undo the install.
    nimbrel::InstallResult Commit();

private:
    struct Item {
        std::string relative;
        bool folder = false;
        int mode = -1;
    };
    bool MakeParents(const std::string& base, const std::string& relative);
    bool Plan(nimbrel::InstallJournal& journal, std::string& failed);

    std::string target;
    std::string staging;
    std::string archive;
    std::vector<Item> items;
};

}  // namespace patchkin
