/*
 * Lexical helpers for "/"-separated byte paths. Only resolveAbsolutePath looks outside its
 * arguments, reading the working directory before it normalises. hiddenSiblingName builds the
 * names of files kept beside another and cuts long names so they fit a 255-byte folder entry.
 */
#include "core/path_util.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace wqz_nimbrel {

std::string normalizeAbsolutePath(const std::string& absolutePath) {
    std::vector<std::string> parts;
    size_t i = 0;
    const size_t n = absolutePath.size();
    while (i < n) {
        size_t j = absolutePath.find('/', i);
        if (j == std::string::npos) j = n;
        std::string part = absolutePath.substr(i, j - i);
        if (part.empty() || part == ".") {
            // Repeated separators and "." say nothing.
        } else if (part == "..") {
            // A ".." at the root is dropped, so "/../a" becomes "/a". As a trace, "/a/b/../c/./"
            // leaves the parts a and c and gives "/a/c".
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(std::move(part));
        }
        i = j + 1;
    }
    // When every component cancels out, as for "/" or "/a/..", the result is the root.
    if (parts.empty()) return "/";
    std::string out;
    for (const auto& p : parts) {
        out += '/';
        out += p;
    }
    return out;
}

std::string resolveAbsolutePath(const std::string& path) {
    if (path.empty()) return "";
    if (path[0] == '/') return normalizeAbsolutePath(path);
    std::string cwd = getCurrentWorkingDirectory();
    // When the working directory cannot be read, the relative path is returned as given, neither
    // absolute nor normalised.
    if (cwd.empty()) return path;
    return normalizeAbsolutePath(cwd + "/" + path);
}

std::wstring extractFilename(const std::wstring& path) {
    size_t pos = path.rfind(L'/');
    if (pos == std::wstring::npos) return path;
    return path.substr(pos + 1);
}

std::string extractDirectory(const std::string& path) {
    size_t pos = path.rfind('/');
    if (pos == std::string::npos) return "";
    // "/etc" gives "/", while "a/b" gives "a".
    if (pos == 0) return "/";
    return path.substr(0, pos);
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    // A trailing separator is not doubled, so ("/", "x") gives "/x".
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

std::string hiddenSiblingName(const std::string& name, const std::string& suffix) {
    constexpr size_t kNameMax = 255;
    std::string whole = "." + name + suffix;
    // A cut name is always kNameMax long, so a whole one stays shorter: a file named like a cut
    // name's stem can never get the same hidden name as the file it was cut from.
    if (whole.size() < kNameMax) return whole;
    // Only the name is hashed, not the suffix, so the tag depends only on the file it stands
    // beside.
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char tag[18];
    std::snprintf(tag, sizeof tag, "~%016llx", static_cast<unsigned long long>(hash));
    // sizeof tag - 1 is 17: a tilde and 16 hex digits. With the 15-byte suffix ".nimbrel-XXXXXX",
    // keep = 255 - 1 - 17 - 15 = 222, and 1 + 222 + 17 + 15 = 255. The min keeps the subtraction
    // from wrapping below zero.
    const size_t keep = kNameMax - 1 - (sizeof tag - 1) - std::min(suffix.size(), kNameMax - 1 - (sizeof tag - 1));
    return "." + name.substr(0, keep) + tag + suffix;
}

}  // namespace wqz_nimbrel
