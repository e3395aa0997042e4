// The file a download is written into. Opening never follows a symbolic link at the last
// component and replaces the content of an existing file; every write is checked.
#pragma once

#include <cstddef>
#include <string>

namespace nimbrel {

class DestinationFile {
public:
    DestinationFile() = default;
    ~DestinationFile();
    DestinationFile(const DestinationFile&) = delete;
    DestinationFile& operator=(const DestinationFile&) = delete;

    bool Open(const std::string& path);
    // Writes everything or returns false (a full disk, a file size limit, an I/O error).
    bool Write(const char* data, size_t size);
    // Closes the file; false when the last writes failed on close.
    bool Close();
    // Closes and removes the file, but only when it is a regular file (never a device that
    // was named as the destination).
    void Discard();

private:
    int fd = -1;
    bool regular = false;
    std::string path;
};

}  // namespace nimbrel
