// The file-system side of the small files read whole at start (settings, themes, session,
// histories): only regular files are read, opened without blocking, up to a size limit.
// Implemented in posix_store_file.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

enum class StoreFileRead {
    Missing,     // nothing at the path
    NotRegular,  // a folder, FIFO, device or socket: never opened for reading
    Failed,      // there, but it cannot be opened or read
    TooLarge,    // a regular file over the limit; nothing read
    Read,
};

// Reads the regular file at path (UTF-8) whole when it holds at most limit bytes.
StoreFileRead readStoreFile(const std::string& path, uint64_t limit, std::string& out);

// True when the path opens for reading as a regular file; never blocks on a FIFO.
bool opensAsRegularFile(const std::string& path);

// Makes backup a second name of the regular file at path (an earlier backup is replaced), so
// the old content stays there when path is later replaced by a rename. False when the file
// system cannot link; the caller then copies.
bool linkAsBackup(const std::string& path, const std::string& backup);

}  // namespace wqz_nimbrel
