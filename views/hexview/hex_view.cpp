/*
 * Binds a hex view to a file and keeps its caret state inside it: a caret, an anchor and a
 * half-open selection [selectionStart, selectionEnd), where an offset equal to the file size is
 * the append position and selects [size, size + 1). fileSize is a cache that RefreshFileSize
 * re-reads, so methods that clamp offsets refresh it first. SetFile and RestoreState pull offsets
 * into the current document through ClampToDocument, SetSelection also scrolls the caret's row
 * into view, and the schema calls forward to the tag engine the view owns.
 */
#include "views/hexview/hex_view.h"

#include <algorithm>
#include <cstdio>

#include "core/file.h"
#include "core/tag_engine.h"
#include "ui/framework/control.h"
#include "ui/framework/scrollbar.h"
#include "ui/controls/tab_state.h"

namespace wqz_nimbrel {

// Creates the tag engine that the destructor deletes, and computes the column widths once so they
// hold numbers before the first paint or press.
HexView::HexView(Control* control)
    : BaseControl(control), tagEngine(new TagEngine()) {
    focused = true;
    focusOrder = 0;
    if (control) control->SetBaseControl(this);
    UpdateColumnWidths();
}

HexView::~HexView() {
    // The keep-alive animation's completion points at this view.
    if (animationManager && scrollAnimId != 0) animationManager->Cancel(scrollAnimId);
    // Unhooks only while the control still points at this view, so another view attached since
    // stays in place.
    if (control && control->GetBaseControl() == this) control->SetBaseControl(nullptr);
    delete tagEngine;
}

void HexView::RefreshFileSize() { fileSize = file ? file->getSize() : 0; }

namespace {

// Pulls a caret, a selection and an anchor into a document of `size` bytes: every offset to at
// most the append position, the selection's end to at most one past it, and never before the
// selection's start.
void ClampToDocument(uint64_t size, uint64_t& caret, uint64_t& start, uint64_t& end, uint64_t& anchor) {
    caret = std::min(caret, size);
    start = std::min(start, size);
    anchor = std::min(anchor, size);
    // An end of size + 1 is kept, as it selects the append position; anything further falls back
    // to size, or to 1 for an empty file. Example: size 10, end 15 gives 10.
    if (end > size + 1) end = size == 0 ? 1 : size;
    end = std::max(end, start);
}

}  // namespace

void HexView::SetFile(File* newFile) {
    file = newFile;
    RefreshFileSize();
    nibblePhase = 0;
    tagEngine->invalidate();
    ClampToDocument(fileSize, caretPos, selectionStart, selectionEnd, anchor);
}

void HexView::SaveState(TabState& state) const {
    state.caretPos = caretPos;
    state.selectionStart = selectionStart;
    state.selectionEnd = selectionEnd;
    state.anchor = anchor;
    state.activeColumn = activeColumn;
    state.nibblePhase = nibblePhase;
    state.dragging = dragging;
    if (Scrollbar* bar = GetScrollbar()) {
        state.scrollPos = bar->GetScrollPos();
        state.contentHeight = static_cast<int64_t>(bar->GetContentHeight());
    }
    state.schemaPath = tagEngine->GetSchemaFilePath();
}

void HexView::RestoreState(const TabState& state) {
    caretPos = state.caretPos;
    selectionStart = state.selectionStart;
    selectionEnd = state.selectionEnd;
    anchor = state.anchor;
    activeColumn = state.activeColumn ? 1 : 0;
    nibblePhase = state.nibblePhase ? 1 : 0;
    // The button that began a saved drag was released long ago.
    dragging = false;
    // The file may have shrunk since the save, so its size is re-read before the offsets are
    // clamped to it.
    RefreshFileSize();
    ClampToDocument(fileSize, caretPos, selectionStart, selectionEnd, anchor);
    if (Scrollbar* bar = GetScrollbar()) {
        // A negative saved height becomes 0 before the unsigned cast, which would otherwise turn
        // it into a huge height.
        bar->SetContentHeight(static_cast<uint64_t>(std::max<int64_t>(state.contentHeight, 0)));
        bar->SetScrollPos(state.scrollPos);
    }
    ensureCaretVisible = false;
    if (!state.schemaPath.empty())
        tagEngine->LoadSchemaFromFile(state.schemaPath);
    else
        tagEngine->freeAll();
}

// a and b are inclusive byte offsets in either order. Example, 100-byte file: (30, 10) gives [10,
// 31), (5, 500) gives [5, 100), and a lo of 500 puts the caret on byte 99.
void HexView::SetSelection(uint64_t a, uint64_t b) {
    searchSelectionMode = false;
    RefreshFileSize();
    const uint64_t lo = std::min(a, b);
    const uint64_t hi = std::max(a, b);
    if (fileSize == 0) {
        // Nothing to select but the append position.
        caretPos = selectionStart = anchor = 0;
        selectionEnd = 1;
    } else {
        selectionEnd = hi >= fileSize ? fileSize : hi + 1;
        caretPos = selectionStart = anchor = lo >= fileSize ? fileSize - 1 : lo;
    }

    Scrollbar* bar = GetScrollbar();
    const int lh = LineHeight();
    if (!bar || !control) return;
    // While a scroll animates its target stands for the position, so repeated calls compare with
    // where the view is heading.
    const double reference = scrollAnimating ? scrollAnimTarget : static_cast<double>(bar->GetScrollPos());
    const int64_t y = static_cast<int64_t>(caretPos / bytesPerRow) * lh;
    // The band is the height less both margins, cut to whole rows, at least one. Example: height
    // 400, margin 8, lh 16 gives 384 px, 24 rows.
    int h = static_cast<int>(control->GetHeight()) - 2 * margin;
    if (h <= 0) h = static_cast<int>(control->GetHeight());
    const int64_t band = static_cast<int64_t>(std::max(1, h / lh)) * lh;
    // A row above the band scrolls to its top; a row below scrolls so its bottom meets the band's
    // bottom.
    if (static_cast<double>(y) < reference)
        StartScrollAnimation(y);
    else if (static_cast<double>(y + lh) > reference + static_cast<double>(band))
        StartScrollAnimation(y + lh - band);
}

void HexView::SetSearchSelection(uint64_t a, uint64_t b) {
    SetSelection(a, b);
    searchSelectionMode = true;
}

void HexView::SetSearchHighlights(const std::vector<std::pair<uint64_t, uint64_t>>& hits) {
    searchHighlights = hits;
    auto byOffset = [](const auto& x, const auto& y) { return x.first < y.first; };
    // A search reports its hits in order; only an unordered list costs a sort.
    if (!std::is_sorted(searchHighlights.begin(), searchHighlights.end(), byOffset))
        std::stable_sort(searchHighlights.begin(), searchHighlights.end(), byOffset);
    // Each hit's end is saturated at 2^64 - 1. Example: start 2^64 - 10, length 20: the length
    // becomes 9 instead of the end wrapping to 9.
    searchIndex.build(searchHighlights.size(), [&](size_t p) {
        const auto& hit = searchHighlights[p];
        return hit.first + std::min<uint64_t>(hit.second, ~uint64_t{0} - hit.first);
    });
}

void HexView::ClearSearchHighlights() {
    searchHighlights.clear();
    searchHighlights.shrink_to_fit();
    searchIndex.clear();
}

bool HexView::GetSelectedBytes(std::vector<uint8_t>& out) const {
    out.clear();
    if (!file) return false;
    const uint64_t size = file->getSize();
    // The end is limited to the real size, so a selection of only the append position yields
    // nothing; out is cut to what readBytes returned.
    const uint64_t end = std::min(selectionEnd, size);
    if (selectionStart >= end) return false;
    const uint64_t count = end - selectionStart;
    if (count > kMaxClipboardBytes) return false;
    out.resize(static_cast<size_t>(count));
    out.resize(file->readBytes(selectionStart, out.data(), out.size()));
    return !out.empty();
}

std::wstring HexView::GetSelectionAsTextString() const {
    std::vector<uint8_t> bytes;
    if (!GetSelectedBytes(bytes)) return {};
    // Each byte becomes one wide character of the same value, so 0xE9 turns into U+00E9.
    return std::wstring(bytes.begin(), bytes.end());
}

std::wstring HexView::GetSelectionAsHexString() const {
    std::vector<uint8_t> bytes;
    if (!GetSelectedBytes(bytes)) return {};
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(bytes.size() * 3);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out.push_back(L' ');
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0xF]);
    }
    return out;
}

bool HexView::SelectAll() {
    RefreshFileSize();
    if (!file || fileSize == 0) return false;
    selectionStart = caretPos = 0;
    selectionEnd = fileSize;
    searchSelectionMode = false;
    return true;
}

bool HexView::LoadSchemaFromFile(const std::string& utf8Path) { return tagEngine->LoadSchemaFromFile(utf8Path); }

bool HexView::UnloadSchema() { return tagEngine->freeAll(); }

bool HexView::SaveTagSchema() { return tagEngine->SaveTagSchema(); }

bool HexView::ReloadTagSchema() { return tagEngine->ReloadTagSchema(); }

EvaluatedTagList* HexView::GetEvaluatedTags() const { return tagEngine->GetTags(); }

uint32_t HexView::GetNumEvaluatedTags() const { return tagEngine->GetNumTags(); }

std::wstring HexView::bytesStr(const uint8_t* bytes, size_t count) const {
    std::wstring out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) out.push_back(PrintableChar(bytes[i]));
    return out;
}

std::wstring HexView::uintStr(uint64_t value, unsigned width) const {
    char text[32];
    // width is a byte count choosing the type the value is cut to; other widths give an empty
    // string. Example: 0x1234 prints 52 at width 1, 4660 at width 2.
    switch (width) {
        case 1: std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<uint8_t>(value))); break;
        case 2: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(static_cast<uint16_t>(value))); break;
        case 4: std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(static_cast<uint32_t>(value))); break;
        case 8: std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(value)); break;
        default: return {};
    }
    return std::wstring(text, text + std::char_traits<char>::length(text));
}

void HexView::NotifyStatus(const std::wstring& text) const {
    if (onStatusMessage) onStatusMessage(text);
}

}  // namespace wqz_nimbrel
