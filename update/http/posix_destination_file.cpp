/*
 * Opens the download target with open(2): O_NOFOLLOW refuses a symbolic link at the last
 * component, and O_TRUNC empties an existing file. Data goes through WriteAll, and the file is
 * then closed, or closed and unlinked. fd is -1 whenever no file is open, so Close can be repeated
 * and the destructor closes a forgotten file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/http/destination_file.h"
#include "update/shared/write_all.h"

namespace nimbrel {

DestinationFile::~DestinationFile() { Close(); }

bool DestinationFile::Open(const std::string& destPath) {
    Close();
    fd = open(destPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    struct stat st {};
    // The file type is recorded at open time, and Discard unlinks only when it was a regular file.
    regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    path = destPath;
    return true;
}

bool DestinationFile::Write(const char* data, size_t size) { return WriteAll(fd, data, size); }

bool DestinationFile::Close() {
    if (fd < 0) return true;
    int result = close(fd);
    fd = -1;
    return result == 0;
}

void DestinationFile::Discard() {
    Close();
    if (regular && !path.empty()) unlink(path.c_str());
    regular = false;
}

}  // namespace nimbrel
