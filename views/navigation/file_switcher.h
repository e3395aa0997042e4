// The switcher: a modal overlay with one input line that reaches
//   - another open tab, by fuzzy matching of titles and paths, most recently used first;
//   - an offset, in the current tab ("@offset") or a chosen one ("name@offset");
//   - a schema tag of the current document ("@tag name" or "name@tag name").
// While the user browses, the highlighted tab, offset or tag is shown at once (preview); Escape
// or a press outside brings back the tab and view state captured at Open. The switcher never
// touches tabs, documents or the hex view itself: it acts through the callbacks below, which the
// application installs. A missing callback is skipped.
//
// Files: file_switcher.cpp (input, filtering, preview, commit), file_switcher_draw.cpp (rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ui/controls/tab_state.h"
#include "views/navigation/fuzzy_ranking.h"
#include "views/navigation/navigation_overlay.h"

namespace wqz_nimbrel {

class File;
class TabBar;

class FileSwitcher : public NavigationOverlay {
public:
    // One row of the tag list. Offsets and sizes are 64-bit, so a tag past 4 GiB selects its own
    // bytes.
    struct TagItem {
        std::wstring name;   // the tag's name, or its own text when it has no schema entity
        std::wstring value;  // its display value, not shortened
        uint64_t offset = 0;
        uint64_t size = 0;   // 0 when the end is not past the start
    };

    FileSwitcher(Control* control, TabBar* tabBar);

    void SetStyle(const PaletteStyle& newStyle);
    uint32_t GetItemHeight(size_t index) const;

    // Captures the starting tab and view state and lists the tabs, most recently used first. The
    // caller makes the switcher the modal focus.
    void Open();
    // Open with `prefix` typed ("@" starts in tag mode).
    void OpenWithPrefix(const std::wstring& prefix);
    // Replaces the input of an open switcher.
    void SetPrefix(const std::wstring& prefix);
    // Hides it and brings back the starting tab and view state.
    void Close() override;
    // Also closes the switcher when the tabs changed since Open, so that no index it holds can
    // name another tab.
    void BeginFrame();
    void Draw();
    bool IsTagMode() const { return tagMode; }

    void ParseInput();
    // ASCII decimal, or hexadecimal after "0x"/"0X", of any 64-bit value; nothing else is a number.
    static bool TryParseOffset(const std::wstring& text, uint64_t& out);
    void FilterFiles();
    void FilterTags();
    void PreviewCurrentSelection();
    void SwitchToSelected();

    bool OnInputChar(wchar_t character) override { return TypeChar(character); }
    bool Paste() override { return PasteIntoFilter(); }

    // Switch to the tab for good (recording it in the tab history); then select the byte at the
    // offset when hasOffset.
    std::function<void(int tab, bool hasOffset, uint64_t offset)> onCommit;
    // Show a tab while browsing, without touching the history.
    std::function<void(int tab)> onPreviewTab;
    // Return to the tab and view state captured at Open.
    std::function<void(int tab, TabState state)> onRestoreState;
    // Select one byte while browsing.
    std::function<void(uint64_t offset)> onPreviewOffset;
    // Fill the snapshot taken at Open.
    std::function<void(TabState& state)> onCaptureState;
    // The tags of the document shown now.
    std::function<std::vector<TagItem>()> tagProvider;
    // Select a tag's bytes for good, and while browsing.
    std::function<void(uint64_t offset, uint64_t size)> onSelectTag;
    std::function<void(uint64_t offset, uint64_t size)> onPreviewTag;

    TabBar* tabBar;  // not owned
    std::wstring inputText;
    std::vector<int> filteredTabs;  // listed tab indices in file mode
    std::map<int, std::set<uint16_t>> titleMatchPositions;
    std::map<int, std::set<uint16_t>> pathMatchPositions;
    int startTab = -1;
    TabState startState;
    bool hasOffset = false;
    uint64_t offset = 0;
    std::wstring fileFilter;
    bool tagMode = false;
    std::wstring tagFilter;
    std::vector<TagItem> tagItems;
    std::vector<size_t> filteredTags;  // listed indices into `tagItems`
    FuzzyRanking tagMatchPositions;    // ranked tag rows and their matched positions
    int previewTab = -1;
    std::vector<int> mruOrder;

protected:
    int BoxHeight() override;
    void DrawRow(const Geometry& g, int row, int y, bool selected) override;
    size_t RowCount() const override { return tagMode ? filteredTags.size() : filteredTabs.size(); }
    void OnFilterEdited() override { FilterFiles(); }
    // Up and Down move the selection (and so preview), Enter switches.
    bool OnListKey(InputKey key) override;

private:
    // "@offset" alone: only the field is shown and the offset goes to the tab shown now.
    bool IsOffsetOnly() const { return !tagMode && hasOffset && fileFilter.empty(); }
    // Hides the switcher and forgets the input, without restoring anything.
    void Dismiss();
    // Gives the list `count` rows with `selection`, scrolls it to the top and previews.
    void ShowRows(size_t count, int selection);
    // Fetches the tags when the document shown is not the one they were fetched for.
    void FetchTags();
    bool TabsChanged() const;
    std::wstring TabPath(int tab) const;
    void DrawTagRow(const Geometry& g, const TagItem& tag, size_t row, int y, bool selected);
    void DrawTabRow(const Geometry& g, int tab, int y, bool selected);

    // The documents of the tabs at Open, by index: a change means the indices are stale.
    std::vector<File*> tabsAtOpen;
    // The document that `tagItems` belong to; fetched tags are reused while it stays shown.
    bool tagsFetched = false;
    int tagsTab = -1;
    File* tagsFile = nullptr;
};

}  // namespace wqz_nimbrel
