#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "tools/patchkin/patchkin_log.h"
#include "update/shared/escape_bytes.h"

namespace patchkin {

namespace {

// Names from an archive or the command line may hold line breaks: written raw, they could add
// lines that look like patchkin's own.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

std::string LogFilePath() {
    const char* tmp = getenv("TMPDIR");
    std::string folder = tmp && tmp[0] == '/' ? tmp : "/tmp";
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder + "/nimbrel_update.log";
}

void Log(const std::string& message) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "[%04d-%02d-%02d %02d:%02d:%02d] ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    std::string line = stamp + nimbrel::EscapeBytes(message, IsControl, "\\x%02x") + "\n";
    // O_NONBLOCK: a FIFO planted under the name must not hold the helper.
    int fd = open(LogFilePath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) return;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
        ssize_t written = write(fd, line.data(), line.size());
        (void)written;  // a lost line is not reported anywhere
    }
    close(fd);
}

}  // namespace patchkin
