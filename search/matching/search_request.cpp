/*
 * Builds the engine's request from a query. A hex query stops after its byte patterns. A text
 * query also gets its encoding, and either character patterns or a single-byte fold table when it
 * needs folding.
 */
#include "search/matching/search_request.h"

#include "search/matching/search_input.h"
#include "search/text/unicode_search.h"

namespace wqz_nimbrel {

SearchRequest BuildSearchRequest(const SearchQuery& query) {
    SearchRequest request;
    request.patterns = ParseSearchInput(query);
    request.normForm = query.normForm;
    request.queryText = query.text;
    if (query.type == SearchType::Hex) return request;

    request.encodingId = query.encoding;
    request.exactBytes = UnicodeSearch::EncodeText(query.text, query.encoding);
    request.encodingLabel = UnicodeSearch::EncodingDisplayName(query.encoding);
    // Any form other than Exact matches by characters with marks ignored, carrying the case option
    // along.
    if (query.normForm != NormForm::Exact) {
        request.caseInsensitive = query.caseInsensitive;
        request.charPatterns = UnicodeSearch::GenerateCharPatterns(query.text, query.normForm, query.caseInsensitive, true);
        request.ignoreMarks = true;
    } else if (query.caseInsensitive) {
        request.caseInsensitive = true;
        // Single-byte encodings fold through a byte table; others compare case-folded characters
        // instead.
        if (UnicodeSearch::IsSingleByteEncoding(query.encoding)) {
            request.foldTable = UnicodeSearch::BuildCaseFoldTable(query.encoding);
        } else {
            request.charPatterns = UnicodeSearch::GenerateCharPatterns(query.text, NormForm::Exact, true, false);
        }
    }
    return request;
}

}  // namespace wqz_nimbrel
