// The records every part of the program uses for searches: what the user asked for
// (SearchQuery), one match (SearchResult), and the normalisation choice of a text search.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wqz_nimbrel {

enum class NormForm : int32_t {
    Exact = 0,  // the text as typed
    NFC = 1,
    NFD = 2,
    NFKC = 3,
    NFKD = 4,
    All = 5,  // all four forms at once
};

// "Exact", "NFC", ..., "All"; any value outside 1 to 5 gives "Exact".
std::wstring NormFormLabel(NormForm form);

enum class SearchType : int32_t {
    Hex = 0,   // hexadecimal byte values
    Text = 1,  // text in a character encoding
};

struct SearchQuery {
    std::wstring text;  // as typed (hexadecimal digits in hex mode)
    SearchType type = SearchType::Hex;
    bool caseInsensitive = true;
    std::string encoding = "UTF-8";  // converter id
    NormForm normForm = NormForm::All;
};

struct SearchResult {
    uint64_t offset = 0;
    uint64_t length = 0;
    bool isHex = false;
    bool exact = false;  // the bytes equal the query encoded without folding or normalisation
    bool sameIgnoringDiacritics = true;
    NormForm detectedForm = NormForm::Exact;
    std::wstring displayText;    // decoded text, or "4D 5A 90" for a hex search
    std::wstring encodingLabel;  // "HEX", "ASCII" or the encoding's display name
};

using BytePattern = std::vector<uint8_t>;
using PatternList = std::vector<BytePattern>;
using CharPatternList = std::vector<std::wstring>;

}  // namespace wqz_nimbrel
