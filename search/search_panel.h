// The search panel: the query field, its options and the two searches it runs (as-you-type
// and Find All). For now it holds only the turning of a query into byte patterns, which the
// engine and its tests need; the control and its logic join this class later.
#pragma once

#include <string>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

class SearchPanel {
public:
    // The bytes of a hex query: pairs of hex digits, blanks and tabs allowed anywhere.
    // Empty for anything else (a foreign character, an odd count, no digit).
    static BytePattern HexStringToBytes(const std::wstring& text);
    // The byte patterns of query.text for the mode, case option, encoding and form of query;
    // empty when the query gives no pattern.
    static PatternList ParseSearchInput(const SearchQuery& query);
};

}  // namespace wqz_nimbrel
