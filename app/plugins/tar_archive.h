// A gzip-compressed tar archive read and unpacked by the system's tar, started without a
// command interpreter. The listing is tar's own, so the check of the entries sees exactly the
// names that the unpacking will write.
#pragma once

#include <string>
#include <vector>

namespace wqz_nimbrel {

struct TarEntry {
    char type = '-';         // '-' file, 'd' folder, 'l' symbolic link, 'h' hard link, else other
    std::string name;
    std::string linkTarget;  // for 'l' and 'h'
};

// Lists the archive; false with a text when tar fails or its output cannot be read.
bool ListTarArchive(const std::string& archive, std::vector<TarEntry>& entries, std::string& error);

// Unpacks the archive into folder, owned by the caller; false with tar's exit status in error.
bool UnpackTarArchive(const std::string& archive, const std::string& folder, std::string& error);

// One line of "tar --list --verbose --full-time --numeric-owner --quoting-style=c"; false
// when the line has no quoted name.
bool ParseTarListingLine(const std::string& line, TarEntry& entry);

// Why the entry may not be unpacked into a fresh folder ("" when it may): an absolute name, a
// ".." step, a link that leads out of the folder, or a device, pipe or socket.
std::string UnsafeTarEntryReason(const TarEntry& entry);

}  // namespace wqz_nimbrel
