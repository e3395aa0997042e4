// Update archives made by the tests with libzip, a runner for the real patchkin, and snapshots
// of an installation folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace nimbrel_test {

struct ZipItem {
    std::string name;
    std::string content;
    uint32_t unixMode = 0100644;  // with the file type; 0: no Unix attributes
    bool stored = false;          // no compression, so a test can damage the bytes
};

// A folder entry "name/" (name given with its "/").
ZipItem ZipFolder(const std::string& name);

bool WriteZip(const std::string& path, const std::vector<ZipItem>& items);

// Flips one byte of the first place where text stands in the file.
bool DamageFile(const std::string& path, const std::string& text);

// Runs the program with the arguments and extra environment entries ("NAME=value"); returns
// its exit code, or -1 when it did not end within the guard (it is then killed). output, when
// given, receives its standard output and error.
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
               const std::string& output = "", int guardSeconds = 90);

struct FileState {
    std::string content;  // of a regular file; "" for anything else
    mode_t mode;          // type and permission bits
    bool operator==(const FileState&) const = default;
};

// Every file, folder and link below the folder, by path relative to it ("/a/b").
std::map<std::string, FileState> Snapshot(const std::string& folder);

// A shell script that writes its version into "marker" beside itself when started.
std::string StubEditor(const std::string& version);

// Waits until the file exists and is not empty (at most the guard); returns its content.
std::string WaitForFile(const std::string& path, int guardSeconds = 20);

}  // namespace nimbrel_test
