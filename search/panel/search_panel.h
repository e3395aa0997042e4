// The search bar at the bottom of the editor: a type toggle (hex or text), the text options
// (case, encoding, normalisation form), the query field, a highlight toggle, "< Prev", "Next >",
// "Find All" and a close button. It owns two find-all engines: the as-you-type search, restarted
// on every change of the query, and "Find All". Both run on their own threads; the panel collects
// their results on the UI thread when the application polls it after the engines' completion
// callbacks woke the loop. Everything else reaches the application through the callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "search/text/search_types.h"
#include "search/engine/search_worker.h"
#include "search/text/unicode_search.h"
#include "ui/controls/panel.h"

namespace wqz_nimbrel {

class Button;
class Edit;
class File;

struct SearchPanelStyle {
    uint32_t backgroundColor = 0xFF252526;  // the strip itself uses the Panel's background
    uint32_t buttonColor = 0xFF3C3C3C;
    uint32_t textColor = 0xFFCCCCCC;
    uint32_t placeholderColor = 0xFF808080;
    uint32_t activeColor = 0xFF094771;
    uint32_t selectionColor = 0xFF264F78;
    uint8_t cornerRadius = 4;
    std::wstring fontName = L"Menlo";
    uint8_t fontSize = 13;  // every length of the panel scales with it
    std::wstring inputFontName = L"Menlo";
    uint8_t inputFontSize = 13;
};

namespace SearchTypeUI {
inline const std::wstring HexLabel = L"HEX";
inline const std::wstring TextLabel = L"TEXT";
inline const std::wstring HexPlaceholder = L"Search hex bytes (e.g. FF 00 AB)...";
inline const std::wstring TextPlaceholder = L"Search text...";
}  // namespace SearchTypeUI

class SearchPanel : public Panel {
public:
    static constexpr unsigned kMaxQueryLength = 10240;

    explicit SearchPanel(Control* parent);
    // Stops both engines before anything else, then takes the query field out of the focus
    // manager, so no freed field is ever routed a key.
    ~SearchPanel() override;
    SearchPanel(const SearchPanel&) = delete;
    SearchPanel& operator=(const SearchPanel&) = delete;

    // Query parsing shared with the engine's request.
    static BytePattern HexStringToBytes(const std::wstring& text);
    static PatternList ParseSearchInput(const SearchQuery& query);

    // Control (search_panel.cpp).
    void SetStyle(const SearchPanelStyle& value) { style = value; }
    const SearchPanelStyle& GetStyle() const { return style; }
    uint32_t GetHeight() const override;
    void Draw() override;
    void Open() override;
    void Close() override;
    bool OnKeyDown(InputKey key) override;
    bool OnKeyUp(InputKey key) override;
    bool OnInputChar(wchar_t character) override;
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseLeave() override;
    bool OnMouseScroll(float delta, bool precise) override;
    bool OnMouseHScroll(float delta) override;
    Edit* GetQueryEdit() const { return queryEdit.get(); }

    // Set-up and state (search_panel_logic.cpp).
    void SetFile(File* f) { file = f; }
    File* GetFile() const { return file; }
    void SetSearchType(SearchType type);
    void SetNormForm(NormForm form);
    void SetEncoding(const std::string& id);
    SearchType GetSearchType() const { return searchType; }
    NormForm GetNormForm() const { return normForm; }
    const std::string& GetEncoding() const { return encodingId; }
    // Fills the query (cut to what the field holds; a hex query at a whole byte) and selects it.
    void InitWithSelection(const std::wstring& text, SearchType type);
    void SetCursorPosition(uint64_t p) {
        cursorPosition = restoreCursorPosition = p;
        hasRestoreCursor = true;
    }
    // Stops and joins both engines and forgets every position of the previous document.
    void ResetSearch();
    void SetCurrentResultIndex(int i);
    bool IsSearchInProgress() const;
    bool CheckSearchResults();
    bool CheckLiveSearchResults();
    void StartLiveSearch();
    void FindAll();
    void DoSearch(bool forward);
    void FindNext() { DoSearch(true); }
    void FindPrevious() { DoSearch(false); }
    SearchQuery GetCurrentQuery() const;
    void NotifySearchSubmitted();
    void ApplyQuery(const SearchQuery& q);
    void NavigateHistory(int direction);
    void ResetHistoryNavigation();
    int FindNearestResultIndex(uint64_t position, bool forward) const;
    void SetStatus(const std::wstring& text);
    void UpdateStatus();
    bool GetFoundPosition(uint64_t& offset, uint64_t& length);

    const std::wstring& GetStatusText() const { return statusText; }
    const std::vector<SearchResult>& GetLiveResults() const { return liveResults; }
    int GetCurrentResultIndex() const { return currentResultIndex; }
    bool IsHighlightEnabled() const { return highlightEnabled; }
    bool IsCaseInsensitive() const { return caseInsensitive; }
    // The last collected search stopped at the engine's match cap.
    bool IsLiveTruncated() const { return liveTruncated; }
    bool IsFindAllTruncated() const { return findAllTruncated; }
    // While onLiveResults runs: these matches come from a live search that was already running
    // when the Find All list was filled, so they must not replace that list.
    bool LiveResultsPredateFindAll() const { return livePredatesFindAll; }

    std::function<void(uint64_t offset, uint64_t length)> onFound;
    std::function<void(const std::vector<SearchResult>&)> onFindAllResults;
    std::function<void(const SearchQuery&)> onSearchSubmitted;
    std::function<std::vector<SearchQuery>()> historyProvider;
    std::function<void(const std::wstring&)> onStatusChanged;
    std::function<void(const std::vector<SearchResult>&)> onLiveResults;
    std::function<void(bool)> onHighlightToggled;
    std::function<void(int)> onResultIndexChanged;
    std::function<uint64_t()> cursorProvider;
    std::function<void(uint64_t)> onRestoreCursor;
    std::function<void()> onNotFound;
    uint8_t maxSearchThreads = 0;  // copied into an engine before each start

    // The engines; the application sets their onComplete to wake the loop.
    SearchWorker findAllWorker;
    SearchWorker liveWorker;

    // The buttons, for the application's tests and the theme; owned.
    std::unique_ptr<Button> typeButton, caseButton, encodingButton, normFormButton, highlightButton, prevButton,
        nextButton, findAllButton, closeButton;

private:
    int ButtonWidth(const Button& button) const;
    // The buttons in routing order; the text options only in text mode.
    std::vector<Button*> RoutedButtons() const;
    bool QueryKeyFilter(InputKey key);
    void OnQueryChanged();
    void OnTypeClicked();
    void OnCaseClicked();
    void OnEncodingClicked();
    void OnNormFormClicked();
    void OnHighlightClicked();
    // Starts engine on the current query; false (nothing started) without a document or pattern.
    void StartEngine(SearchWorker& engine, const SearchQuery& query);
    std::wstring CountText(size_t count, bool truncated) const;
    void SelectMatch(int index);

    SearchPanelStyle style;
    std::unique_ptr<Edit> queryEdit;
    bool caseInsensitive = true;
    File* file = nullptr;
    uint64_t cursorPosition = 0;
    uint64_t restoreCursorPosition = 0;
    bool hasRestoreCursor = false;  // restoreCursorPosition was recorded since the last reset
    SearchType searchType = SearchType::Hex;
    bool highlightEnabled = true;
    std::vector<EncodingInfo> encodings;
    int32_t encodingIndex = 0;
    std::string encodingId = "UTF-8";
    NormForm normForm = NormForm::All;
    std::vector<SearchResult> liveResults;
    bool livePredatesFindAll = false;
    int32_t currentResultIndex = -1;
    bool hasFoundPosition = false;
    uint64_t foundOffset = 0;
    uint64_t foundLength = 0;
    bool jumpToNearest = false;
    int32_t historyIndex = -1;
    SearchQuery historySavedQuery;
    std::vector<SearchQuery> historyCache;
    std::wstring statusText;
    bool liveTruncated = false;
    bool findAllTruncated = false;
};

}  // namespace wqz_nimbrel
