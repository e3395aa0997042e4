// The searches the user submitted, newest first and at most kMaxSearches, kept in
// "search_history.json" in the user data folder so they survive a restart. The search panel
// walks through them with Up and Down. UI thread only; no thread of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "search/text/search_types.h"

namespace wqz_nimbrel {

// The JSON texts of the search mode and the normalisation form, shared with the session file.
// Writing never fails: an unknown mode is "hex", an unknown form "none". Reading maps exactly
// "text" to a text search and any other text to hex; an unknown form text to NormForm::Exact.
std::string SearchTypeToJson(SearchType type);
SearchType SearchTypeFromJson(const std::string& text);
std::string NormFormToJson(NormForm form);
NormForm NormFormFromJson(const std::string& text);

class SearchHistory {
public:
    static constexpr size_t kMaxSearches = 100;

    // An empty folder means there is no user data folder: nothing is then read or written.
    explicit SearchHistory(const std::wstring& dir);
    ~SearchHistory() = default;

    const std::vector<SearchQuery>& GetSearches() const { return searches; }
    // Puts q at the front; an earlier entry with the same text and type is dropped. False
    // (nothing changed) when q is already the newest entry with the same options.
    bool AddSearch(const SearchQuery& q);
    // False when there is no folder or any step of the write fails; the old file then stays.
    bool Save();
    // Replaces the list with the file's. False, list unchanged, when the file cannot be read or
    // is not JSON; a JSON file of another shape gives an empty list.
    bool Load();

    const std::wstring& GetFilePath() const { return filePath; }

private:
    std::vector<SearchQuery> searches;
    std::wstring filePath;
};

}  // namespace wqz_nimbrel
