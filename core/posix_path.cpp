// POSIX side of the path helpers.
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/path_util.h"

namespace wqz_nimbrel {

std::string getCurrentWorkingDirectory() {
    // No fixed limit: grow until the path fits.
    std::vector<char> buf(4096);
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        if (errno != ERANGE || buf.size() > (1u << 20)) return "";
        buf.resize(buf.size() * 2);
    }
}

}  // namespace wqz_nimbrel
