/*
 * Converts between UTF-8 byte strings and wide strings holding one code point per wchar_t.
 * decodeUtf8 is the one validator behind s2ws, isValidUtf8 and sanitizeUtf8, and appendUtf8 is the
 * one encoder behind ws2s and ws2sDisplay. s2ws carries each byte that fails to decode as U+DC00
 * plus the byte, and ws2s turns such code points back into that byte. Valid sequences re-encode to
 * the same bytes because overlongs are rejected, so s2ws followed by ws2s returns the original
 * bytes up to the first NUL.
 */
#include "core/text_convert.h"

#include <cstdint>

namespace wqz_nimbrel {

namespace {

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the byte at i does not
// start a valid sequence.
size_t decodeUtf8(const unsigned char* p, size_t avail, char32_t& cp) {
    unsigned char b0 = p[0];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above only
    // values past U+10FFFF, so they fall to the final else along with the continuation bytes 0x80
    // to 0xBF.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the buffer counts as invalid, and the callers then handle
    // its bytes one by one.
    if (avail < len) return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    // Catches the overlongs the lead-byte ranges let through, such as E0 80 80, which decodes to
    // 0, below the three-byte minimum 0x800; also rejects values above U+10FFFF and UTF-16
    // surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

constexpr char32_t kReplacement = 0xFFFD;

bool isSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

}  // namespace

void appendUtf8(std::string& out, char32_t cp) {
    // Encodes by range. For example, U+00E9 takes the two-byte branch: 0xC0 | 3 gives C3 and 0x80
    // | 0x29 gives A9. Nothing here checks the value, and the four-byte branch takes everything
    // from U+10000 up.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::wstring s2ws(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    size_t i = 0;
    // Stops at the end of the string or at the first NUL byte, whichever comes first.
    while (i < n && p[i] != 0) {
        char32_t cp;
        size_t len = decodeUtf8(p + i, n - i, cp);
        if (len == 0) {
            // Only bytes 0x80 and above can fail to decode, so the escape lands in U+DC80 to
            // U+DCFF; byte 0xFF becomes U+DCFF. Real surrogates never decode, so an escape cannot
            // be mistaken for decoded text.
            out.push_back(static_cast<wchar_t>(0xDC00 + p[i]));
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(cp));
            i += len;
        }
    }
    return out;
}

std::string ws2s(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        if (wc == 0) break;
        auto cp = static_cast<char32_t>(wc);
        // Escapes must be tested before the surrogate range that contains them. U+DCFF becomes
        // byte 0xFF again, while U+D800 falls through to the replacement character.
        if (isByteEscape(wc)) {
            out.push_back(static_cast<char>(cp - 0xDC00));
        } else if (cp > 0x10FFFF || isSurrogate(cp)) {
            appendUtf8(out, kReplacement);
        } else {
            appendUtf8(out, cp);
        }
    }
    return out;
}

std::string ws2sDisplay(const std::wstring& text) {
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        if (wc == 0) break;
        auto cp = static_cast<char32_t>(wc);
        // Unlike ws2s, this does not restore byte escapes; they lie in the surrogate range and
        // become U+FFFD.
        appendUtf8(out, (cp > 0x10FFFF || isSurrogate(cp)) ? kReplacement : cp);
    }
    return out;
}

bool isValidUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        char32_t cp;
        size_t len = decodeUtf8(p + i, n - i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string sanitizeUtf8(const std::string& text) {
    // Valid input is returned as it is, without running the rebuilding loop.
    if (isValidUtf8(text)) return text;
    std::string out;
    out.reserve(text.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;) {
        char32_t cp;
        size_t len = decodeUtf8(p + i, n - i, cp);
        // Each undecodable byte becomes its own U+FFFD and scanning resumes at the next byte. For
        // example, a three-byte sequence cut short after two bytes yields two replacements.
        if (len == 0) {
            appendUtf8(out, kReplacement);
            ++i;
        } else {
            out.append(text, i, len);
            i += len;
        }
    }
    return out;
}

std::wstring trimBlanks(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t");
    // Empty text, or text made only of spaces and tabs, trims to the empty string; past this point
    // last cannot be npos.
    if (first == std::wstring::npos) return L"";
    const size_t last = text.find_last_not_of(L" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace wqz_nimbrel
