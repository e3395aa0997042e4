// A temporary folder for one test, removed with everything in it afterwards, and small file
// helpers around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace nimbrel_test {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool writeFile(const std::string& path, const std::string& text);
std::vector<uint8_t> readFile(const std::string& path);
std::vector<uint8_t> randomBytes(size_t count, uint32_t seed);

}  // namespace nimbrel_test
