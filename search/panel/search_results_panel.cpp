/*
 * Shows a find-all result list inside the given control: a header with the match count and a close
 * box, then a scrolled list of two-line rows. It keeps its own copy of the results and leaves
 * selection, hover and scrolling to a ListView. Keys and mouse reach the list through the handlers
 * here. A selection change or activation is reported through onResultSelected and
 * onResultIndexChanged. Draw records the panel's size from the control each time it runs, and
 * GetListHeight and the mouse handlers read that size, so hit tests follow the last drawn layout.
 */
#include "search/panel/search_results_panel.h"

#include <algorithm>
#include <cstdio>

#include "ui/framework/control.h"
#include "ui/framework/input_key.h"
#include "ui/controls/list_view.h"

namespace wqz_nimbrel {

namespace {

// Sizes in unscaled units, turned into pixels by Scaled (header font) or ScaledItem (row font).
constexpr float kHeader = 28;
constexpr float kInset = 6;
constexpr float kItemHeight = 40;
// Characters of a match's text shown before the preview is cut with an ellipsis.
constexpr size_t kPreviewChars = 20;

}  // namespace

SearchResultsPanel::SearchResultsPanel(Control* control) : control(control), list(std::make_unique<ListView>(control)) {
    list->itemHeight = static_cast<uint32_t>(ScaledItem(kItemHeight));
    // Both selection moves and activation go to SelectResult, so stepping with the keys reports
    // each match just as a click does.
    list->onSelectionChanged = [this](int i) { SelectResult(i); };
    list->onItemActivated = [this](int i) { SelectResult(i); };
}

SearchResultsPanel::~SearchResultsPanel() = default;

int SearchResultsPanel::Scaled(float v) const { return Control::ScaleToFont(v, style.fontSize); }
int SearchResultsPanel::ScaledItem(float v) const { return Control::ScaleToFont(v, style.itemFontSize); }

// Uses panelHeight from the last Draw, so it is 0 before the first draw. At a scale of 1, a height
// of 400 gives 400 - 28 - 6 = 366.
int SearchResultsPanel::GetListHeight() const {
    return std::max(0, static_cast<int>(panelHeight) - Scaled(kHeader) - Scaled(kInset));
}

int SearchResultsPanel::GetSelectedIndex() const { return list->selectedIndex; }

// Clears hover and scroll as well, so a hovered index or offset left from the previous list cannot
// mark a row of the new one.
void SearchResultsPanel::ResetList(int selection) {
    list->SetItemCount(results.size());
    list->SetSelectedIndex(selection);
    list->hovering = false;
    list->hoveredIndex = -1;
    list->ResetScroll();
}

void SearchResultsPanel::SetResults(const std::vector<SearchResult>& value, bool isTruncated) {
    results = value;
    truncated = isTruncated;
    // Selects the first row, if any, without calling SelectResult, so no callback fires here.
    ResetList(results.empty() ? -1 : 0);
}

void SearchResultsPanel::ClearResults() {
    results.clear();
    truncated = false;
    ResetList(-1);
}

void SearchResultsPanel::Open() {
    isOpen = true;
    ResetList(results.empty() ? -1 : 0);
}

void SearchResultsPanel::Close() {
    isOpen = false;
    if (onClose) onClose();
}

void SearchResultsPanel::SetSelectedResultIndex(int i) {
    // An index out of range is ignored. viewHeight is set before EnsureSelectedVisible because the
    // scroll needed depends on it.
    if (i < 0 || static_cast<size_t>(i) >= results.size()) return;
    list->SetSelectedIndex(i);
    list->viewHeight = static_cast<uint32_t>(GetListHeight());
    list->EnsureSelectedVisible();
}

void SearchResultsPanel::SelectResult(int i) {
    if (i < 0 || static_cast<size_t>(i) >= results.size()) return;
    const SearchResult& r = results[static_cast<size_t>(i)];
    // The offset and length go out first, then the index, for the search bar's counter.
    if (onResultSelected) onResultSelected(r.offset, r.length);
    if (onResultIndexChanged) onResultIndexChanged(i);
}

void SearchResultsPanel::SetStyle(const SearchResultsPanelStyle& value) {
    style = value;
    // Row height follows the item font, so it is recomputed whenever the style changes.
    list->itemHeight = static_cast<uint32_t>(ScaledItem(kItemHeight));
    list->SetItemCount(list->itemCount);  // the row tops follow the new height
}

void SearchResultsPanel::SetScrollbarStyle(const ScrollbarStyle& value) { list->SetScrollbarStyle(value); }

std::wstring SearchResultsPanel::NormFormTag(NormForm form) {
    switch (form) {
        case NormForm::NFC: return L"NFC";
        case NormForm::NFD: return L"NFD";
        case NormForm::NFKC: return L"NFKC";
        case NormForm::NFKD: return L"NFKD";
        // A form without a tag gives an empty string, and SecondLine then prints no tag.
        default: return L"";
    }
}

std::wstring SearchResultsPanel::FirstLine(const SearchResult& r) {
    wchar_t offset[24];
    // At least eight hex digits, zero-padded: offset 0x1A2B gives "0x00001A2B". A full 64-bit
    // value needs 19 characters, which fits the buffer.
    swprintf(offset, 24, L"0x%08llX", static_cast<unsigned long long>(r.offset));
    std::wstring line = offset;
    // "exact" takes precedence. "case" appears only when the match is neither exact nor
    // sameIgnoringDiacritics; otherwise nothing is added.
    if (r.exact) line += L"  exact";
    else if (!r.sameIgnoringDiacritics) line += L"  case";
    return line;
}

std::wstring SearchResultsPanel::SecondLine(const SearchResult& r) {
    std::wstring line = std::to_wstring(r.length) + L" bytes";
    if (!r.encodingLabel.empty()) line += L"  " + r.encodingLabel;
    if (!r.displayText.empty()) {
        line += L"  ";
        const std::wstring tag = NormFormTag(r.detectedForm);
        if (!tag.empty()) line += tag + L" ";
        std::wstring preview = r.displayText;
        // A 25-character text keeps its first 20 characters plus "…".
        if (preview.size() > kPreviewChars) preview = preview.substr(0, kPreviewChars) + L"\u2026";
        line += L"\u00AB" + preview + L"\u00BB";
    }
    return line;
}

void SearchResultsPanel::Draw() {
    if (!isOpen || !control) return;
    // The panel always fills the control, so its origin is 0,0 and its size is read again on every
    // draw.
    panelX = panelY = 0;
    panelWidth = control->GetWidth();
    panelHeight = control->GetHeight();
    const int w = static_cast<int>(panelWidth), h = static_cast<int>(panelHeight);
    control->DrawRect(style.bgColor, panelX, panelY, w, h);
    control->DrawRect(style.selectionColor, panelX, panelY, 1, h);
    // A truncated search shows its count as a lower bound, e.g. "Results (1000+)".
    std::wstring count = std::to_wstring(results.size()) + (truncated ? L"+" : L"");
    control->Text(L"Results (" + count + L")", style.textColor, panelX + Scaled(kInset), panelY + Scaled(kInset),
                  style.fontName, style.fontSize, false);
    control->Text(L"X", style.textColor, panelX + w + Scaled(3) - Scaled(kInset) - Scaled(16), panelY + Scaled(kInset),
                  style.fontName, style.fontSize, false);

    const int top = panelY + Scaled(kHeader);
    const int listHeight = GetListHeight();
    const unsigned view = static_cast<unsigned>(listHeight);
    const bool scrollbar = list->NeedsScrollbar(view);
    // When a scrollbar is shown, rows give up its 6 DPI pixels plus one more inset.
    const int rowWidth = scrollbar ? w - 2 * Scaled(kInset) - Control::ScaleToDpi(6) - Scaled(kInset)
                                   : w - 2 * Scaled(kInset);
    const int64_t p = list->GetScrollPos();
    control->PushClipRect(panelX, top, w, listHeight);
    const uint32_t grey = Control::GetColorFromRGBA(160, 160, 160, 255);
    // Drawing starts at the row under the scroll position. A negative result from GetItemAtY is
    // clamped to the first row.
    for (int i = std::max(0, list->GetItemAtY(p)); i >= 0 && static_cast<size_t>(i) < results.size(); ++i) {
        // Row top in panel coordinates: with top 28, row Y 80 and scroll 60, the row is drawn at
        // 48.
        const int64_t t = top + static_cast<int64_t>(list->GetItemY(static_cast<size_t>(i))) - p;
        const int rowHeight = static_cast<int>(list->GetHeightForItem(static_cast<size_t>(i)));
        // Rows wholly above the list are skipped; the first row starting below the panel ends the
        // loop.
        if (t + rowHeight <= top) continue;
        if (t >= panelY + h) break;
        const int y = static_cast<int>(t);
        if (i == list->selectedIndex) {
            control->DrawRoundedRect(style.selectionColor, panelX + Scaled(kInset), y, rowWidth, rowHeight,
                                     style.cornerRadius, 0, 0);
        } else if (list->hovering && i == list->hoveredIndex) {
            control->DrawRoundedRect(Control::GetColorFromRGBA(180, 180, 180, 60), panelX + Scaled(kInset), y,
                                     rowWidth, rowHeight, style.cornerRadius, 0, 0);
        }
        const SearchResult& r = results[static_cast<size_t>(i)];
        const int textX = panelX + Scaled(kInset) + Scaled(4);
        control->Text(FirstLine(r), style.textColor, textX, y + ScaledItem(2), style.itemFontName, style.itemFontSize,
                      false);
        control->Text(SecondLine(r), grey, textX, y + ScaledItem(20), style.itemFontName, style.itemFontSize, false);
    }
    control->PopClipRect();
    if (scrollbar) {
        list->DrawScrollbar(panelX + w - Scaled(kInset) - Control::ScaleToDpi(6), top,
                            static_cast<unsigned>(Control::ScaleToDpi(6)),
                            static_cast<unsigned>(std::max(0, listHeight - Scaled(kInset))), view);
    }
}

// Tests against the control's own position and size, not the panel fields that Draw sets.
bool SearchResultsPanel::HitTest(int x, int y) const {
    if (!isOpen || !control) return false;
    const int left = control->GetPosX(), top = control->GetPosY();
    return x >= left && x < left + static_cast<int>(control->GetWidth()) && y >= top &&
           y < top + static_cast<int>(control->GetHeight());
}

bool SearchResultsPanel::OnKeyDown(InputKey key) {
    if (!isOpen) return false;
    if (key == InputKey::Escape) {
        Close();
        return true;
    }
    return list->OnKeyDown(key);
}

bool SearchResultsPanel::OnMouseDown(int x, int y, int button) {
    if (!isOpen || button != 0) return false;
    // The scrollbar gets the press first, so a press on it never selects a row.
    if (list->ScrollbarOnMouseDown(x, y, button)) return true;
    const int box = Scaled(16);
    // The close box is a Scaled(16) square inset from the top right, tested with inclusive edges.
    const int boxX = panelX + static_cast<int>(panelWidth) - Scaled(kInset) - box, boxY = panelY + Scaled(kInset);
    if (x >= boxX && x <= boxX + box && y >= boxY && y <= boxY + box) {
        Close();
        return true;
    }
    const int top = panelY + Scaled(kHeader);
    // A press on the header is consumed so it does not fall through to whatever lies under the
    // panel.
    if (y < top) return true;  // the header takes the press and does nothing
    // The point is made list-local by removing the panel's left edge plus an inset, and the header
    // height.
    return list->OnMouseDown(x - panelX - Scaled(kInset), y - top, static_cast<unsigned>(GetListHeight()));
}

bool SearchResultsPanel::OnMouseUp(int x, int y, int button) {
    if (!isOpen) return false;
    // The release is consumed whenever the panel is open, whether or not a drag was running.
    list->ScrollbarOnMouseUp(x, y, button);
    return true;
}

bool SearchResultsPanel::OnMouseMove(int x, int y) {
    if (!isOpen) return false;
    // An active scrollbar drag takes every move, even outside the panel.
    if (list->scrollbar->IsDragging()) {
        list->ScrollbarOnMouseMove(x, y);
        return true;
    }
    if (x < 0 || y < 0 || x >= static_cast<int>(panelWidth) || y >= static_cast<int>(panelHeight)) {
        const bool had = list->hovering;
        list->hovering = false;
        list->hoveredIndex = -1;
        // Leaving the panel clears hover. It returns true only if a hover was showing, which tells
        // the caller a redraw is needed.
        return had;
    }
    const int top = panelY + Scaled(kHeader);
    // Moves over the header leave hover unchanged and are not claimed.
    if (y < top) return false;
    return list->OnMouseMove(x - panelX - Scaled(kInset), y - top, static_cast<unsigned>(GetListHeight()));
}

bool SearchResultsPanel::OnMouseScroll(float delta, bool) { return OnScroll(delta); }

bool SearchResultsPanel::OnScroll(float delta) {
    if (!isOpen) return false;
    // Always at once: the list is browsed by the wheel, never animated.
    list->OnScroll(delta, true);
    return true;
}

}  // namespace wqz_nimbrel
