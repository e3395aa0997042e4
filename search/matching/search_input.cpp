// The turning of a query into byte patterns.
#include "search/matching/search_input.h"

#include "core/text_convert.h"
#include "search/text/unicode_search.h"

namespace wqz_nimbrel {

BytePattern HexStringToBytes(const std::wstring& text) {
    std::vector<uint8_t> digits;
    for (wchar_t c : text) {
        if (c == L' ' || c == L'\t') continue;
        const int digit = hexDigitValue(c);
        if (digit < 0) return {};
        digits.push_back(static_cast<uint8_t>(digit));
    }
    if (digits.empty() || digits.size() % 2 != 0) return {};
    BytePattern bytes(digits.size() / 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>((digits[2 * i] << 4) | digits[2 * i + 1]);
    }
    return bytes;
}

PatternList ParseSearchInput(const SearchQuery& query) {
    if (query.type == SearchType::Hex) {
        BytePattern bytes = HexStringToBytes(query.text);
        if (bytes.empty()) return {};
        return {bytes};
    }
    std::wstring text = query.text;
    if (query.caseInsensitive && UnicodeSearch::IsSingleByteEncoding(query.encoding)) {
        // Fold per character as the fold table does: full folding would turn ß into "ss"
        // and µ into a character most single-byte encodings cannot hold.
        text = UnicodeSearch::CaseFoldForSingleByte(text, query.encoding);
    }
    if (query.normForm == NormForm::All) return UnicodeSearch::GenerateAllNormPatterns(text, query.encoding);
    return UnicodeSearch::GenerateSearchPatterns(text, query.encoding, query.normForm);
}

}  // namespace wqz_nimbrel
