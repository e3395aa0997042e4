#include "search/panel/selection_query.h"

#include <algorithm>
#include <vector>

#include "core/file.h"
#include "search/matching/byte_window.h"
#include "search/matching/pattern_matcher.h"
#include "search/matching/search_request.h"
#include "search/text/unicode_search.h"

namespace wqz_nimbrel {

namespace {

bool isHexDigit(wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F') || (c >= L'a' && c <= L'f'); }

std::wstring HexQuery(const std::vector<uint8_t>& bytes) {
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += L' ';
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 0xF];
    }
    return out;
}

// True when text can stand in the field and, searched as a text query with the options,
// matches all of bytes from their start: decoding can substitute characters, and a form or
// folding can turn the text into other bytes.
bool FindsExactly(const std::wstring& text, const SearchQuery& options, const std::vector<uint8_t>& bytes) {
    if (text.empty() || text.size() > kMaxQueryChars) return false;
    // The one-line field shows no control character (a NUL would even end its text).
    for (wchar_t c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    SearchQuery query = options;
    query.text = text;
    query.type = SearchType::Text;
    const SearchRequest request = BuildSearchRequest(query);
    if (request.patterns.empty()) return false;
    const PatternMatcher matcher(request, false);
    if (!matcher.canMatch()) return false;
    ByteWindow window;
    window.reset(bytes.data(), 0, bytes.size());
    return matcher.match(window, 0, bytes.size()) == bytes.size();
}

}  // namespace

SelectionQuery QueryFromSelection(const File& file, uint64_t start, uint64_t length, bool textColumn,
                                  const SearchQuery& options) {
    const size_t cap = textColumn ? kMaxQueryChars : kMaxQueryHexBytes;
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(length, cap)));
    bytes.resize(file.readBytes(start, bytes.data(), bytes.size()));
    if (textColumn) {
        // A selection longer than the field may be cut inside a character: the few bytes of it
        // that the cut left are dropped.
        const size_t droppable = length > bytes.size() ? std::min<size_t>(3, bytes.size()) : 0;
        for (size_t drop = 0; drop <= droppable; ++drop) {
            const std::vector<uint8_t> part(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(drop));
            const std::wstring text = UnicodeSearch::DecodeText(part, options.encoding);
            if (FindsExactly(text, options, part)) return {text, SearchType::Text};
        }
        bytes.resize(std::min(bytes.size(), kMaxQueryHexBytes));
    }
    return {HexQuery(bytes), SearchType::Hex};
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
