// Finishing what a killed in-place save left: before a document's file is read, and before
// another save writes it in place, the journal of an interrupted save is found and its old bytes
// are put back, but only into the file the journal describes, while every overwritten piece
// still holds the save's old or new bytes, and only when this user wrote the journal. Anything
// else (a file changed or replaced since, another user's journal) is left exactly as it is.
#pragma once

#include <string>

#include "core/file_error.h"

namespace wqz_nimbrel {

class PlatformFile;
struct SaveJournal;

enum class SaveRecovery {
    None,           // no journal of this file
    Restored,       // the file holds its contents from before the interrupted save again
    LeftUnchanged,  // the journal no longer describes the file: removed, the file left as it is
    Ignored,        // a journal that is not this user's own lies beside the file: never applied
    Busy,           // a save running in another process holds the journal
    Failed,         // the old bytes could not be put back; the journal stays for the next try
};

// Runs before the file at path is read or saved in place: finds the journal of an interrupted
// save of that file, under this name or (for a file with several names) another one in the
// same folder, and puts its old bytes back. Logs one line for every journal it acts on. When it
// ignores a journal (Ignored), *ignored says why a save in place cannot go on: the journal's path
// and FileStep::ForeignJournal or FileStep::UntrustedJournal.
SaveRecovery recoverInterruptedSave(const std::string& path, FileError* ignored = nullptr);

// Puts the journal's old bytes back into the open file wherever they differ, and syncs it: the
// undo of a save that failed part-way.
bool putBackOldBytes(PlatformFile& file, const SaveJournal& journal, FileError& error);

}  // namespace wqz_nimbrel
