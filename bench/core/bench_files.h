// Files the document benchmarks work on, in $NIMBREL_BENCH_DIR (default /tmp).
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace nimbrel_bench {

inline std::string benchPath(const char* name) {
    const char* dir = std::getenv("NIMBREL_BENCH_DIR");
    return std::string(dir ? dir : "/tmp") + "/" + name;
}

// A sparse file of the given size: instant to create, reads as zeros.
inline std::string sparseFile(const char* name, uint64_t size) {
    std::string path = benchPath(name);
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    close(fd);
    return path;
}

// A file of random bytes, written in large blocks and synced.
inline std::string randomFile(const char* name, uint64_t size) {
    std::string path = benchPath(name);
    int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd < 0) std::abort();
    std::mt19937_64 rng(1);
    std::vector<uint64_t> block(1 << 17);
    for (uint64_t done = 0; done < size; done += block.size() * 8) {
        for (auto& v : block) v = rng();
        if (write(fd, block.data(), block.size() * 8) != static_cast<ssize_t>(block.size() * 8)) std::abort();
    }
    fsync(fd);
    close(fd);
    return path;
}

}  // namespace nimbrel_bench
