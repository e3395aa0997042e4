// POSIX side of the folder helpers.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "ui/window/folders.h"

namespace wqz_nimbrel {

namespace {

// stat follows symbolic links, so a link that leads to a directory counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// $HOME wins only when it is absolute; otherwise the passwd entry of the real user id is read with
// the reentrant getpwuid_r into a 16 KiB buffer. Returns an empty string when neither source gives
// an absolute path.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return result->pw_dir;
    return "";
}

}  // namespace

// readlink neither NUL-terminates nor reports truncation, so a result that fills the whole buffer
// may be cut and is read again with a buffer twice as big: 4096, 8192, up to 2 MiB, after which it
// gives up with an empty string.
std::string ProgramFolder() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return "";
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            if (slash == std::string::npos) return "";
            // "/usr/bin/app" gives "/usr/bin"; "/app" has its slash at index 0 and gives "/"
            // rather than an empty string.
            return slash == 0 ? "/" : path.substr(0, slash);
        }
        if (buf.size() > (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

// For "/a/b/c" the search starts at index 1 to skip the root slash and creates "/a", "/a/b", then
// "/a/b/c". EEXIST is tolerated at every level, but it is also reported for an existing plain
// file, so the final IsFolder decides the result.
bool CreateFolderWithParents(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    if (IsFolder(path)) return true;
    // Each prefix that ends before a "/" is a parent; the whole path is the last one.
    for (size_t pos = path.find('/', 1);; pos = path.find('/', pos + 1)) {
        const std::string part = pos == std::string::npos ? path : path.substr(0, pos);
        // mode is used for every level this call creates, as filtered by the process umask.
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST) return false;
        if (pos == std::string::npos) break;
    }
    return IsFolder(path);
}

// Trailing slashes are trimmed, so "/cfg//" becomes "/cfg" and a base of "/" gives "/app" rather
// than "//app". The folder is created owner-only (0700), and the result is empty when it cannot be
// created.
std::string UserDataFolder(const std::string& appName) {
    std::string base;
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') {
        base = config;
    } else {
        const std::string home = HomeFolder();
        if (home.empty()) return "";
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = (base == "/" ? "" : base) + "/" + appName;
    return CreateFolderWithParents(folder, 0700) ? folder : "";
}

}  // namespace wqz_nimbrel
