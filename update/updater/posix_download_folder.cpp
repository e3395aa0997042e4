/*
 * Makes and removes the private download folder under the temporary folder. TemporaryFolder picks
 * TMPDIR or "/tmp", mkdtemp makes a new folder of this user's, and removal acts on a file or on
 * the folder only when it is empty.
 */
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "update/updater/download_folder.h"

namespace nimbrel {

std::string TemporaryFolder() {
    const char* tmp = getenv("TMPDIR");
    std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string CreatePrivateDownloadFolder() {
    std::string pattern = TemporaryFolder() + "/nimbrel_update_XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp overwrites the X's in place in the writable, NUL-terminated copy.
    if (!mkdtemp(name.data())) return "";  // mkdtemp makes it 0700
    return name.data();
}

void RemoveFolderIfEmpty(const std::string& folder) {
    if (!folder.empty()) rmdir(folder.c_str());
}

// ENOENT counts as success, so removing a file twice is not an error.
bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace nimbrel
