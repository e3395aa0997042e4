// Listing a schema folder with readdir.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>

#include "app/schemas/schema_folders.h"

namespace wqz_nimbrel {

namespace {

bool HasJsonExtension(const char* name, size_t length) {
    constexpr size_t kExtensionLength = 5;  // ".json"
    return length > kExtensionLength - 1 && strcasecmp(name + length - kExtensionLength, ".json") == 0;
}

}  // namespace

std::vector<std::string> ListSchemaFileNames(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    int fd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (!HasJsonExtension(name.c_str(), name.size())) continue;
        // stat follows a symbolic link, so a link to a schema counts like the schema itself.
        struct stat info;
        if (fstatat(fd, entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode)) continue;
        names.push_back(std::move(name));
    }
    closedir(dir);
    return names;
}

}  // namespace wqz_nimbrel
