// The search bar and the results list in the editor: the callbacks that connect them to the hex
// view, the history and the status bar, the "Find" command, and the rule that searches stop
// before their document changes or another one takes its place.
#include "app/shell/nimbrel_application.h"
#include "core/file.h"
#include "search/panel/search_history.h"
#include "search/panel/search_panel.h"
#include "search/panel/search_results_panel.h"
#include "search/panel/selection_query.h"
#include "ui/controls/edit.h"
#include "ui/controls/status_bar.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "views/hexview/hex_view.h"

namespace wqz_nimbrel {

// The callbacks use hexView, statusBar and both panels without null checks, so all of them must
// exist before wiring and for as long as the panels can call back.
void NimbrelApplication::WireSearch() {
    SearchPanel& panel = *searchPanel;
    SearchResultsPanel& results = *searchResultsPanel;
    // Copied once here: a later change to the setting does not reach the panel through this line.
    panel.maxSearchThreads = settings.maxSearchThreads;

    // The history file is written only when AddSearch reports that the list changed.
    panel.onSearchSubmitted = [this](const SearchQuery& query) {
        if (searchHistory && searchHistory->AddSearch(query)) searchHistory->Save();
    };
    panel.historyProvider = [this] {
        return searchHistory ? searchHistory->GetSearches() : std::vector<SearchQuery>{};
    };
    // The match length becomes an inclusive end: offset 200 with length 3 selects 200 to 202.
    panel.onFound = [this](uint64_t offset, uint64_t length) {
        hexView->SetSearchSelection(offset, offset + length - 1);
        RequestRepaint();
    };
    // Called on the engines' coordinator threads: a repaint request is safe from any thread and
    // wakes the loop, whose next frame collects the results.
    panel.liveWorker.onComplete = [this] { RequestRepaint(); };
    panel.findAllWorker.onComplete = [this] { RequestRepaint(); };

    results.onResultSelected = [this](uint64_t offset, uint64_t length) {
        hexView->SetSearchSelection(offset, offset + length - 1);
        RequestRepaint();
    };
    // Closing the list also ends the hex view's search-selection mode.
    results.onClose = [this] {
        hexView->searchSelectionMode = false;
        RequestRepaint();
    };
    // The cursor is the selection start; the panel can hand it back through onRestoreCursor, which
    // collapses the selection to that byte.
    panel.cursorProvider = [this] { return hexView->GetSelectionStart(); };
    panel.onRestoreCursor = [this](uint64_t position) {
        hexView->SetSelection(position, position);
        RequestRepaint();
    };
    panel.onNotFound = [this] {
        hexView->searchSelectionMode = false;
        RequestRepaint();
    };
    // The list's selected row follows the panel only while the list is open; the other direction,
    // below, always sets the panel's current index.
    panel.onResultIndexChanged = [this](int index) {
        if (searchResultsPanel->IsOpen()) searchResultsPanel->SetSelectedResultIndex(index);
        RequestRepaint();
    };
    results.onResultIndexChanged = [this](int index) { searchPanel->SetCurrentResultIndex(index); };
    // An empty find-all closes and clears the list instead of opening it empty; a non-empty one
    // carries the panel's truncation flag.
    panel.onFindAllResults = [this](const std::vector<SearchResult>& list) {
        if (!list.empty()) {
            searchResultsPanel->SetResults(list, searchPanel->IsFindAllTruncated());
            searchResultsPanel->Open();
        } else {
            CloseResultsPanel();
        }
        RequestRepaint();
    };
    // Highlights always follow the live results, but the open list is replaced only when they do
    // not predate the last find-all, so a late live batch cannot overwrite newer find-all results;
    // an empty batch closes the list.
    panel.onLiveResults = [this](const std::vector<SearchResult>& list) {
        std::vector<std::pair<uint64_t, uint64_t>> hits;
        hits.reserve(list.size());
        for (const SearchResult& r : list) hits.emplace_back(r.offset, r.length);
        hexView->SetSearchHighlights(hits);
        if (searchResultsPanel->IsOpen() && !searchPanel->LiveResultsPredateFindAll()) {
            if (list.empty()) CloseResultsPanel();
            else searchResultsPanel->SetResults(list, searchPanel->IsLiveTruncated());
        }
        RequestRepaint();
    };
    // Hiding highlights also ends search-selection mode.
    panel.onHighlightToggled = [this](bool on) {
        hexView->showSearchHighlights = on;
        if (!on) hexView->searchSelectionMode = false;
        RequestRepaint();
    };
    panel.onStatusChanged = [this](const std::wstring& text) { statusBar->SetText(SB_SECTION_STATUS, text); };
}

// Binds the panel to the current document, which may be null, and gives it the selection start as
// its cursor.
void NimbrelApplication::OpenSearchPanel() {
    if (!searchPanel || !hexView) return;
    File* file = GetCurrentFile();
    searchPanel->SetFile(file);
    // A selection of more than one byte becomes the query: only what the field can hold is read.
    if (file && hexView->GetSelectionSize() > 1) {
        // The negated hex-column flag is passed, so the query's form follows whichever column is
        // active; the panel's current query goes in too.
        const SelectionQuery query = QueryFromSelection(*file, hexView->GetSelectionStart(), hexView->GetSelectionSize(),
                                                        !hexView->IsHexColumnActive(), searchPanel->GetCurrentQuery());
        searchPanel->InitWithSelection(query.text, query.type);
    }
    searchPanel->SetCursorPosition(hexView->GetSelectionStart());
    searchPanel->Open();
    RequestRepaint();
}

// Also closes the results list and returns keyboard focus to the hex view; hexViewControl must
// exist whenever hexView does.
void NimbrelApplication::CloseSearchPanel() {
    if (!searchPanel) return;
    searchPanel->Close();
    if (searchResultsPanel && searchResultsPanel->IsOpen()) searchResultsPanel->Close();
    if (hexView) hexViewControl->GetFocusManager()->SetFocus(hexView.get());
    RequestRepaint();
}

// The list is emptied as well as closed; nothing happens when it is already closed.
void NimbrelApplication::CloseResultsPanel() {
    if (!searchResultsPanel || !searchResultsPanel->IsOpen()) return;
    searchResultsPanel->ClearResults();
    searchResultsPanel->Close();
}

// Called whenever another document is shown: the running search stops, highlights and
// search-selection mode go, and the list closes, so nothing from the previous document stays on
// screen.
void NimbrelApplication::BindSearchToDocument(File* file) {
    if (searchPanel) {
        searchPanel->ResetSearch();
        searchPanel->SetFile(file);
    }
    if (hexView) {
        hexView->ClearSearchHighlights();
        hexView->searchSelectionMode = false;
    }
    CloseResultsPanel();
}

// Stops the search only when it runs on this very document; a null file or another document leaves
// it running.
void NimbrelApplication::StopSearchesOn(const File* file) {
    if (searchPanel && file && searchPanel->GetFile() == file) searchPanel->ResetSearch();
}

// Polls only while the panel is open: find-all results only while that search runs, live results
// every time, and a repaint is requested only if either changed.
void NimbrelApplication::UpdateSearchTimer() {
    if (!searchPanel || !searchPanel->IsOpen()) return;
    bool changed = false;
    if (searchPanel->IsSearchInProgress()) changed |= searchPanel->CheckSearchResults();
    changed |= searchPanel->CheckLiveSearchResults();
    if (changed) RequestRepaint();
}

}  // namespace wqz_nimbrel
