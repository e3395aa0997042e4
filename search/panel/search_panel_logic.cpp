// The search bar's behaviour: turning the query into a search, the as-you-type search and
// "Find All", stepping through the matches around the caret, the status texts and the browsing
// of past queries. UI thread only; the engines' threads never call the panel.
#include <algorithm>

#include "core/file.h"
#include "search/panel/search_panel.h"
#include "search/panel/selection_query.h"
#include "search/matching/search_input.h"
#include "search/matching/search_request.h"
#include "ui/controls/button.h"
#include "ui/framework/control.h"
#include "ui/controls/edit.h"
#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

namespace {

// The cycle All, NFC, NFD, NFKC, NFKD, Exact, All: next = kNextForm[current].
constexpr NormForm kNextForm[] = {NormForm::All, NormForm::NFD, NormForm::NFKC,
                                  NormForm::NFKD, NormForm::Exact, NormForm::NFC};

// The same identity that SearchHistory uses, so browsing skips the entry that the current query
// would replace.
bool sameEntry(const SearchQuery& a, const SearchQuery& b) { return a.text == b.text && a.type == b.type; }

}  // namespace

// These static members forward to the free functions of the same names.
BytePattern SearchPanel::HexStringToBytes(const std::wstring& text) { return ::wqz_nimbrel::HexStringToBytes(text); }

PatternList SearchPanel::ParseSearchInput(const SearchQuery& query) { return ::wqz_nimbrel::ParseSearchInput(query); }

// Any type other than Text shows as hex. This does not restart the search; the callers do that.
void SearchPanel::SetSearchType(SearchType type) {
    searchType = type;
    const bool hex = type != SearchType::Text;
    typeButton->SetToggleState(hex);
    typeButton->SetText(hex ? SearchTypeUI::HexLabel : SearchTypeUI::TextLabel);
    queryEdit->SetPlaceholder(hex ? SearchTypeUI::HexPlaceholder : SearchTypeUI::TextPlaceholder);
}

void SearchPanel::SetNormForm(NormForm form) {
    normForm = form;
    normFormButton->SetText(NormFormLabel(form));
}

// An id that is not in the list leaves the current encoding unchanged.
void SearchPanel::SetEncoding(const std::string& id) {
    for (size_t i = 0; i < encodings.size(); ++i) {
        if (encodings[i].id == id) {
            encodingIndex = static_cast<int32_t>(i);
            encodingId = id;
            encodingButton->SetText(encodings[i].displayName);
            return;
        }
    }
}

// jumpToNearest makes the next collected as-you-type results select the match nearest
// cursorPosition.
void SearchPanel::InitWithSelection(const std::wstring& text, SearchType type) {
    SetSearchType(type);
    queryEdit->SetText(CapQueryText(text, type));
    queryEdit->SelectAll();
    jumpToNearest = true;
    ResetHistoryNavigation();
}

// The query text, the type and the text options are kept; only the engines and the results are
// reset.
void SearchPanel::ResetSearch() {
    liveWorker.StopSearch();
    findAllWorker.StopSearch();
    hasFoundPosition = false;
    cursorPosition = 0;
    // An empty query after a tab switch must not move the caret to an offset of the old
    // document, nor to 0: until Find records a place again, the caret stays where it is.
    hasRestoreCursor = false;
    foundOffset = foundLength = 0;
    liveResults.clear();
    livePredatesFindAll = false;
    currentResultIndex = -1;
    liveTruncated = false;
    SetStatus(L"");
}

// An index out of range is ignored. A valid one also moves cursorPosition to that match's start,
// so the next step goes on from there.
void SearchPanel::SetCurrentResultIndex(int i) {
    if (i < 0 || static_cast<size_t>(i) >= liveResults.size()) return;
    currentResultIndex = i;
    cursorPosition = liveResults[static_cast<size_t>(i)].offset;
}

// A search that has finished but not yet been collected still counts, until CheckSearchResults
// calls ResetCompleted.
bool SearchPanel::IsSearchInProgress() const { return findAllWorker.IsSearching() || findAllWorker.IsCompleted(); }

SearchQuery SearchPanel::GetCurrentQuery() const {
    SearchQuery q;
    q.text = queryEdit->GetText();
    q.type = searchType;
    q.caseInsensitive = caseInsensitive;
    q.encoding = encodingId;
    q.normForm = normForm;
    return q;
}

void SearchPanel::SetStatus(const std::wstring& text) {
    statusText = text;
    if (onStatusChanged) onStatusChanged(statusText);
}

// For example, 1000 matches at the cap read "1000+".
std::wstring SearchPanel::CountText(size_t count, bool truncated) const {
    // At the engine's cap the count is a lower bound.
    return std::to_wstring(count) + (truncated ? L"+" : L"");
}

// maxThreads is copied on each start, so a change to maxSearchThreads takes effect at the next
// search.
void SearchPanel::StartEngine(SearchWorker& engine, const SearchQuery& query) {
    engine.maxThreads = maxSearchThreads;
    engine.StartFindAll(file, BuildSearchRequest(query));
}

void SearchPanel::StartLiveSearch() {
    // The old run is stopped first, so its results are never collected for the new query.
    liveWorker.StopSearch();
    livePredatesFindAll = false;
    const SearchQuery query = GetCurrentQuery();
    if (query.text.empty()) {
        liveResults.clear();
        currentResultIndex = -1;
        liveTruncated = false;
        SetStatus(L"");
        if (onLiveResults) onLiveResults({});
        // The caret returns only to a place that was recorded since the last reset.
        if (onRestoreCursor && hasRestoreCursor) onRestoreCursor(restoreCursorPosition);
        return;
    }
    if (ParseSearchInput(query).empty()) {
        // The previous matches stay for stepping; only the display forgets them.
        SetStatus(L"");
        if (onLiveResults) onLiveResults({});
        return;
    }
    // With no document, the previous results stay and nothing is started.
    if (!file || file->getSize() == 0) return;
    StartEngine(liveWorker, query);
}

// An empty query is ignored silently. An invalid one only sets the status. A valid query goes into
// history even when there is no document.
void SearchPanel::FindAll() {
    const SearchQuery query = GetCurrentQuery();
    if (query.text.empty()) return;
    if (ParseSearchInput(query).empty()) {
        SetStatus(L"Invalid search pattern");
        return;
    }
    NotifySearchSubmitted();
    if (!file || file->getSize() == 0) {
        SetStatus(L"No file loaded");
        return;
    }
    // Cleared so that an older found position is not reported while this run is going.
    hasFoundPosition = false;
    SetStatus(L"Finding all...");
    StartEngine(findAllWorker, query);
}

// index must be valid. The status is 1-based: index 2 of 5 matches reads "3 of 5 matches".
void SearchPanel::SelectMatch(int index) {
    const SearchResult& match = liveResults[static_cast<size_t>(index)];
    currentResultIndex = index;
    hasFoundPosition = true;
    foundOffset = match.offset;
    foundLength = match.length;
    SetStatus(std::to_wstring(index + 1) + L" of " + CountText(liveResults.size(), liveTruncated) + L" matches");
    if (onFound) onFound(match.offset, match.length);
    if (onResultIndexChanged) onResultIndexChanged(index);
}

bool SearchPanel::CheckLiveSearchResults() {
    // Collects nothing until the engine has stopped and finished. ResetCompleted then makes the
    // next poll return false.
    if (liveWorker.IsSearching() || !liveWorker.IsCompleted()) return false;
    liveResults = liveWorker.GetResults();
    liveTruncated = liveWorker.IsTruncated();
    liveWorker.ResetCompleted();
    // The jump request is used up even when the stale branch below ignores it.
    const bool jump = jumpToNearest;
    jumpToNearest = false;
    if (livePredatesFindAll) {
        // Find All was collected after this search started: its list and status stay; only the
        // highlights and stepping follow the query in the field.
        if (onLiveResults) onLiveResults(liveResults);
        livePredatesFindAll = false;
        currentResultIndex = -1;
        return true;
    }
    // The results panel takes the new list before any index into it is announced.
    if (onLiveResults) onLiveResults(liveResults);
    if (liveResults.empty()) {
        currentResultIndex = -1;
        SetStatus(L"Not found");
        if (onNotFound) onNotFound();
    } else if (jump) {
        // The list is not empty here, so the index is never -1.
        SelectMatch(FindNearestResultIndex(cursorPosition, true));
    } else {
        currentResultIndex = -1;
        SetStatus(CountText(liveResults.size(), liveTruncated) + L" matches");
    }
    return true;
}

// Collects a Find All list, or otherwise the engine's first result only.
bool SearchPanel::CheckSearchResults() {
    if (findAllWorker.IsSearching() || !findAllWorker.IsCompleted()) return false;
    if (findAllWorker.IsFindAllMode()) {
        std::vector<SearchResult> results = findAllWorker.GetResults();
        findAllTruncated = findAllWorker.IsTruncated();
        findAllWorker.ResetCompleted();
        // The two engines run side by side: a live search still to be collected is older.
        livePredatesFindAll = liveWorker.IsSearching() || liveWorker.IsCompleted();
        SetStatus(results.empty() ? L"Not found"
                                  : CountText(results.size(), findAllTruncated) + L" results found");
        if (onFindAllResults) onFindAllResults(results);
        return true;
    }
    SearchResult first;
    if (!findAllWorker.GetFirstResult(first)) {
        SetStatus(L"Not found");
        findAllWorker.ResetCompleted();
        // The result is false although the finished search has been used up.
        return false;
    }
    hasFoundPosition = true;
    foundOffset = first.offset;
    foundLength = first.length;
    // The caret is set to the match's last byte. For example, offset 16 and length 4 gives 19.
    cursorPosition = first.offset + first.length - 1;
    findAllWorker.ResetCompleted();
    if (onFound) onFound(first.offset, first.length);
    return true;
}

// lower_bound relies on liveResults being sorted by offset. With offsets {10, 20, 30} and position
// 20, forward gives 1 and backward gives 0. At position 35, forward wraps to 0 and backward gives
// 2. At position 5, backward wraps to 2.
int SearchPanel::FindNearestResultIndex(uint64_t position, bool forward) const {
    if (liveResults.empty()) return -1;
    auto lo = std::lower_bound(liveResults.begin(), liveResults.end(), position,
                               [](const SearchResult& r, uint64_t p) { return r.offset < p; });
    const int index = static_cast<int>(lo - liveResults.begin());
    const int last = static_cast<int>(liveResults.size()) - 1;
    if (forward) return index > last ? 0 : index;
    return index == 0 ? last : index - 1;
}

// The query goes into history first, even when there are no results.
void SearchPanel::DoSearch(bool forward) {
    NotifySearchSubmitted();
    if (liveResults.empty()) {
        if (!queryEdit->GetText().empty()) SetStatus(L"No results");
        return;
    }
    // The application's caret wins over the panel's own record.
    const uint64_t p = cursorProvider ? cursorProvider() : cursorPosition;
    const int count = static_cast<int>(liveResults.size());
    int i = currentResultIndex;
    // The caret is on the current match when p lies in [offset, offset + length). For example,
    // offset 20, length 4 and caret 22 steps to the next match, wrapping at the ends. Otherwise
    // the match nearest the caret is chosen.
    bool onCurrent = i >= 0 && i < count;
    if (onCurrent) {
        const SearchResult& current = liveResults[static_cast<size_t>(i)];
        onCurrent = p >= current.offset && p - current.offset < current.length;
    }
    if (!onCurrent) {
        i = FindNearestResultIndex(p, forward);
    } else if (forward) {
        i = i + 1 < count ? i + 1 : 0;
    } else {
        i = i > 0 ? i - 1 : count - 1;
    }
    cursorPosition = liveResults[static_cast<size_t>(i)].offset;
    SelectMatch(i);
}

void SearchPanel::NotifySearchSubmitted() {
    if (!onSearchSubmitted) return;
    const SearchQuery query = GetCurrentQuery();
    if (query.text.empty()) return;
    // A text query is recorded without parsing; a hex query is recorded only if it yields bytes.
    if (query.type == SearchType::Hex && HexStringToBytes(query.text).empty()) return;
    onSearchSubmitted(query);
}

// Shown only while Find All runs. The 17 characters hold 16 hex digits of a 64-bit offset plus the
// terminating NUL.
void SearchPanel::UpdateStatus() {
    if (!findAllWorker.IsSearching()) return;
    wchar_t digits[17];
    swprintf(digits, 17, L"%llX", static_cast<unsigned long long>(findAllWorker.GetCurrentPosition()));
    SetStatus(std::wstring(L"Searching... 0x") + digits);
}

// The position is delivered once, then cleared.
bool SearchPanel::GetFoundPosition(uint64_t& offset, uint64_t& length) {
    if (!hasFoundPosition) return false;
    offset = foundOffset;
    length = foundLength;
    hasFoundPosition = false;
    return true;
}

void SearchPanel::ApplyQuery(const SearchQuery& q) {
    SetSearchType(q.type);
    caseInsensitive = q.caseInsensitive;
    // The button's on state means case-sensitive, hence the inversion.
    caseButton->SetToggleState(!q.caseInsensitive);
    SetEncoding(q.encoding);
    SetNormForm(q.normForm);
    queryEdit->SetText(q.text);
    queryEdit->MoveCursorToEnd();
    jumpToNearest = true;
    StartLiveSearch();
}

void SearchPanel::ResetHistoryNavigation() {
    historyIndex = -1;
    historyCache.clear();
}

// Up (+1) goes to older entries. The first Up saves the current query and builds a list that
// leaves out entries matching it. Down before browsing starts does nothing. Down past the newest
// entry restores the saved query.
void SearchPanel::NavigateHistory(int direction) {
    if (historyIndex == -1) {
        if (direction < 0 || !historyProvider) return;
        historySavedQuery = GetCurrentQuery();
        historyCache.clear();
        for (const SearchQuery& q : historyProvider()) {
            if (!sameEntry(q, historySavedQuery)) historyCache.push_back(q);
        }
        if (historyCache.empty()) return;
        historyIndex = 0;
        ApplyQuery(historyCache[0]);
        return;
    }
    if (direction > 0) {
        if (static_cast<size_t>(historyIndex) + 1 >= historyCache.size()) return;
        ++historyIndex;
        ApplyQuery(historyCache[static_cast<size_t>(historyIndex)]);
        return;
    }
    --historyIndex;
    if (historyIndex < 0) {
        historyIndex = -1;
        const SearchQuery saved = historySavedQuery;
        historyCache.clear();
        ApplyQuery(saved);
    } else {
        ApplyQuery(historyCache[static_cast<size_t>(historyIndex)]);
    }
}

bool SearchPanel::QueryKeyFilter(InputKey key) {
    if (key != InputKey::Up && key != InputKey::Down) return false;
    // With Command or Shift held, Up and Down are left to the field.
    if (control && (control->getIsCommandPressed() || control->getIsShiftPressed())) return false;
    NavigateHistory(key == InputKey::Up ? +1 : -1);
    return true;
}

// Any edit ends history browsing.
void SearchPanel::OnQueryChanged() {
    ResetHistoryNavigation();
    jumpToNearest = true;
    StartLiveSearch();
}

void SearchPanel::OnTypeClicked() {
    // The toggle's on state means hex.
    SetSearchType(typeButton->GetToggleState() ? SearchType::Hex : SearchType::Text);
    jumpToNearest = true;
    StartLiveSearch();
}

void SearchPanel::OnCaseClicked() {
    caseInsensitive = !caseButton->GetToggleState();
    jumpToNearest = true;
    StartLiveSearch();
}

void SearchPanel::OnEncodingClicked() {
    if (!encodings.empty()) {
        // The cycle wraps to the first encoding after the last. With no encodings, only the search
        // restarts.
        encodingIndex = static_cast<int32_t>((encodingIndex + 1) % static_cast<int32_t>(encodings.size()));
        encodingId = encodings[static_cast<size_t>(encodingIndex)].id;
        encodingButton->SetText(encodings[static_cast<size_t>(encodingIndex)].displayName);
    }
    jumpToNearest = true;
    StartLiveSearch();
}

void SearchPanel::OnNormFormClicked() {
    const int current = static_cast<int>(normForm);
    // A value outside 0..5 restarts the cycle at All.
    SetNormForm(current >= 0 && current <= 5 ? kNextForm[current] : NormForm::All);
    jumpToNearest = true;
    StartLiveSearch();
}

void SearchPanel::OnHighlightClicked() {
    // Only the display changes; no search restarts.
    highlightEnabled = highlightButton->GetToggleState();
    if (onHighlightToggled) onHighlightToggled(highlightEnabled);
}

}  // namespace wqz_nimbrel
