/*
 * Draws the switcher box and its rows in both modes. BoxHeight and Draw share IsOffsetOnly: a bare
 * "@offset" shows only the input band. Otherwise the list is drawn, and an empty list gets a
 * message chosen by mode and input. DrawRow dispatches on tagMode, either to DrawTagRow (name,
 * value, then offset and size) or to DrawTabRow (modified mark, title, an "active" label on the
 * starting tab, then the document path). Highlights use the positions stored by FilterFiles and
 * FilterTags, and second lines use the smaller font.
 */
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "core/file.h"
#include "ui/controls/list_view.h"
#include "ui/controls/tab_bar.h"
#include "ui/framework/control.h"
#include "views/navigation/file_switcher.h"

namespace wqz_nimbrel {

namespace {

constexpr unsigned kLineOffset = 8;     // first line below the row's top
constexpr unsigned kSecondLine = 16;    // second line below the first
constexpr unsigned kEmptyTextTop = 6;   // empty-list text below the list's top

// The second line is two points smaller, but never below one point.
uint8_t SecondLineSize(uint8_t size) { return size < 3 ? size : static_cast<uint8_t>(size - 2); }

std::wstring TagPlace(const FileSwitcher::TagItem& tag) {
    char text[64];
    // The buffer fits any values: 16 hex and 20 decimal digits plus the fixed text is under 64
    // bytes. Offset 4096 with size 16 gives "offset 0x1000, size 16".
    std::snprintf(text, sizeof text, "offset 0x%" PRIX64 ", size %" PRIu64, tag.offset, tag.size);
    // Widening char by char is exact, because the formatted text is ASCII.
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

}  // namespace

int FileSwitcher::BoxHeight() {
    const int frame = Scaled(kFieldBand) + 2 * Scaled(kMargin);
    if (IsOffsetOnly()) return frame;
    // The sum is taken in int64_t so that a tall list cannot overflow int before the cap.
    const int64_t content = static_cast<int64_t>(listView->GetTotalContentHeight()) + frame;
    const int height = static_cast<int>(std::min<int64_t>(content, Scaled(kMaxBoxHeight)));
    // The box is never shorter than one row, which leaves room for the empty-list message.
    return std::max(height, frame + static_cast<int>(GetItemHeight(0)));
}

void FileSwitcher::Draw() {
    if (!isOpen || !control || !tabBar) return;
    const Geometry g = ComputeGeometry();
    DrawFrame(g);
    if (IsOffsetOnly()) return;
    DrawRows(g);
    if (RowCount() > 0) return;
    const wchar_t* text = nullptr;
    if (tagMode) {
        // File mode says "No files open" only on empty input, because empty input lists every tab
        // whenever any exist.
        text = tagFilter.empty() ? L"No tags in this file" : L"No matching tags";
    } else {
        text = inputText.empty() ? L"No files open" : L"No matching files";
    }
    control->Text(text, style.placeholderColor, g.boxX + 2 * Scaled(kMargin), g.listTop + Scaled(kEmptyTextTop),
                  style.fontName, style.fontSize, false);
}

void FileSwitcher::DrawRow(const Geometry& g, int row, int y, bool selected) {
    const size_t r = static_cast<size_t>(row);
    if (tagMode) {
        // The row index is also the ranking's row, so the tag's match positions are looked up by
        // it.
        DrawTagRow(g, tagItems[filteredTags[r]], r, y, selected);
    } else {
        DrawTabRow(g, filteredTabs[r], y, selected);
    }
}

void FileSwitcher::DrawTagRow(const Geometry& g, const TagItem& tag, size_t row, int y, bool selected) {
    const int x = g.boxX + 2 * Scaled(kMargin);
    const int top = y + Scaled(kLineOffset);
    const uint32_t description = selected ? style.descriptionSelectedColor : style.descriptionColor;
    int end = 0;
    if (!tagFilter.empty()) {
        // The highlighted draw returns where the name ends, so the value can follow it; the plain
        // branch measures the width for the same purpose.
        end = DrawTextWithHighlight(tag.name, tagMatchPositions.PositionsOf(row), style.textColor, style.matchColor, x,
                                    top, style.fontName, style.fontSize);
    } else {
        control->Text(tag.name, style.textColor, x, top, style.fontName, style.fontSize, false);
        end = x + control->GetTextWidth(tag.name, style.fontName, style.fontSize, false);
    }
    if (!tag.value.empty())
        control->Text(tag.value, description, end + Scaled(kMargin), top, style.fontName, style.fontSize, false);
    control->Text(TagPlace(tag), description, x, top + Scaled(kSecondLine), style.fontName,
                  SecondLineSize(style.fontSize), false);
}

void FileSwitcher::DrawTabRow(const Geometry& g, int tab, int y, bool selected) {
    const Tab& t = tabBar->GetTab(tab);
    int x = g.boxX + 2 * Scaled(kMargin);
    const int top = y + Scaled(kLineOffset);
    if (t.modified) {
        const std::wstring dot = L"\u25CF ";
        control->Text(dot, style.textColor, x, top, style.fontName, style.fontSize, false);
        // The modified mark shifts the title right by the mark's measured width.
        x += control->GetTextWidth(dot, style.fontName, style.fontSize, false);
    }
    auto titleMatch = titleMatchPositions.find(tab);
    if (titleMatch != titleMatchPositions.end()) {
        DrawTextWithHighlight(t.title, titleMatch->second, style.textColor, style.matchColor, x, top, style.fontName,
                              style.fontSize);
    } else {
        control->Text(t.title, style.textColor, x, top, style.fontName, style.fontSize, false);
    }
    // The label marks the tab the switcher started from, not the tab being previewed.
    if (tab == startTab) {
        const std::wstring active = L"active";
        const int width = control->GetTextWidth(active, style.fontName, style.fontSize, false);
        control->Text(active, style.shortcutColor, g.listLeft + g.rowWidth - Scaled(kMargin) - width, top,
                      style.fontName, style.fontSize, false);
    }
    // A tab without a document gets no second line.
    if (!t.file) return;
    const uint32_t description = selected ? style.descriptionSelectedColor : style.descriptionColor;
    const std::wstring path = TabPath(tab);
    const uint8_t size = SecondLineSize(style.fontSize);
    // The path starts at the row's left margin, not after the modified mark.
    const int pathX = g.boxX + 2 * Scaled(kMargin);
    auto pathMatch = pathMatchPositions.find(tab);
    if (pathMatch != pathMatchPositions.end()) {
        DrawTextWithHighlight(path, pathMatch->second, description, style.descriptionMatchColor, pathX,
                              top + Scaled(kSecondLine), style.fontName, size);
    } else {
        control->Text(path, description, pathX, top + Scaled(kSecondLine), style.fontName, size, false);
    }
}

}  // namespace wqz_nimbrel
