/*
 * Turns a FileError into one line for messages and the log: the phrase for the failed step, then
 * the system's text for a nonzero errno, then the path in the way.
 */
#include "core/file_error.h"

#include <cstring>

namespace wqz_nimbrel {

namespace {

const char* stepText(FileStep step) {
    switch (step) {
        case FileStep::None: return "no failure";
        case FileStep::Open: return "opening";
        case FileStep::NotRegular: return "not a regular file";
        case FileStep::Read: return "reading";
        case FileStep::Map: return "mapping";
        case FileStep::Memory: return "copying the bytes";
        case FileStep::CreateTemporary: return "creating the temporary file";
        case FileStep::Write: return "writing";
        case FileStep::Flush: return "flushing";
        case FileStep::Close: return "closing";
        case FileStep::Rename: return "replacing the file";
        case FileStep::Changed: return "the file changed on disk";
        case FileStep::NotAllowed: return "not writable";
        case FileStep::Journal: return "the save's journal";
        case FileStep::SaveRunning: return "another save of this file is running";
        case FileStep::SavePending: return "an interrupted save of this file cannot be undone";
        case FileStep::ForeignJournal: return "a save journal of another user is in the way";
        case FileStep::UntrustedJournal: return "a save journal beside the file that others could write was not used";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to FileStep.
    return "unknown step";
}

}  // namespace

std::string DescribeFileError(const FileError& error) {
    std::string text = stepText(error.step);
    // A code of 0 adds nothing, as does an empty path; for example ForeignJournal with code 0 and
    // path p gives "a save journal of another user is in the way: p; Save As can save the document
    // elsewhere".
    if (error.code != 0) text += std::string(": ") + std::strerror(error.code);
    if (!error.path.empty()) text += ": " + error.path;
    // Only the user who wrote it may remove it: the document can still go elsewhere.
    if (error.step == FileStep::ForeignJournal) text += "; Save As can save the document elsewhere";
    return text;
}

}  // namespace wqz_nimbrel
