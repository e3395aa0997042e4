// The system's tar through posix_spawn: a fixed program path, an argv array and a fixed
// environment (tar starts gzip by name, so PATH is set to the system folders, never taken
// from the user's).
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <sstream>

#include "app/plugins/tar_archive.h"

namespace wqz_nimbrel {

namespace {

const char* tarProgram() {
    for (const char* path : {"/usr/bin/tar", "/bin/tar"}) {
        if (access(path, X_OK) == 0) return path;
    }
    return nullptr;
}

// Runs tar with args; its standard output goes into output when given, else to /dev/null.
// Returns tar's exit status, or -1 when it could not run.
int runTar(std::vector<std::string> args, std::string* output) {
    const char* program = tarProgram();
    if (program == nullptr) return -1;
    args.insert(args.begin(), "tar");
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/bin:/bin";
    char locale[] = "LC_ALL=C";
    char* envp[] = {path, locale, nullptr};

    int pipeFds[2] = {-1, -1};
    if (output != nullptr && pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr) {
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        close(pipeFds[1]);
        if (spawned == 0) {
            char buffer[65536];
            ssize_t count = 0;
            while ((count = read(pipeFds[0], buffer, sizeof buffer)) != 0) {
                if (count < 0 && errno == EINTR) continue;
                if (count < 0) break;
                output->append(buffer, static_cast<size_t>(count));
            }
        }
        close(pipeFds[0]);
    }
    if (spawned != 0) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

bool ListTarArchive(const std::string& archive, std::vector<TarEntry>& entries, std::string& error) {
    std::string listing;
    int status = runTar({"--list", "--verbose", "--full-time", "--numeric-owner", "--quoting-style=c", "--gzip",
                         "--file", archive},
                        &listing);
    if (status != 0) {
        error = "Failed to read the Python archive (exit code " + std::to_string(status) + ")";
        return false;
    }
    entries.clear();
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        TarEntry entry;
        if (!ParseTarListingLine(line, entry)) {
            error = "Unreadable entry in the Python archive listing";
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

bool UnpackTarArchive(const std::string& archive, const std::string& folder, std::string& error) {
    // As root tar would keep the archive's modes whole, setuid and setgid included; like any
    // user's files, the runtime's get the umask and plain permission bits only.
    int status = runTar({"--extract", "--gzip", "--no-same-owner", "--no-same-permissions", "--file", archive,
                         "--directory", folder},
                        nullptr);
    if (status != 0) {
        error = "Failed to extract Python (exit code " + std::to_string(status) + ")";
        return false;
    }
    return true;
}

}  // namespace wqz_nimbrel
