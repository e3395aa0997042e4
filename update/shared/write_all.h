// A checked write of a whole buffer to a descriptor, shared by the download and patchkin.
#pragma once

#include <cstddef>

namespace nimbrel {

// Writes everything, retrying short writes and interruptions; false on any error (a full
// disk, a file size limit, an I/O error).
bool WriteAll(int fd, const char* data, size_t size);

}  // namespace nimbrel
