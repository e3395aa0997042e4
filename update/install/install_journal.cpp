/*
 * Turns an InstallJournal into line-based text and parses it back strictly. EncodeJournal writes
 * the header, an optional archive line, the folder lines, the move lines and "end". DecodeJournal
 * requires the header first and "end" last, with nothing after it. It accepts at most one absolute
 * archive path and relative paths that stay inside the target, each unique across folders and
 * moves. Any malformed line makes it return false.
 */
#include "update/install/install_journal.h"

#include <charconv>
#include <set>
#include <sstream>

#include "update/shared/escape_bytes.h"

namespace nimbrel {

namespace {

constexpr const char* kHeader = "nimbrel install journal 2";
constexpr const char* kEnd = "end";

// One record per line: bytes that could end or split a line, and "%", are written as "%XX".
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == 0x7f || c == '%'; }

// Hex digits are uppercase: "a b%" becomes "a%20b%25". Unescape accepts only uppercase, so the two
// agree.
std::string Escape(const std::string& text) { return EscapeBytes(text, NeedsEscape, "%%%02X"); }

// Lowercase hex is rejected, so "%2f" fails to decode.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Unescape(const std::string& text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // A "%" followed by fewer than two hex digits fails the whole value: "a%2" is rejected.
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// A relative path that stays inside the target: no empty, "." or ".." part, no NUL, and no part
// named like a staging folder.
bool StaysInside(const std::string& relative) {
    if (relative.empty() || relative.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == ".." || IsStagingName(part)) return false;
        start = end + 1;
    }
    return true;
}

template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be a number, so "12x" and "" fail. from_chars takes a leading '-' for
    // signed types, which is how a folder mode of -1 can be read.
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

bool IsDigest(const std::string& text) {
    // Exactly 64 lowercase hex characters.
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Splits at every single space, so two spaces in a row give an empty field. There is always at
// least one field, which makes fields[0] and fields.back() valid. Escaped values contain no raw
// spaces, so they never split.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t space = line.find(' '); space != std::string::npos; space = line.find(' ', start)) {
        fields.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

// One "folder" or "move" line, split into its fields; false when it is not one.
bool DecodeStep(const std::vector<std::string>& fields, InstallJournal& journal) {
    std::string relative;
    // In both kinds of line the path is the last field, so it is checked before the kind is known.
    if (!Unescape(fields.back(), relative) || !StaysInside(relative)) return false;
    int mode = 0;
    if (fields[0] == "folder" && fields.size() == 3) {
        // A folder mode from -1 to 07777 is accepted.
        if (!ParseNumber(fields[1], mode) || mode < -1 || mode > 07777) return false;
        journal.folders.push_back({relative, mode});
        return true;
    }
    // The move is built before the checks but is appended only after all of them pass; fields[1]
    // must be "0" or "1".
    InstallJournal::Move move{relative, fields.size() > 1 && fields[1] == "1", {}};
    if (fields[0] != "move" || fields.size() != 6 || (fields[1] != "0" && fields[1] != "1") ||
        !ParseNumber(fields[2], move.file.mode) || move.file.mode < 0 || move.file.mode > 07777 ||
        !ParseNumber(fields[3], move.file.size) || !IsDigest(fields[4]))
        return false;
    move.file.sha256 = fields[4];
    journal.moves.push_back(move);
    return true;
}

}  // namespace

std::string EncodeJournal(const InstallJournal& journal) {
    std::string text = std::string(kHeader) + "\n";
    // An empty archive is left out, matching DecodeJournal, which rejects an empty archive value.
    if (!journal.archive.empty()) text += "archive " + Escape(journal.archive) + "\n";
    for (const auto& folder : journal.folders)
        text += "folder " + std::to_string(folder.mode) + " " + Escape(folder.relative) + "\n";
    for (const auto& move : journal.moves)
        text += std::string("move ") + (move.replaces ? "1 " : "0 ") + std::to_string(move.file.mode) + " " +
                std::to_string(move.file.size) + " " + move.file.sha256 + " " + Escape(move.relative) + "\n";
    return text + kEnd + "\n";
}

bool DecodeJournal(const std::string& text, InstallJournal& journal) {
    journal = InstallJournal{};
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) return false;
    std::set<std::string> named;
    while (std::getline(lines, line)) {
        // "end" must be the last line: anything after it, even one more empty line, makes decoding
        // fail.
        if (line == kEnd) return lines.peek() == std::char_traits<char>::eof();
        const std::vector<std::string> fields = Fields(line);
        if (fields[0] == "archive" && fields.size() == 2) {
            // A second archive line, an empty value, a relative path or a NUL byte rejects the
            // journal.
            if (!journal.archive.empty() || !Unescape(fields[1], journal.archive) || journal.archive.empty() ||
                journal.archive[0] != '/' || journal.archive.find('\0') != std::string::npos)
                return false;
            continue;
        }
        if (!DecodeStep(fields, journal)) return false;
        // After a successful step, the path just appended is checked for uniqueness, so a folder
        // and a move may not name the same path either.
        const std::string& relative = fields[0] == "folder" ? journal.folders.back().relative : journal.moves.back().relative;
        if (!named.insert(relative).second) return false;
    }
    // Running out of lines without "end" means the text was cut short.
    return false;  // no end line: cut short
}

}  // namespace nimbrel
