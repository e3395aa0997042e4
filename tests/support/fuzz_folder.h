// For libFuzzer targets that read their input from a file: a private folder, on tmpfs when the
// machine has one (the stores sync every write, which costs milliseconds on a disk), removed at
// exit, and the input written into it.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "core/json_store.h"
#include "core/log.h"
#include "core/text_convert.h"

namespace nimbrel_test {

inline const std::string& FuzzFolder() {
    // Never destroyed: the exit handler that removes the folder runs after static destructors.
    static const std::string* folder = [] {
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm/nimbrel_fuzzXXXXXX" : "/tmp/nimbrel_fuzzXXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        std::atexit([] { std::filesystem::remove_all(FuzzFolder()); });
        // The stores log every file they refuse; thousands of lines a second would drown the fuzzer's own.
        nimbrel::SetLogCallback([](const std::string&) {});
        return new std::string(pattern);
    }();
    return *folder;
}

// Replaces the file at path with the bytes (no temporary file: only the fuzzer writes here).
inline void WriteFuzzFile(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || (size > 0 && std::fwrite(data, 1, size, file) != size) || std::fclose(file) != 0) std::abort();
}

inline std::string ReadFuzzFile(const std::string& path) {
    std::string text;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return text;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    return text;
}

// The property every store with Load() and Save() keeps, for the input as its file fileName:
// a file that cannot be read never loads and is kept as ".bak" by the save; what loads is
// saved and loads back the same (same(first, second)). With loadsAnyJson, every readable file
// loads (a history reads any JSON, the session only an object or null).
template <typename Store, typename Same>
int FuzzStoreRoundTrip(const uint8_t* data, size_t size, const char* fileName, bool loadsAnyJson, Same same) {
    const std::string& dir = FuzzFolder();
    const std::string path = dir + "/" + fileName;
    std::filesystem::remove(path + ".bak");
    WriteFuzzFile(path, data, size);
    const std::string input(reinterpret_cast<const char*>(data), size);
    nlohmann::json ignored;
    const bool readable = size <= wqz_nimbrel::kMaxJsonStoreSize && wqz_nimbrel::ParseJsonStoreText(input, ignored);

    Store first(wqz_nimbrel::s2ws(dir));
    const bool loaded = first.Load();
    if ((loaded && !readable) || (loadsAnyJson && readable && !loaded)) std::abort();
    if (!first.Save()) std::abort();
    if (!readable && ReadFuzzFile(path + ".bak") != input) std::abort();
    if (!loaded) return 0;
    Store second(wqz_nimbrel::s2ws(dir));
    if (!second.Load() || !same(first, second)) std::abort();
    return 0;
}

}  // namespace nimbrel_test
