// What opening a document gave, and why an operation on a file failed: the step that failed and
// the system's error number, so that a message can tell a full disk from a missing permission,
// and the file in the way when another one stops it.
#pragma once

#include <string>

namespace wqz_nimbrel {

enum FileOpenResult : int {
    FileOpenReadWrite = 0,
    FileOpenMissing = 1,   // the path names no existing file
    FileOpenReadOnly = 2,  // opened for reading only
    FileOpenFailed = 3,    // cannot be opened, sized, read or mapped; not a regular file; or already open
};

enum class FileStep {
    None,             // nothing failed
    Open,             // finding or opening the file
    NotRegular,       // the path names a folder, device or FIFO
    Read,
    Map,
    Memory,           // no memory for a copy of the bytes
    CreateTemporary,  // the temporary file beside the target
    Write,
    Flush,            // making the written bytes durable
    Close,
    Rename,           // putting the temporary file in the target's place
    Changed,          // the file on disk no longer holds the bytes the edits were made over
    NotAllowed,       // no path to write to, or the document was opened read-only
    Journal,          // the record of what an in-place save overwrites, kept beside the file
    SaveRunning,      // another save of the file is writing it now
    SavePending,      // an interrupted save of the file that cannot be undone yet
    ForeignJournal,   // another user's save journal beside the file (its path in FileError::path)
    UntrustedJournal, // this user's save journal that others could write: not used
};

struct FileError {
    FileStep step = FileStep::None;
    int code = 0;           // errno of the failed call; 0 when the step has none
    std::string path = "";  // the file in the way, when it is not the one acted on
    bool failed() const { return step != FileStep::None; }
};

// The step, the system's text for the code and the path in the way, for example "writing: File
// too large".
std::string DescribeFileError(const FileError& error);

}  // namespace wqz_nimbrel
