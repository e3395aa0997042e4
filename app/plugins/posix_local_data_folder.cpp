/*
 * Finds the per-user data folder: an absolute XDG_DATA_HOME plus "/Nimbrel", else the home
 * folder's .local/share/Nimbrel, or an empty string when no absolute home exists.
 */
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "app/plugins/python_downloader.h"

namespace wqz_nimbrel {

std::string LocalDataFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') return std::string(dataHome) + "/Nimbrel";
    const char* home = std::getenv("HOME");
    // An unset or relative HOME falls back to the password database.
    if (home == nullptr || home[0] != '/') {
        const passwd* entry = getpwuid(getuid());
        home = entry != nullptr ? entry->pw_dir : nullptr;
    }
    if (home == nullptr || home[0] != '/') return {};
    return std::string(home) + "/.local/share/Nimbrel";
}

}  // namespace wqz_nimbrel
