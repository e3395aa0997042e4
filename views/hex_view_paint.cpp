// The frame: metrics and column geometry, then background, tag regions, edited bytes, search hits
// or other occurrences of the selection, the selection, the rows, the tag labels, the append
// position and the scroll bar, in that order.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "core/file.h"
#include "core/tag_engine.h"
#include "ui/framework/control.h"
#include "ui/framework/scrollbar.h"
#include "views/hex_view.h"

namespace wqz_nimbrel {

namespace {

// The two digits and the text character of every byte value, made once.
const std::array<std::wstring, 256>& HexDigitTexts() {
    static const std::array<std::wstring, 256> texts = [] {
        std::array<std::wstring, 256> t;
        static const wchar_t kDigits[] = L"0123456789abcdef";
        // High nibble first, then low nibble, in lower case: byte 0xA7 becomes a7 and 0x05 becomes
        // 05.
        for (int b = 0; b < 256; ++b) t[b] = std::wstring{kDigits[b >> 4], kDigits[b & 0xF]};
        return t;
    }();
    return texts;
}

const std::array<std::wstring, 256>& CharTexts() {
    static const std::array<std::wstring, 256> texts = [] {
        std::array<std::wstring, 256> t;
        for (int b = 0; b < 256; ++b) t[b] = std::wstring(1, PrintableChar(static_cast<uint8_t>(b)));
        return t;
    }();
    return texts;
}

}  // namespace

int HexView::LineHeight() const {
    // Without a control the height is 16. Otherwise it is measured on Wp, a sample with a tall
    // letter and a descending one, and kept at 1 or more because the row arithmetic divides by it.
    if (!control) return 16;
    return std::max(1, control->GetTextHeight(L"Wp", style.fontName, style.fontSize));
}

int HexView::CharWidth() const {
    // The rounded width of W is taken as the width of every cell of the grid. It is kept at 1 or
    // more, since byteAtHexX divides by it.
    if (!control) return 7;
    const float width = control->GetTextWidthF(L"W", style.fontName, style.fontSize, false);
    return std::max(1, static_cast<int>(std::lround(width)));
}

void HexView::UpdateColumnWidths() {
    const int cw = CharWidth();
    auto clamp16 = [](int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 0xFFFF)); };
    // Offsets of 2^32 and more print more digits; the column grows with them.
    if (control)
        offsetColumnWidth =
            clamp16(control->GetTextWidth(OffsetWidthSample(fileSize), style.fontName, style.fontSize, false));
    // One gap cell between groups. With 16 bytes per row, groupSize 4 gives 4 groups, 3 gaps and
    // 35 cells; groupSize 1 gives 15 gaps and 47 cells, which is 329 pixels at cw 7. A groupSize
    // of 0 counts as 1.
    const unsigned groups = bytesPerRow / std::max<unsigned>(groupSize, 1);
    const unsigned gaps = groups >= 2 ? groups - 1 : 0;
    hexColumnWidth = clamp16(static_cast<int64_t>(cw) * (2 * bytesPerRow + gaps));
    textColumnWidth = clamp16(static_cast<int64_t>(cw) * bytesPerRow);
}

HexLayout HexView::Layout() const {
    HexLayout l;
    l.cw = CharWidth();
    l.lh = LineHeight();
    l.margin = margin;
    l.bytesPerRow = bytesPerRow;
    l.groupSize = std::max<unsigned>(groupSize, 1);
    // Each column starts where the previous one and its gap end: with margin 8, indent 0, an
    // offset width of 100 and gaps of 16, hexX is 124.
    l.offsetX = margin + offsetIndent;
    l.hexX = l.offsetX + offsetColumnWidth + offsetGap;
    l.textX = l.hexX + hexColumnWidth + hexGap;
    l.labelX = l.textX + textColumnWidth + labelGap;
    l.hexColumnWidth = hexColumnWidth;
    l.textColumnWidth = textColumnWidth;
    return l;
}

// Indexes the engine's tags by start, so that a frame can reach the tags it shows without walking
// the whole list. It also records which list the order was made from.
void HexView::RebuildTagOrder() {
    const EvaluatedTagList* list = tagEngine->GetTags();
    sortedTags.clear();
    if (list) {
        sortedTags.reserve(list->tags.size());
        for (size_t i = 0; i < list->tags.size(); ++i)
            sortedTags.push_back({list->tags[i].start, list->tags[i].end, static_cast<uint32_t>(i)});
        // Stable, so of two tags with one start the later in the schema paints on top.
        std::stable_sort(sortedTags.begin(), sortedTags.end(),
                         [](const SortedTag& a, const SortedTag& b) { return a.start < b.start; });
    }
    // Built even when there is no list, so a cleared engine leaves an empty index rather than one
    // over old positions.
    tagIndex.build(sortedTags.size(), [&](size_t p) { return sortedTags[p].end; });
    sortedFrom = list;
    sortedCount = list ? list->tags.size() : 0;
    sortedData = list ? list->tags.data() : nullptr;
}

void HexView::EvaluateTags() {
    if (!file) return;
    // The order is rebuilt only when the engine evaluated again.
    const bool staleBefore = tagEngine->isStale();
    tagEngine->evaluate(file);
    const EvaluatedTagList* list = tagEngine->GetTags();
    // sortedTags holds indices into the list, so a stale engine, or any change of list object,
    // length or storage, calls for a new order.
    if (staleBefore || list != sortedFrom || (list && (list->tags.size() != sortedCount || list->tags.data() != sortedData)))
        RebuildTagOrder();
}

bool HexView::repaint(File* document) {
    file = document;
    // Without a document or a control nothing is drawn and the result is false.
    if (!file || !control) return false;
    RefreshFileSize();
    UpdateColumnWidths();
    const HexLayout layout = Layout();
    const int lh = layout.lh;
    const uint64_t bpr = bytesPerRow;
    // Rows are rounded up: 40 bytes at 16 per row give 2 full rows and a third row holding 8.
    const uint64_t totalRows = fileSize / bpr + (fileSize % bpr ? 1 : 0);
    frame.width = static_cast<int>(control->GetWidth());
    frame.height = static_cast<int>(control->GetHeight());

    Scrollbar* bar = GetScrollbar();
    if (bar) {
        // The content first, so that a scroll to a new last row is not clamped to the old one.
        const bool appendRow = caretPos >= fileSize && fileSize % bpr == 0;
        const uint64_t rows = totalRows + (appendRow ? 1 : 0);
        bar->SetContentHeight(rows * static_cast<uint64_t>(lh) + 2u * margin);

        if (ensureCaretVisible) {
            ensureCaretVisible = false;
            const int64_t y = HexRowTop(caretPos / bpr, lh, 0, 0);
            const int64_t pos = bar->GetScrollPos();
            // Whole rows inside the margins, in pixels: a height of 300, margin 8 and lh 16 give
            // 284 / 16 = 17 rows, which is 272 pixels.
            const int64_t visible = std::max(0, (frame.height - 2 * margin) / lh * lh);
            // If the caret row is above the view, scroll to its top. If it is below, scroll so its
            // bottom meets the last whole row: with pos 100, y 400, lh 16 and visible 272, the
            // target is 144.
            if (y < pos)
                StartScrollAnimation(y);
            else if (pos + visible < y + lh)
                StartScrollAnimation(y + lh - visible);
        }
        if (scrollAnimating) bar->SetScrollPos(std::llround(AnimatedScrollValue()));
    }

    EvaluateTags();
    const EvaluatedTagList* list = tagEngine->GetTags();

    // Visible rows: one above the top for the row cut by it, down to the last row that shows.
    const int64_t pos = ScrollPos();
    frame.scrollPos = pos;
    uint64_t firstRow = static_cast<uint64_t>(pos / lh);
    if (firstRow > 0) --firstRow;
    const int64_t reach = pos + frame.height - margin;
    // Worked through: pos 100, lh 16, height 300 and margin 8 give firstRow 5 and reach 392. So
    // lastRow is 25, exclusive, before it is clamped to the rows the document has.
    uint64_t lastRow = reach > 0 ? static_cast<uint64_t>((reach + lh - 1) / lh) : 0;
    lastRow = std::min(lastRow, totalRows);
    firstRow = std::min(firstRow, lastRow);
    frame.firstRow = firstRow;
    frame.lastRow = lastRow;
    frame.firstByte = firstRow * bpr;
    frame.endByte = lastRow * bpr;
    // The read stops at the document's end, since the last row may be partial. The max keeps the
    // size from wrapping below zero.
    const uint64_t readEnd = std::max(frame.firstByte, std::min(frame.endByte, fileSize));
    frame.bytes.assign(static_cast<size_t>(readEnd - frame.firstByte), 0);
    // One read per frame. The row text and the occurrence search both index into these bytes by
    // offset minus firstByte.
    if (!frame.bytes.empty()) file->readBytes(frame.firstByte, frame.bytes.data(), frame.bytes.size());

    control->DrawRect(style.bgColor, 0, 0, frame.width, frame.height);
    control->PushClipRect(0, 0, frame.width, frame.height);

    if (list) {
        tagIndex.forEachOverlapping(
            frame.firstByte, frame.endByte, [&](size_t p) { return sortedTags[p].start; },
            [&](size_t p) { return sortedTags[p].end; },
            [&](size_t p) {
                const EvaluatedTag& tag = list->tags[sortedTags[p].index];
                uint32_t colour = tag.entity ? tag.entity->color : 0;
                // A tag with no entity, or with an entity colour of 0, gets the style's default
                // tag background.
                if (colour == 0) colour = style.tagDefBgColor;
                PaintRegion(layout, tag.start, tag.end, colour, colour, 0.0f, 0);
            });
    }

    for (const ModifiedRange& run : file->getModifiedRanges(frame.firstByte, frame.endByte))
        PaintRegion(layout, run.start, run.end, style.modifiedByteBgColor, style.modifiedByteBgColor, 0.0f, 0);

    // When search hits are shown and present, they take the place of the selection's occurrences;
    // the two are never painted in one frame.
    if (showSearchHighlights && !searchHighlights.empty())
        PaintSearchHits(layout);
    else
        PaintOccurrences(layout);

    if (selectionStart < selectionEnd) {
        if (searchSelectionMode) {
            PaintRegion(layout, selectionStart, selectionEnd, style.searchSelectionBgColor, style.searchSelectionBgColor,
                        1.0f, style.searchSelectionBorderColor);
        } else {
            const uint32_t hexColour = activeColumn == 0 ? style.selectionActiveBgColor : style.selectionInactiveBgColor;
            const uint32_t textColour = activeColumn == 1 ? style.selectionActiveBgColor : style.selectionInactiveBgColor;
            PaintRegion(layout, selectionStart, selectionEnd, hexColour, textColour, 0.0f, 0);
        }
    }

    PaintRows(layout);
    PaintLabels(layout);
    control->PopClipRect();

    if (caretPos >= fileSize) PaintAppendCell(layout);
    if (bar) bar->Draw();
    return true;
}

void HexView::PaintRegion(const HexLayout& layout, uint64_t from, uint64_t to, uint32_t hexColour,
                          uint32_t textColour, float outlineWidth, uint32_t outlineColour) {
    RegionShape hex, text;
    // False when the range is empty or has no row among the visible rows; nothing is drawn then.
    if (!ComputeRegionShapes(layout, from, to, frame.firstRow, frame.lastRow, frame.scrollPos, hex, text)) return;
    auto draw = [&](const RegionShape& shape, uint32_t colour) {
        if (shape.isRect)
            control->DrawRoundedRect(colour, shape.x, shape.y, shape.w, shape.h, style.cornerRadius, outlineWidth,
                                     outlineColour);
        else
            control->DrawPath(colour, shape.points, shape.count, style.cornerRadius, outlineWidth, outlineColour);
    };
    draw(hex, hexColour);
    draw(text, textColour);
}

void HexView::PaintSearchHits(const HexLayout& layout) {
    const uint64_t limit = std::min(fileSize, frame.endByte);
    searchIndex.forEachOverlapping(
        frame.firstByte, limit, [&](size_t p) { return searchHighlights[p].first; },
        [&](size_t p) {
            const auto& hit = searchHighlights[p];
            // The end saturates at 2^64-1 instead of wrapping: a hit at 2^64-4 with length 10 ends
            // at 2^64-1.
            return hit.first + std::min<uint64_t>(hit.second, ~uint64_t{0} - hit.first);
        },
        [&](size_t p) {
            const auto& hit = searchHighlights[p];
            PaintRegion(layout, hit.first, hit.first + std::min<uint64_t>(hit.second, ~uint64_t{0} - hit.first),
                        style.searchMatchBgColor, style.searchMatchBgColor, 1.0f, style.searchMatchBorderColor);
        });
}

void HexView::PaintOccurrences(const HexLayout& layout) {
    // style.highlightMatches is both the switch and the shortest selection whose occurrences get
    // marked. Selections of more than 64 bytes, the size of pattern, are never searched.
    if (style.highlightMatches == 0 || selectionEnd <= selectionStart) return;
    const uint64_t n = selectionEnd - selectionStart;
    if (n < style.highlightMatches || n > 64) return;
    // A selection that takes in the append position holds a byte that does not exist.
    if (selectionEnd > fileSize) return;
    uint8_t pattern[64];
    if (file->readBytes(selectionStart, pattern, static_cast<size_t>(n)) != n) return;
    const uint64_t limit = std::min(fileSize, frame.endByte);
    const uint8_t* visible = frame.bytes.data();
    uint64_t at = frame.firstByte;
    // at + n never passes limit, which is the end of frame.bytes, so memcmp stays inside the
    // visible bytes.
    while (at + n <= limit) {
        // Windows that overlap the selection itself are skipped by jumping past it.
        if (at < selectionEnd && at + n > selectionStart) {
            at = selectionEnd;
            continue;
        }
        if (std::memcmp(visible + (at - frame.firstByte), pattern, static_cast<size_t>(n)) == 0) {
            PaintRegion(layout, at, at + n, 0, 0, 1.0f, style.selectionMatchBorderColor);
            // Matches do not overlap: with aa selected elsewhere, the bytes aaaa get marks at 0
            // and 2, not at 1.
            at += n;
        } else {
            ++at;
        }
    }
}

void HexView::PaintRows(const HexLayout& l) {
    const auto& hexTexts = HexDigitTexts();
    const auto& charTexts = CharTexts();
    const uint64_t bpr = bytesPerRow;
    const bool searchSel = searchSelectionMode;
    for (uint64_t r = frame.firstRow; r < frame.lastRow; ++r) {
        const int y = static_cast<int>(HexRowTop(r, l.lh, l.margin, frame.scrollPos));
        const uint64_t rowStart = r * bpr;
        control->Text(FormatOffset(rowStart), style.editorTextColor, l.offsetX, y, style.fontName, style.fontSize,
                      false);
        // The last row may be partial: with 40 bytes, row 2 starts at 32 and shows 8 bytes.
        const unsigned count = static_cast<unsigned>(std::min<uint64_t>(bpr, fileSize - rowStart));
        const uint8_t* bytes = frame.bytes.data() + (rowStart - frame.firstByte);
        for (unsigned i = 0; i < count; ++i) {
            const uint8_t b = bytes[i];
            const uint64_t offset = rowStart + i;
            uint32_t colour = style.editorTextColor;
            if (searchSel && offset >= selectionStart && offset < selectionEnd)
                colour = style.searchSelectionTextColor;
            else if (style.highlightZeroBytes && b == 0)
                colour = style.zeroBytesTextColor;
            control->Text(hexTexts[b], colour, l.hexCellLeft(i), y, style.fontName, style.fontSize, false);
            control->Text(charTexts[b], colour, l.textCellLeft(i), y, style.fontName, style.fontSize, false);
        }
    }
}

void HexView::PaintAppendCell(const HexLayout& l) {
    const uint64_t bpr = bytesPerRow;
    const int64_t y = HexRowTop(fileSize / bpr, l.lh, l.margin, frame.scrollPos);
    // Far above or below the view, nothing of it shows.
    if (y <= -l.lh || y >= frame.height) return;
    const int top = static_cast<int>(y);
    const unsigned column = static_cast<unsigned>(fileSize % bpr);
    // A new row is not among the rows PaintRows prints, since totalRows stops before it, so its
    // offset is printed here.
    if (column == 0)
        control->Text(FormatOffset(fileSize), style.editorTextColor, l.offsetX, top, style.fontName, style.fontSize,
                      false);
    // The cell sits in the active column: one character wide in the text column, two digits wide
    // in the hex column. With 40 bytes at 16 per row, it is cell 8 of row 2.
    if (activeColumn == 1)
        control->DrawRoundedRect(style.selectionActiveBgColor, l.textCellLeft(column), top, l.cw, l.lh,
                                 style.cornerRadius, 0.0f, 0);
    else
        control->DrawRoundedRect(style.selectionActiveBgColor, l.hexCellLeft(column), top, 2 * l.cw, l.lh,
                                 style.cornerRadius, 0.0f, 0);
}

}  // namespace wqz_nimbrel
