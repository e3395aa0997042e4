// The journal of an in-place save. Before a save overwrites bytes of a document's file, it writes
// the bytes it will overwrite to a journal beside the file and syncs it; it removes the journal
// once the new bytes are synced. Whoever opens the file next and finds a journal puts the old
// bytes back first. So a kill at any moment leaves the old or the new contents, never a mix.
//
// The journal is the file "." + the document's name + ".nimbrel-journal" in the folder of the
// file that the document's path (through any symbolic links) names. All numbers little-endian:
//   8 bytes  "NMBJRNL1"
//   u64      inode of the document's file (a journal of a file since replaced is stale)
//   u64      size of the file before the save
//   u64      size of the file after the save
//   u64      number of runs, then per run: u64 offset, u64 length, that many old bytes
//   u64      FNV-1a 64 of every byte before it
// It is written through a temporary file and a rename, so it is whole or absent; the checksum
// and the exact length catch anything else.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/file_error.h"

namespace wqz_nimbrel {

class PlatformFile;

struct SaveJournal {
    struct Run {
        uint64_t offset = 0;
        std::vector<uint8_t> oldBytes;
    };
    uint64_t inode = 0;
    uint64_t sizeBefore = 0;
    uint64_t sizeAfter = 0;
    std::vector<Run> runs;

    std::vector<uint8_t> encode() const;
    // False for anything that is not one whole, intact journal.
    static bool decode(const std::vector<uint8_t>& bytes, SaveJournal& out);
};

// Puts the old bytes back into the open file, cuts it to its old size and syncs it.
bool undoSave(PlatformFile& file, const SaveJournal& journal, FileError& error);

// What opening a document found of an interrupted in-place save.
enum class SaveRecovery {
    None,      // no journal (or only a stale one, which is removed)
    Restored,  // a journal was found and the file holds its contents from before that save again
    Failed,    // a journal was found but the old bytes could not be put back; it stays for the next try
};

// Runs before a document's file is opened: finds the journal of an interrupted in-place save of
// the file at path and undoes that save. A journal that a save running in another process holds
// is left alone. Logs one line whenever it finds a journal.
SaveRecovery recoverInterruptedSave(const std::string& path);

}  // namespace wqz_nimbrel
