// POSIX side of the file watcher: one stat call, which never opens the file.
#include <sys/stat.h>

#include "core/file_watcher.h"

namespace wqz_nimbrel {

bool readFileStamp(const std::string& path, FileStamp& out) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return false;
    out.size = static_cast<uint64_t>(st.st_size);
    out.modifiedSeconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    out.modifiedNanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    out.device = static_cast<uint64_t>(st.st_dev);
    out.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

}  // namespace wqz_nimbrel
