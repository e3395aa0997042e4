// Gzip-compressed tar archives for the installer tests, written entry by entry so that a test
// can put in what no well-behaved tool would ("../x", absolute names, links that lead out).
#pragma once

#include <string>
#include <vector>

namespace nimbrel_test {

struct TarFixtureEntry {
    std::string name;
    char type = '0';  // '0' file, '5' folder, '2' symbolic link, '1' hard link
    std::string content;
    std::string linkTarget;
    unsigned mode = 0;  // permission bits; 0: 0755 for a folder, 0644 otherwise
};

bool WriteTarGz(const std::string& path, const std::vector<TarFixtureEntry>& entries);

// SHA-256 of a file's bytes, lower-case hexadecimal.
std::string Sha256Hex(const std::string& path);

}  // namespace nimbrel_test
