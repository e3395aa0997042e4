// Read access to the entries of a ZIP archive.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace patchkin {

struct ZipEntry {
    uint64_t index = 0;
    std::string name;      // as stored
    bool directory = false;
    bool special = false;  // a symbolic link, device, FIFO or socket
    bool hasMode = false;  // made on a Unix system, with permission bits
    uint32_t mode = 0;     // permission bits (07777)
};

class ZipArchive {
public:
    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Opens and lists the archive; false when it cannot be opened or an entry cannot be read.
    bool Open(const std::string& path);
    const std::vector<ZipEntry>& Entries() const { return entries; }

    // Hands the entry's bytes to sink piece by piece; false when the data is damaged (CRC or
    // inflate errors) or sink returns false.
    bool Read(const ZipEntry& entry, const std::function<bool(const char*, size_t)>& sink);

private:
    struct Handle;
    std::unique_ptr<Handle> handle;
    std::vector<ZipEntry> entries;
};

}  // namespace patchkin
