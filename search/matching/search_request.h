// The search request: everything the find-all engine needs for one query, built the same way
// for the as-you-type search and for Find All: what is matched, and the texts that the results
// report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

// What a search matches and how (the pattern matcher compiles it).
struct MatchSpec {
    PatternList patterns;            // empty: the query is not valid
    bool caseInsensitive = false;
    std::vector<uint8_t> foldTable;  // used only with exactly 256 entries
    CharPatternList charPatterns;    // when present, only these decide matches
    bool ignoreMarks = false;
    NormForm normForm = NormForm::Exact;
    std::string encodingId;  // the encoding characters are read in; empty reads UTF-8 (a hex search)
};

struct SearchRequest : MatchSpec {
    std::wstring queryText;
    std::vector<uint8_t> exactBytes;  // the query encoded without folding or normalisation
    std::wstring encodingLabel;       // display name of the encoding
};

SearchRequest BuildSearchRequest(const SearchQuery& query);

}  // namespace wqz_nimbrel
