// Program path, write test and the detached start of patchkin with posix_spawn.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "update/shared/detached_spawn.h"
#include "update/installer/update_installer.h"

namespace nimbrel {

bool CanWriteFolder(const std::string& folder) {
    const std::string path = folder + "/update_test.tmp";
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return unlink(path.c_str()) == 0;
        }
        // A test file left by an earlier start (or anything else under that name) is removed
        // once; a folder that lets us remove it lets us write as well.
        if (errno != EEXIST || unlink(path.c_str()) != 0) return false;
    }
    return false;
}

std::string UpdateInstaller::GetCurrentAppPath() const {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        if (buf.size() > (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

bool UpdateInstaller::LaunchHelper(const std::string& archivePath, const std::string& targetDir,
                                   const std::string& exeName) {
    const std::string dir = GetAppDirectory();
    const std::string helper = dir + "/patchkin";
    const std::string copy = dir + "/patchkin_old";
    struct stat st {};
    if (stat(helper.c_str(), &st) != 0) {
        lastError = "patchkin not found in " + dir;
        return false;
    }
    unlink(copy.c_str());  // left by an earlier update
    if (rename(helper.c_str(), copy.c_str()) != 0) {
        lastError = "Failed to rename patchkin";
        return false;
    }
    std::vector<std::string> args = {copy, "--pid=" + std::to_string(getpid()), "--source=" + archivePath,
                                      "--target=" + targetDir, "--exe=" + exeName};
    if (!SpawnDetached(args, true)) {
        rename(copy.c_str(), helper.c_str());
        lastError = "Failed to launch patchkin";
        return false;
    }
    return true;
}

}  // namespace nimbrel
