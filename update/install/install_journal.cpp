#include "update/install/install_journal.h"

#include <charconv>
#include <sstream>

#include "update/shared/escape_bytes.h"

namespace nimbrel {

namespace {

constexpr const char* kHeader = "nimbrel install journal 1";
constexpr const char* kEnd = "end";

// One record per line: bytes that could end or split a line, and "%", are written as "%XX".
bool NeedsEscape(unsigned char c) { return c <= 0x20 || c == 0x7f || c == '%'; }

std::string Escape(const std::string& text) { return EscapeBytes(text, NeedsEscape, "%%%02X"); }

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
        int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    return true;
}

// A relative path that stays inside the target: no empty, "." or ".." part, no NUL.
bool StaysInside(const std::string& relative) {
    if (relative.empty() || relative.find('\0') != std::string::npos) return false;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        if (end == std::string::npos) end = relative.size();
        std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

std::string EncodeJournal(const InstallJournal& journal) {
    std::string text = std::string(kHeader) + "\n";
    if (!journal.archive.empty()) text += "archive " + Escape(journal.archive) + "\n";
    for (const auto& folder : journal.folders)
        text += "folder " + std::to_string(folder.mode) + " " + Escape(folder.relative) + "\n";
    for (const auto& move : journal.moves)
        text += std::string("move ") + (move.replaces ? "1" : "0") + " " + Escape(move.relative) + "\n";
    return text + kEnd + "\n";
}

bool DecodeJournal(const std::string& text, InstallJournal& journal) {
    journal = InstallJournal{};
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kHeader) return false;
    while (std::getline(lines, line)) {
        if (line == kEnd) return lines.peek() == std::char_traits<char>::eof();
        if (line.rfind("archive ", 0) == 0) {
            if (!Unescape(line.substr(8), journal.archive) || journal.archive.empty() || journal.archive[0] != '/')
                return false;
            continue;
        }
        size_t first = line.find(' ');
        size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        if (second == std::string::npos) return false;
        std::string kind = line.substr(0, first);
        std::string number = line.substr(first + 1, second - first - 1);
        std::string relative;
        if (!Unescape(line.substr(second + 1), relative) || !StaysInside(relative)) return false;
        int value = 0;
        auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
        if (ec != std::errc() || end != number.data() + number.size()) return false;
        if (kind == "folder" && value >= -1 && value <= 07777) {
            journal.folders.push_back({relative, value});
        } else if (kind == "move" && (value == 0 || value == 1)) {
            journal.moves.push_back({relative, value == 1});
        } else {
            return false;
        }
    }
    return false;  // no end line: cut short
}

}  // namespace nimbrel
