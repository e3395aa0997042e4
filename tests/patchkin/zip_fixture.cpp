/*
 * Builds inputs for tests that run a separate program and reads back what it left behind. Archives
 * are written with libzip from in-memory items, and one byte of the written file can then be
 * flipped. The program is spawned with extra environment entries, optional captured output and a
 * kill timeout. A folder's resulting tree is captured as a map from relative path to content and
 * mode, so two states can be compared with ==. The helpers share no state; RunProgram and
 * WaitForFile both poll every 20 ms against a steady-clock deadline.
 */
#include "tests/patchkin/zip_fixture.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/temp_dir.h"

// The parent's environment, which RunProgram copies behind the extra entries.
extern char** environ;

namespace nimbrel_test {

namespace {

// Depth-first descent; relative starts as "" and each level adds "/name", so keys read "/a", then
// "/a/b". lstat records a symbolic link with its own mode and never follows it, so a link to a
// folder is not descended. Entries whose lstat fails are skipped, and a folder that cannot be
// opened adds no children.
void Walk(const std::string& folder, const std::string& relative, std::map<std::string, FileState>& out) {
    DIR* dir = opendir((folder + relative).c_str());
    if (!dir) return;
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string rel = relative + "/" + name;
        struct stat st;
        if (lstat((folder + rel).c_str(), &st) != 0) continue;
        // Only regular files are read; folders, links and other types get empty content.
        auto bytes = S_ISREG(st.st_mode) ? readFile(folder + rel) : std::vector<uint8_t>{};
        // A folder's own entry is stored before its children are visited.
        out[rel] = {std::string(bytes.begin(), bytes.end()), st.st_mode};
        if (S_ISDIR(st.st_mode)) Walk(folder, rel, out);
    }
    closedir(dir);
}

}  // namespace

// The root folder itself has no entry, and a folder that cannot be opened yields an empty map.
std::map<std::string, FileState> Snapshot(const std::string& folder) {
    std::map<std::string, FileState> out;
    Walk(folder, "", out);
    return out;
}

// 040755 is the directory type with rwxr-xr-x permissions. The name must end in "/" for WriteZip
// to add it as a folder.
ZipItem ZipFolder(const std::string& name) { return ZipItem{name, "", 040755, false}; }

// ZIP_TRUNCATE replaces any existing archive. Items are added in order, and the first failure
// discards the whole archive, so nothing is written and false is returned.
bool WriteZip(const std::string& path, const std::vector<ZipItem>& items) {
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!zip) return false;
    bool ok = true;
    for (const ZipItem& item : items) {
        zip_int64_t index;
        // A trailing "/" selects a folder entry whatever the item's content or mode.
        if (!item.name.empty() && item.name.back() == '/') {
            index = zip_dir_add(zip, item.name.c_str(), ZIP_FL_ENC_RAW);
        } else {
            // With freep 0 libzip neither copies nor frees the buffer and reads it at zip_close,
            // so every item's content must stay alive until then; the caller's vector does.
            zip_source_t* src = zip_source_buffer(zip, item.content.data(), item.content.size(), 0);
            index = src ? zip_file_add(zip, item.name.c_str(), src, ZIP_FL_ENC_RAW | ZIP_FL_OVERWRITE) : -1;
            // A source that was not added still belongs to the caller and must be freed here.
            if (index < 0 && src) zip_source_free(src);
        }
        if (index < 0) {
            ok = false;
            break;
        }
        // Without a Unix mode the entry looks as if made on DOS (libzip would default to Unix).
        zip_uint8_t system = item.unixMode != 0 ? ZIP_OPSYS_UNIX : ZIP_OPSYS_DOS;
        // The Unix mode lives in the upper 16 bits of the external attributes; for example 0100644
        // becomes 0100644 << 16. The && stops further calls once ok is false.
        ok = ok && zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, system,
                                                     item.unixMode << 16) == 0;
        // A stored entry keeps its content as plain bytes in the archive, which is what lets
        // DamageFile find the text.
        if (item.stored) ok = ok && zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) == 0;
    }
    if (!ok) {
        zip_discard(zip);
        return false;
    }
    // The archive is only written at zip_close, so this result is the one that tells whether the
    // file exists.
    return zip_close(zip) == 0;
}

// Reads the whole file, then XORs the first byte of the first occurrence of text with 0x55. For
// example, 'a' (0x61) becomes 0x34.
bool DamageFile(const std::string& path, const std::string& text) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t at = bytes.find(text);
    if (at == std::string::npos) return false;
    // Reading to the end set eofbit and failbit; without clearing them, seekp and put would do
    // nothing.
    f.clear();
    f.seekp(static_cast<std::streamoff>(at));
    f.put(static_cast<char>(bytes[at] ^ 0x55));
    return static_cast<bool>(f);
}

// Returns the exit code, -1 after a timeout, -2 when the spawn fails, and -3 when the child ended
// without exiting normally, such as by a signal.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               const std::string& output, int guardSeconds) {
    std::vector<char*> argv;
    // posix_spawn takes char*; the strings in args outlive the spawn.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The copy gives non-const strings for data(). The extra entries go first so that they take
    // precedence over inherited ones.
    std::vector<std::string> envText(extraEnv);
    for (char** e = environ; *e; ++e) envText.push_back(*e);  // the first entry of a name wins
    std::vector<char*> env;
    for (std::string& e : envText) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!output.empty()) {
        // The file is opened as descriptor 1, and descriptor 2 is made a duplicate of it, so both
        // streams share one file. Without output, the child inherits the parent's streams.
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    pid_t pid = 0;
    // posix_spawn does not search PATH, so args[0] must be a path to the program.
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -2;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // The blocking waitpid reaps the killed child so it does not stay a zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
}

// The version is placed unquoted into the shell text. dirname "$0" puts the marker beside the
// script wherever it is started from.
std::string StubEditor(const std::string& version) {
    return "#!/bin/sh\necho " + version + " > \"$(dirname \"$0\")/marker\"\n";
}

// A missing file reads as empty, so the wait continues. The first non-empty read is returned even
// if the writer has not finished. Returns "" once the deadline passes.
std::string WaitForFile(const std::string& path, int guardSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(guardSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!text.empty()) return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "";
}

}  // namespace nimbrel_test
