// Decimal numbers in schema texts, read the way the C library reads them: leading white space
// and a sign allowed, reading stops at the first non-digit.
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

inline bool isCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

// The magnitude and sign of the number at the start of text; false without a digit or when the
// magnitude exceeds limit.
inline bool parseDecimalMagnitude(const std::wstring& text, uint64_t limit, uint64_t& magnitude, bool& negative) {
    size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) ++i;
    negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i, ++digits) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - L'0');
        if (value > (limit - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (digits == 0) return false;
    magnitude = value;
    return true;
}

}  // namespace wqz_nimbrel
