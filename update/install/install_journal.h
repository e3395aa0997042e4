// The names an update uses inside the program folder while it installs, and its journal: the
// list of moves, written before the first move so that a run cut short can be finished or
// undone by whoever finds it next.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel {

// The staging folder is this prefix and six random characters; its journal is the folder's
// path followed by kJournalSuffix. No file of an update may take a name that begins so.
inline constexpr const char* kStagingPrefix = ".patchkin_staging_";
inline constexpr const char* kJournalSuffix = ".journal";

inline bool IsStagingName(const std::string& name) { return name.rfind(kStagingPrefix, 0) == 0; }

// What makes a file the one an update brings: a regular file with these permission bits, this
// size and this SHA-256 digest (64 lower-case hexadecimal digits). The name alone cannot tell
// the new file from the old one once a file has gone missing.
struct FileIdentity {
    int mode = 0;
    uint64_t size = 0;
    std::string sha256;
    bool operator==(const FileIdentity&) const = default;
};

// What an install does to the program folder, in order: create the folders (parents first),
// then move each staged file "new/<relative>" of the staging folder to "<target>/<relative>".
// A file it replaces goes first to "old/<index of the move>" in the staging folder.
struct InstallJournal {
    struct Folder {
        std::string relative;
        int mode = -1;  // permission bits to set, or -1 for the default
    };
    struct Move {
        std::string relative;
        bool replaces = false;  // a file of that name was there before
        FileIdentity file;      // the staged new file
    };
    std::vector<Folder> folders;
    std::vector<Move> moves;
    std::string archive;  // the update archive, deleted once the install is finished; "" for none
};

std::string EncodeJournal(const InstallJournal& journal);

// False when the text is not a whole journal, names a path that leaves the target or takes the
// staging folder's names, or names one path twice.
bool DecodeJournal(const std::string& text, InstallJournal& journal);

}  // namespace nimbrel
