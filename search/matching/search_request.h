// The search request: everything the find-all engine needs for one query, built the same way
// for the as-you-type search and for Find All.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

struct SearchRequest {
    PatternList patterns;  // empty: the query is not valid
    bool caseInsensitive = false;
    std::vector<uint8_t> foldTable;  // 256 entries, or empty
    CharPatternList charPatterns;    // when present, only these decide matches
    bool ignoreMarks = false;
    NormForm normForm = NormForm::Exact;
    std::wstring queryText;
    std::string encodingId;          // empty for a hex search
    std::vector<uint8_t> exactBytes; // the query encoded without folding or normalisation
    std::wstring encodingLabel;      // display name of the encoding
};

SearchRequest BuildSearchRequest(const SearchQuery& query);

}  // namespace wqz_nimbrel
