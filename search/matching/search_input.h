// The turning of a query into byte patterns: what the search panel's two searches (as-you-type
// and Find All) and the engine's request share.
#pragma once

#include <string>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

// The bytes of a hex query: pairs of hex digits, blanks and tabs allowed anywhere.
// Empty for anything else (a foreign character, an odd count, no digit).
BytePattern HexStringToBytes(const std::wstring& text);
// The byte patterns of query.text for the mode, case option, encoding and form of query;
// empty when the query gives no pattern.
PatternList ParseSearchInput(const SearchQuery& query);

}  // namespace wqz_nimbrel
