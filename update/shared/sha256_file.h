// SHA-256 of a file, read in 64 KiB pieces so that an archive of any size is hashed without
// being held in memory.
#pragma once

#include <string>

namespace nimbrel {

// 64 lower-case hexadecimal digits, or "" when the file cannot be opened or read.
std::string Sha256OfFile(const std::string& path);

// The same for a descriptor open for reading, from its current position to its end.
std::string Sha256OfDescriptor(int fd);

}  // namespace nimbrel
