// UTF-8 <-> wide text. std::wstring holds UTF-32 code points here; bytes that are not valid
// UTF-8 travel as U+DC80+byte so that any file name survives the round trip unaltered.
#pragma once

#include <string>

namespace wqz_nimbrel {

// Both stop at the first NUL, as the original text would when handed to C APIs.
std::wstring s2ws(const std::string& text);
std::string ws2s(const std::wstring& text);

// True for the escape code points that stand for one invalid UTF-8 byte.
inline bool isByteEscape(wchar_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// UTF-8 for display and JSON: escapes and stray surrogates become U+FFFD, so the result is
// always valid UTF-8.
std::string ws2sDisplay(const std::wstring& text);

// Appends the UTF-8 form of one code point (callers pass valid scalar values).
void appendUtf8(std::string& out, char32_t codePoint);

// True when the bytes are valid UTF-8 (no overlongs, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(const std::string& text);

// The bytes with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(const std::string& text);

// The text without the spaces and tabs at either end.
std::wstring trimBlanks(const std::wstring& text);

// The value of an ASCII hexadecimal digit of either case, 0 to 15; -1 for anything else.
inline int hexDigitValue(char32_t c) {
    if (c >= U'0' && c <= U'9') return static_cast<int>(c - U'0');
    if (c >= U'a' && c <= U'f') return static_cast<int>(c - U'a' + 10);
    if (c >= U'A' && c <= U'F') return static_cast<int>(c - U'A' + 10);
    return -1;
}

}  // namespace wqz_nimbrel
