/*
 * Drives the switcher's input parsing, filtering, preview and commit. Each edit reaches
 * FilterFiles, which runs ParseInput to split the text at the first '@' into fileFilter and either
 * an offset or a tag filter. It then either ranks tabs in most-recently-used order or, in tag
 * mode, picks a tab once and hands off to FilterTags. ShowRows fills the list and calls
 * PreviewCurrentSelection, while previewTab records which tab is being previewed so that it can be
 * undone. SwitchToSelected commits through Dismiss, which restores nothing, whereas Close restores
 * the state captured at Open before dismissing.
 */
#include "views/navigation/file_switcher.h"

#include <algorithm>
#include <charconv>

#include "core/file.h"
#include "core/text_convert.h"
#include "ui/controls/edit.h"
#include "ui/controls/list_view.h"
#include "ui/controls/tab_bar.h"
#include "views/navigation/fuzzy_match.h"

namespace wqz_nimbrel {

namespace {

constexpr unsigned kRowHeight = 44;  // design units: two lines

bool IsAsciiDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

bool IsAsciiHexDigit(wchar_t c) {
    return IsAsciiDigit(c) || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F');
}

}  // namespace

// Every row has the same height, but the list asks for it per index through GetItemHeight; moving
// the selection previews at once and activation commits.
FileSwitcher::FileSwitcher(Control* control, TabBar* tabBar)
    : NavigationOverlay(control, kRowHeight, L"Jump to file@offset"), tabBar(tabBar) {
    listView->itemHeightProvider = [this](size_t i) { return GetItemHeight(i); };
    listView->onSelectionChanged = [this](int) { PreviewCurrentSelection(); };
    listView->onItemActivated = [this](int) { SwitchToSelected(); };
}

void FileSwitcher::SetStyle(const PaletteStyle& newStyle) {
    style = newStyle;
    // The height is reapplied and the cached row positions are flagged stale before the content
    // height is recomputed.
    listView->itemHeight = GetItemHeight(0);
    listView->yPositionsDirty = true;
    listView->UpdateContentHeight();
}

uint32_t FileSwitcher::GetItemHeight(size_t index) const {
    (void)index;
    return static_cast<uint32_t>(Scaled(kRowHeight));
}

void FileSwitcher::Open() {
    isOpen = true;
    openedThisFrame = true;
    inputText.clear();
    fileFilter.clear();
    edit->Clear();
    edit->SetFocus(true);
    // The starting tab and its view state are captured before any preview can change them; Close
    // hands both to onRestoreState.
    startTab = tabBar ? tabBar->GetActiveTab() : -1;
    startState = TabState();
    if (onCaptureState) onCaptureState(startState);
    previewTab = -1;
    hasOffset = false;
    offset = 0;
    // Clearing tagsFetched makes FetchTags call the provider again in this session, even if the
    // same document is shown.
    tagsFetched = false;
    // The MRU order and each tab's document are snapshotted here: filtering ranks this snapshot,
    // and TabsChanged compares against the documents.
    mruOrder = tabBar ? tabBar->GetMRUOrder() : std::vector<int>();
    tabsAtOpen.clear();
    if (tabBar)
        for (int i = 0; i < tabBar->GetTabCount(); ++i) tabsAtOpen.push_back(tabBar->GetTab(i).file);
    // With no row selected, the first ShowRows previews nothing, and the starting tab stays shown
    // as it was.
    listView->SetSelectedIndex(-1);
    FilterFiles();
    ForgetHover();
    listView->ResetScroll();
}

void FileSwitcher::OpenWithPrefix(const std::wstring& prefix) {
    Open();
    SetPrefix(prefix);
}

void FileSwitcher::SetPrefix(const std::wstring& prefix) {
    edit->SetText(prefix);
    edit->MoveCursorToEnd();
    // This parse decides which filter runs. FilterTags, unlike FilterFiles, does not reparse, so a
    // tag-mode prefix lists the tags of the tab shown now and does not pick a tab by the name
    // before '@'.
    ParseInput();
    if (tagMode) {
        FilterTags();
    } else {
        FilterFiles();
    }
}

void FileSwitcher::Dismiss() {
    isOpen = false;
    inputText.clear();
    fileFilter.clear();
    tagFilter.clear();
    tagMode = false;
    tagItems.clear();
    filteredTags.clear();
    // The tag rows and the fetch flag are dropped, so the next tag listing fetches again.
    tagMatchPositions.Clear();
    tagsFetched = false;
    edit->Clear();
    edit->SetFocus(false);
    previewTab = -1;
    hasOffset = false;
    offset = 0;
    ClearModalFocus();
}

void FileSwitcher::Close() {
    // Restoring on a closed switcher would undo whatever happened since it closed.
    if (!isOpen) return;
    // isOpen is cleared before the restore callback runs, so a Close reached from inside that
    // callback returns at once.
    isOpen = false;
    if (startTab >= 0 && onRestoreState) onRestoreState(startTab, startState);
    Dismiss();
}

bool FileSwitcher::TabsChanged() const {
    if (!tabBar) return false;
    // Both a different count and a tab index that now holds another document count as a change, so
    // reordering tabs triggers it too.
    if (tabBar->GetTabCount() != static_cast<int>(tabsAtOpen.size())) return true;
    for (int i = 0; i < tabBar->GetTabCount(); ++i)
        if (tabBar->GetTab(i).file != tabsAtOpen[static_cast<size_t>(i)]) return true;
    return false;
}

void FileSwitcher::BeginFrame() {
    openedThisFrame = false;
    if (!isOpen || !TabsChanged()) return;
    // The starting tab may have moved or gone: restore it where its document is now, if anywhere.
    File* startFile = startTab >= 0 && static_cast<size_t>(startTab) < tabsAtOpen.size()
                          ? tabsAtOpen[static_cast<size_t>(startTab)]
                          : nullptr;
    // Example: the starting document was at index 2 and a tab before it closed, so it is found at
    // 1 and Close restores tab 1. If the document is gone, startTab stays -1 and nothing is
    // restored.
    startTab = -1;
    for (int i = 0; startFile && i < tabBar->GetTabCount(); ++i)
        if (tabBar->GetTab(i).file == startFile) startTab = i;
    Close();
}

void FileSwitcher::ParseInput() {
    inputText = edit->GetText();
    tagMode = false;
    tagFilter.clear();
    hasOffset = false;
    offset = 0;
    // Only the first '@' splits the text: in "a@b@c" the name is "a", and "b@c" fails as an offset
    // and becomes the tag filter.
    const size_t at = inputText.find(L'@');
    if (at == std::wstring::npos) {
        fileFilter = inputText;
        return;
    }
    fileFilter = inputText.substr(0, at);
    const std::wstring rest = inputText.substr(at + 1);
    uint64_t value = 0;
    // Anything after '@' that is not a whole number, empty text included, becomes a tag filter:
    // "x@" opens tag mode with no filter, while "x@0x1F" is offset 31.
    if (TryParseOffset(rest, value)) {
        hasOffset = true;
        offset = value;
    } else {
        tagMode = true;
        tagFilter = rest;
    }
}

bool FileSwitcher::TryParseOffset(const std::wstring& text, uint64_t& out) {
    // Requiring an ASCII digit first rejects empty text and signs before from_chars sees them.
    if (text.empty() || !IsAsciiDigit(text[0])) return false;
    // The size test needs at least one digit after the prefix: "0x" alone is read as decimal,
    // fails on 'x' and becomes a tag filter.
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const std::wstring digits = hex ? text.substr(2) : text;
    // Only ASCII digits count: other scripts' digits, signs and spaces make a tag filter.
    for (wchar_t c : digits)
        if (!(hex ? IsAsciiHexDigit(c) : IsAsciiDigit(c))) return false;
    // Narrowing each wchar_t to char is exact, because every character was checked to be ASCII.
    const std::string narrow(digits.begin(), digits.end());
    uint64_t value = 0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value, hex ? 16 : 10);
    // from_chars reports overflow as an error, so "18446744073709551616" is refused rather than
    // wrapped; the ptr check requires that every character was consumed.
    if (result.ec != std::errc() || result.ptr != narrow.data() + narrow.size()) return false;
    out = value;
    return true;
}

std::wstring FileSwitcher::TabPath(int tab) const {
    File* file = tabBar->GetTab(tab).file;
    // A tab without a document gets an empty path, which the matching below skips.
    return file ? s2ws(file->getFilename()) : std::wstring();
}

void FileSwitcher::FilterFiles() {
    filteredTabs.clear();
    titleMatchPositions.clear();
    pathMatchPositions.clear();
    ParseInput();
    if (!tabBar) return;
    const int active = tabBar->GetActiveTab();
    // Match fills this scratch buffer with the matched character positions.
    uint16_t matches[kFuzzyMaxMatches];

    if (tagMode) {
        // The tags come from the tab that best matches the name before '@', chosen once.
        if (!fileFilter.empty() && previewTab == -1) {
            const FuzzyPattern pattern(fileFilter);
            int best = -1;
            int bestScore = 0;
            for (int t : mruOrder) {
                int score = 0;
                // The title and the path are scored separately. Only a strictly greater score
                // replaces the best, so on a tie the earlier, more recently used tab stays.
                if (pattern.Match(tabBar->GetTab(t).title.c_str(), score, matches) && (best < 0 || score > bestScore)) {
                    best = t;
                    bestScore = score;
                }
                const std::wstring path = TabPath(t);
                if (!path.empty() && pattern.Match(path.c_str(), score, matches) && (best < 0 || score > bestScore)) {
                    best = t;
                    bestScore = score;
                }
            }
            if (best >= 0) {
                // The active tab is not previewed again, but previewTab is set either way, which
                // marks the choice as made.
                if (best != active && onPreviewTab) onPreviewTab(best);
                previewTab = best;
            }
        }
        FilterTags();
        return;
    }

    int selection = -1;
    if (fileFilter.empty()) {
        // All tabs, most recently used first; "@offset" alone lists nothing.
        if (!hasOffset) filteredTabs = mruOrder;
    } else {
        const FuzzyPattern pattern(fileFilter);
        struct Scored {
            int tab;
            int score;
        };
        std::vector<Scored> scored;
        for (int t : mruOrder) {
            int titleScore = 0;
            int pathScore = 0;
            const bool title = pattern.Match(tabBar->GetTab(t).title.c_str(), titleScore, matches);
            // Match writes one position per pattern character, so Length() of them are stored,
            // keyed by tab index; DrawTabRow highlights only tabs that have an entry.
            if (title) titleMatchPositions[t].insert(matches, matches + pattern.Length());
            const std::wstring path = TabPath(t);
            const bool inPath = !path.empty() && pattern.Match(path.c_str(), pathScore, matches);
            if (inPath) pathMatchPositions[t].insert(matches, matches + pattern.Length());
            if (!title && !inPath) continue;
            // A tab matching in both title and path takes the higher score: a title score of 40
            // and a path score of 55 give 55.
            scored.push_back({t, title && inPath ? std::max(titleScore, pathScore) : (title ? titleScore : pathScore)});
        }
        // stable_sort keeps the MRU order among equal scores, so the more recent tab wins a tie.
        std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
        for (const Scored& s : scored) filteredTabs.push_back(s.tab);
        // A non-empty filter selects its best match at once, and ShowRows then previews it.
        if (!filteredTabs.empty()) selection = 0;
    }
    ShowRows(filteredTabs.size(), selection);
}

void FileSwitcher::FetchTags() {
    const int shown = tabBar ? tabBar->GetActiveTab() : -1;
    File* file = shown >= 0 ? tabBar->GetTab(shown).file : nullptr;
    // The cache is keyed on both the active index and its document, so a different document at the
    // same index fetches again.
    if (tagsFetched && shown == tagsTab && file == tagsFile) return;
    tagItems = tagProvider ? tagProvider() : std::vector<TagItem>();
    // The ranking is given each name by its index in tagItems, so its row indices can go straight
    // into filteredTags.
    tagMatchPositions.SetTexts(tagItems.size(), [this](size_t i) -> const std::wstring& { return tagItems[i].name; });
    tagsFetched = true;
    tagsTab = shown;
    tagsFile = file;
}

void FileSwitcher::FilterTags() {
    filteredTags.clear();
    FetchTags();
    int selection = -1;
    tagMatchPositions.Rank(tagFilter);
    if (tagFilter.empty()) {
        filteredTags.resize(tagItems.size());
        // Without a filter, every tag is listed in provider order with nothing selected, so no tag
        // is previewed until the user moves.
        for (size_t i = 0; i < tagItems.size(); ++i) filteredTags[i] = i;
    } else {
        filteredTags.reserve(tagMatchPositions.Size());
        for (const ScoredMatch& m : tagMatchPositions.Rows()) filteredTags.push_back(m.index);
        if (!filteredTags.empty()) selection = 0;
    }
    ShowRows(filteredTags.size(), selection);
}

void FileSwitcher::ShowRows(size_t count, int selection) {
    listView->SetItemCount(count);
    listView->SetSelectedIndex(selection);
    listView->UpdateContentHeight();
    listView->ResetScroll();
    // The preview runs after the selection is set, so it reflects the new rows; with no selection
    // it may restore the starting tab instead.
    PreviewCurrentSelection();
}

void FileSwitcher::PreviewCurrentSelection() {
    const int row = listView->selectedIndex;
    if (tagMode) {
        // In tag mode only a valid row previews, and clearing the selection restores nothing.
        if (row >= 0 && static_cast<size_t>(row) < filteredTags.size() && onPreviewTag) {
            const TagItem& tag = tagItems[filteredTags[static_cast<size_t>(row)]];
            onPreviewTag(tag.offset, tag.size);
        }
        return;
    }
    int t = -1;
    if (row >= 0 && static_cast<size_t>(row) < filteredTabs.size()) {
        t = filteredTabs[static_cast<size_t>(row)];
    } else if (inputText.find(L'@') == std::wstring::npos || !fileFilter.empty()) {
        // Nothing highlighted: show the starting tab as it was.
        if (previewTab != -1) {
            // Resetting previewTab means the next selection previews from the starting state.
            if (startTab >= 0 && onRestoreState) onRestoreState(startTab, startState);
            previewTab = -1;
        }
        return;
    } else {
        // Example: "@123" lists no rows, so the offset goes to the tab already previewed or,
        // without one, the starting tab.
        t = previewTab != -1 ? previewTab : startTab;
    }
    if (t < 0) return;
    // Only a tab other than the active one is previewed again, but the offset is sent on every
    // call.
    if (tabBar && t != tabBar->GetActiveTab() && onPreviewTab) onPreviewTab(t);
    previewTab = t;
    if (hasOffset && onPreviewOffset) onPreviewOffset(offset);
}

void FileSwitcher::SwitchToSelected() {
    int row = listView->selectedIndex;
    if (tagMode) {
        if (row < 0 || static_cast<size_t>(row) >= filteredTags.size()) return;
        // The tag is copied, because Dismiss clears tagItems before the callback runs.
        const TagItem tag = tagItems[filteredTags[static_cast<size_t>(row)]];
        Dismiss();
        if (onSelectTag) onSelectTag(tag.offset, tag.size);
        return;
    }
    const bool validRow = row >= 0 && static_cast<size_t>(row) < filteredTabs.size();
    // Enter right after opening switches to the most recently used other tab.
    if (!validRow && !filteredTabs.empty() && fileFilter.empty() && !hasOffset) row = 0;
    int target = -1;
    if (row >= 0 && static_cast<size_t>(row) < filteredTabs.size()) {
        target = filteredTabs[static_cast<size_t>(row)];
    } else if (IsOffsetOnly()) {
        // A bare "@offset" commits to the previewed tab or, without one, the starting tab.
        target = previewTab != -1 ? previewTab : startTab;
    }
    if (target < 0) return;
    // hasOffset and offset are read before Dismiss resets them.
    const bool withOffset = hasOffset;
    const uint64_t at = offset;
    Dismiss();
    if (onCommit) onCommit(target, withOffset, at);
}

bool FileSwitcher::OnListKey(InputKey key) {
    // Every key except Enter goes to the list; Enter commits here directly.
    if (key != InputKey::Enter) return listView->OnKeyDown(key);
    SwitchToSelected();
    return true;
}

}  // namespace wqz_nimbrel
