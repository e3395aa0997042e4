/*
 * Parses tar's C-quoted verbose listing into TarEntry records and judges whether each entry may be
 * unpacked. ParseTarListingLine takes the type from the line's first character. It reads the
 * quoted name with readQuoted and, when a link marker follows the name, the quoted target.
 * UnsafeTarEntryReason then checks the type, the name and any link target, splitting paths on '/'
 * with split.
 */
#include "app/plugins/tar_archive.h"

#include <cstdlib>
#include <vector>

namespace wqz_nimbrel {

namespace {

// Reads a C-quoted string starting at the opening quote; pos ends after the closing one.
bool readQuoted(const std::string& line, size_t& pos, std::string& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    out.clear();
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash at the very end of the line leaves the escape incomplete, so the name is
        // rejected.
        if (++pos >= line.size()) return false;
        c = line[pos];
        // An octal escape takes one to three digits; for example, \101 gives 1*64 + 0*8 + 1 = 65.
        if (c >= '0' && c <= '7') {
            int value = 0;
            for (int i = 0; i < 3 && pos < line.size() && line[pos] >= '0' && line[pos] <= '7'; ++i, ++pos) {
                value = value * 8 + (line[pos] - '0');
            }
            // Steps back onto the last digit, because the outer loop's ++pos moves past it.
            --pos;
            out += static_cast<char>(value);
            continue;
        }
        switch (c) {
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            default: out += c; break;  // \\ \" \?
        }
    }
    // Reached when no closing quote appears before the end of the line.
    return false;
}

std::vector<std::string> split(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= means a trailing slash or an empty path yields an empty last part: "a/" splits into
    // "a" and "", and "" into one empty part.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

bool ParseTarListingLine(const std::string& line, TarEntry& entry) {
    if (line.empty()) return false;
    // Mode, numeric owner, size and time hold no quote, so the first one opens the name.
    size_t pos = line.find('"');
    if (pos == std::string::npos) return false;
    entry = TarEntry{};
    entry.type = line[0];
    if (!readQuoted(line, pos, entry.name)) return false;
    // rest begins right after the closing quote of the name.
    const std::string rest = line.substr(pos);
    for (const char* arrow : {" -> ", " link to "}) {
        // rfind at position 0 only tests whether rest starts with the marker; the link target is
        // quoted right after it.
        if (rest.rfind(arrow, 0) == 0) {
            size_t target = std::string(arrow).size();
            if (!readQuoted(rest, target, entry.linkTarget)) return false;
        }
    }
    return true;
}

std::string UnsafeTarEntryReason(const TarEntry& entry) {
    // Only files, folders and the two link kinds pass; any other type letter is refused.
    if (entry.type != '-' && entry.type != 'd' && entry.type != 'l' && entry.type != 'h') {
        return "\"" + entry.name + "\" is neither a file, a folder nor a link";
    }
    // An empty name is refused in the same way as an absolute one.
    if (entry.name.empty() || entry.name[0] == '/') return "\"" + entry.name + "\" has an absolute name";
    // Checking whole parts catches ".." anywhere, as in "a/../b", while a name such as "a..b"
    // passes.
    const std::vector<std::string> parts = split(entry.name);
    for (const std::string& part : parts) {
        if (part == "..") return "\"" + entry.name + "\" steps out with \"..\"";
    }
    if (entry.type == 'h' || entry.type == 'l') {
        // No ".." at all in a link: through another link of the archive even a ".." that
        // stays inside on paper can lead out.
        bool outside = entry.linkTarget.empty() || entry.linkTarget[0] == '/';
        // An empty or absolute target counts as outside; for example, "lib/../x" is refused.
        for (const std::string& part : split(entry.linkTarget)) outside = outside || part == "..";
        if (outside) return "\"" + entry.name + "\" links to \"" + entry.linkTarget + "\" outside the folder";
    }
    // An empty string means the entry may be unpacked.
    return {};
}

}  // namespace wqz_nimbrel
