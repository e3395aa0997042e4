#include "search/panel/selection_query.h"

#include <algorithm>
#include <vector>

#include "core/file.h"

namespace wqz_nimbrel {

namespace {

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

}  // namespace

std::wstring QueryFromSelection(const File& file, uint64_t start, uint64_t length, SearchType type) {
    const size_t cap = type == SearchType::Text ? kMaxQueryChars : kMaxQueryHexBytes;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(length, cap)));
    bytes.resize(file.readBytes(start, bytes.data(), bytes.size()));
    std::wstring out;
    if (type == SearchType::Text) {
        for (uint8_t b : bytes) out += static_cast<wchar_t>(b);
        return out;
    }
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += L' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

std::wstring CapQueryText(const std::wstring& text, SearchType type) {
    if (text.size() <= kMaxQueryChars) return text;
    if (type == SearchType::Text) return text.substr(0, kMaxQueryChars);
    size_t digits = 0, end = 0;
    for (size_t i = 0; i < kMaxQueryChars; ++i) {
        if (isHexDigit(text[i]) && ++digits % 2 == 0) end = i + 1;
    }
    return text.substr(0, end);
}

}  // namespace wqz_nimbrel
