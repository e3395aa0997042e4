/*
 * Holds the parts of UpdateInstaller that do not depend on the platform. The program folder is
 * derived from the running program's path, and that folder is checked for write access. Addresses
 * are refused unless they are http or https before the browser is asked to open them. Install
 * picks the target folder and the program's file name and hands both to LaunchHelper.
 */
#include "update/installer/update_installer.h"

namespace nimbrel {

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only ASCII capitals are lowered, so the prefix must be given in lower case.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != prefix[i]) return false;
    }
    return true;
}

}  // namespace

bool IsWebAddress(const std::string& url) {
    return StartsWithNoCase(url, "http://") || StartsWithNoCase(url, "https://");
}

std::string UpdateInstaller::GetAppDirectory() const {
    std::string path = GetCurrentAppPath();
    size_t slash = path.rfind('/');
    // An empty path, from a program path that cannot be read, comes back empty.
    if (slash == std::string::npos) return path;
    // A program at "/nimbrel" has "/" as its folder rather than an empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool UpdateInstaller::CanUpdate() const { return CanWriteFolder(GetAppDirectory()); }

bool UpdateInstaller::OpenUrl(const std::string& url) {
    if (!IsWebAddress(url)) return false;
    return LaunchDefaultBrowser(url);
}

bool UpdateInstaller::Install(const std::string& archivePath, const std::string& targetDir) {
    std::string target = targetDir.empty() ? GetAppDirectory() : targetDir;
    std::string self = GetCurrentAppPath();
    size_t slash = self.rfind('/');
    // "nimbrel" is used when the path has no "/", which includes the empty path.
    std::string exeName = slash == std::string::npos ? "nimbrel" : self.substr(slash + 1);
    return LaunchHelper(archivePath, target, exeName);
}

}  // namespace nimbrel
