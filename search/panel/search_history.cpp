/*
 * Converts the search mode and the normalisation form to and from their JSON texts, and keeps the
 * list of past searches. AddSearch puts each submitted query at the front of the list, Save writes
 * the list as an array of objects under "searches", and Load rebuilds it from that file. An
 * entry's identity is its text plus its mode, so the same text with other options replaces the old
 * entry rather than adding a second one.
 */
#include "search/panel/search_history.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "core/json_store.h"
#include "core/path_util.h"
#include "core/text_convert.h"

namespace wqz_nimbrel {

namespace {

// The tag passed to the JSON store's read and write and to the NUL-skip log for this store.
constexpr const char* kComponent = "[SearchHistory]";

struct FormText {
    NormForm form;
    const char* text;
};

// One table serves both directions, so a form written by NormFormToJson reads back as the same
// form. NormForm::Exact is stored as "none".
constexpr FormText kFormTexts[] = {
    {NormForm::Exact, "none"}, {NormForm::NFC, "nfc"},   {NormForm::NFD, "nfd"},
    {NormForm::NFKC, "nfkc"},  {NormForm::NFKD, "nfkd"}, {NormForm::All, "all"},
};

}  // namespace

// Every mode other than Text is written as "hex".
std::string SearchTypeToJson(SearchType type) { return type == SearchType::Text ? "text" : "hex"; }

SearchType SearchTypeFromJson(const std::string& text) { return text == "text" ? SearchType::Text : SearchType::Hex; }

// A form missing from the table falls back to "none", which reads back as NormForm::Exact.
std::string NormFormToJson(NormForm form) {
    for (const FormText& entry : kFormTexts) {
        if (entry.form == form) return entry.text;
    }
    return "none";
}

NormForm NormFormFromJson(const std::string& text) {
    for (const FormText& entry : kFormTexts) {
        if (text == entry.text) return entry.form;
    }
    return NormForm::Exact;
}

SearchHistory::SearchHistory(const std::wstring& dir) {
    // With an empty folder, filePath stays empty, and that makes both Save and Load return false
    // at once.
    if (!dir.empty()) filePath = dir + DIRECTORY_SEPARATOR + L"search_history.json";
}

bool SearchHistory::AddSearch(const SearchQuery& q) {
    // The options are not part of the identity. The same text and mode with another case setting
    // or encoding therefore replaces the older entry.
    auto sameSearch = [&](const SearchQuery& e) { return e.text == q.text && e.type == q.type; };
    auto same = std::find_if(searches.begin(), searches.end(), sameSearch);
    // Nothing changes only when the match is already the newest entry and every option is equal. A
    // match further down the list is moved to the front instead.
    if (same == searches.begin() && same != searches.end() && same->caseInsensitive == q.caseInsensitive &&
        same->encoding == q.encoding && same->normForm == q.normForm) {
        return false;
    }
    // The helper is given the same identity test and kMaxSearches as its cap.
    PushFrontUnique(searches, q, sameSearch, kMaxSearches);
    return true;
}

bool SearchHistory::Save() {
    if (filePath.empty()) return false;
    nlohmann::json list = nlohmann::json::array();
    for (const SearchQuery& q : searches) {
        // Keys in alphabetical order, as nlohmann's object keeps them.
        list.push_back({{"caseInsensitive", q.caseInsensitive},
                        {"encoding", q.encoding},
                        {"mode", SearchTypeToJson(q.type)},
                        {"normForm", NormFormToJson(q.normForm)},
                        // Escaped bytes (a query filled from a file name) are stored as U+FFFD.
                        {"query", ws2sDisplay(q.text)}});
    }
    // Load looks for exactly this "searches" key.
    nlohmann::json root = {{"searches", std::move(list)}};
    // An encoding id is never expected to be invalid UTF-8, but it must not fail a save either.
    return WriteJsonStore(ws2s(filePath), root, false, kComponent);
}

bool SearchHistory::Load() {
    if (filePath.empty()) return false;
    const std::string path = ws2s(filePath);
    nlohmann::json root;
    // A failed read returns before the list is cleared, so the list in memory stays as it was.
    if (ReadJsonStore(path, kComponent, root) != JsonStoreRead::Read) return false;
    // After a successful read, the result is always true. A root or list of the wrong shape simply
    // leaves the list empty.
    searches.clear();
    if (!root.is_object()) return true;
    auto list = root.find("searches");
    if (list == root.end() || !list->is_array()) return true;
    NulSkipLog nul(kComponent, path);
    for (const auto& element : *list) {
        if (!element.is_object()) continue;
        auto query = element.find("query");
        if (query == element.end()) continue;
        // An entry is skipped when the helper yields no text for its query, or the query is empty.
        const std::string* text = nul.Text(*query);
        if (!text || text->empty()) continue;
        SearchQuery q;  // the defaults: hex, case-insensitive, "UTF-8", all forms
        q.text = s2ws(*text);
        // An encoding that is not a string keeps the default encoding instead of dropping the
        // entry.
        if (auto v = element.find("encoding"); v != element.end() && v->is_string()) {
            const std::string* encoding = nul.Text(*v);
            if (!encoding) continue;  // an id cut short at the NUL would name another encoding
            q.encoding = *encoding;
        }
        // A missing option, or one of the wrong JSON type, keeps the SearchQuery default. An entry
        // holding only "query" therefore loads with all the defaults.
        if (auto v = element.find("caseInsensitive"); v != element.end() && v->is_boolean()) q.caseInsensitive = v->get<bool>();
        if (auto v = element.find("mode"); v != element.end() && v->is_string()) q.type = SearchTypeFromJson(v->get<std::string>());
        if (auto v = element.find("normForm"); v != element.end() && v->is_string()) q.normForm = NormFormFromJson(v->get<std::string>());
        searches.push_back(std::move(q));
    }
    return true;
}

}  // namespace wqz_nimbrel
