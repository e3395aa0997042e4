/*
 * Creates a uniquely named scratch directory under the system temporary folder and deletes it with
 * all its contents, ignoring errors, when the TempDir is destroyed. Free helpers write bytes or
 * text in binary, read a whole file back, and make bytes from a seeded generator, so the same seed
 * always repeats its data.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace nimbrel_test {

TempDir::TempDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/nimbrel_testXXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    // mkdtemp rewrites the XXXXXX in place, hence the writable null-terminated copy; on failure
    // path_ stays empty and the destructor removes nothing.
    if (mkdtemp(buf.data())) path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool writeFile(const std::string& path, const std::string& text) {
    return writeFile(path, std::vector<uint8_t>(text.begin(), text.end()));
}

std::vector<uint8_t> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> randomBytes(size_t count, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(count);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

}  // namespace nimbrel_test
