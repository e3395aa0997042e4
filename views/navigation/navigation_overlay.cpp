/*
 * A filter field above a scrollable list, drawn as a centred box over the dimmed control.
 * ComputeGeometry derives every rectangle from the control's width and the style on each draw and
 * mouse event, and DrawFrame records the box for HitTest. Input goes to the field, the scrollbar
 * or the list in turn, every filter change goes through OnFilterEdited, and input is refused while
 * isOpen is false.
 */
#include "views/navigation/navigation_overlay.h"

#include <algorithm>

#include "ui/controls/edit.h"
#include "ui/controls/list_view.h"
#include "ui/framework/control.h"
#include "ui/framework/focus_manager.h"
#include "ui/framework/renderer.h"

namespace wqz_nimbrel {

namespace {

constexpr float kScrollbarWidth = 6.0f;
constexpr uint32_t kDimColor = 0x80000000;  // black at half opacity

}  // namespace

// The row height is scaled once here, with the font size the style holds when the overlay is
// built.
NavigationOverlay::NavigationOverlay(Control* control, unsigned rowHeight, const std::wstring& placeholder)
    : control(control),
      listView(std::make_unique<ListView>(control)),
      edit(std::make_unique<Edit>(control, kMaxFilterLength)),
      rowHeight(rowHeight) {
    edit->SetPlaceholder(placeholder);
    listView->itemHeight = static_cast<uint32_t>(Scaled(rowHeight));
}

NavigationOverlay::~NavigationOverlay() = default;

int NavigationOverlay::Scaled(unsigned n) const { return Control::ScaleToFont(static_cast<float>(n), style.fontSize); }

// A window narrower than the largest box gets a box exactly as wide as itself, which puts boxX at
// 0.
unsigned NavigationOverlay::GetPaletteWidth(unsigned windowWidth) const {
    return std::min(static_cast<unsigned>(Scaled(kMaxBoxWidth)), windowWidth);
}

// Sized from the largest box, not from BoxHeight(): one margin separates the field band from the
// list and one lies below the list.
int NavigationOverlay::GetListAreaHeight() const {
    return Scaled(kMaxBoxHeight) - Scaled(kFieldBand) - 2 * Scaled(kMargin);
}

void NavigationOverlay::SetScrollbarStyle(const ScrollbarStyle& scrollbarStyle) {
    listView->SetScrollbarStyle(scrollbarStyle);
}

void NavigationOverlay::SetAnimationManager(AnimationManager* manager) { listView->animationManager = manager; }

bool NavigationOverlay::HitTest(int x, int y) const {
    return isOpen && x >= boxX && x < boxX + boxWidth && y >= boxY && y < boxY + boxHeight;
}

// Only caret, list and editing keys are taken; typed characters arrive through TypeChar instead,
// and any other key returns false so the host can handle it.
bool NavigationOverlay::OnKeyDown(InputKey key) {
    if (!isOpen) return false;
    switch (key) {
    case InputKey::Left:
    case InputKey::Right:
    case InputKey::Home:
    case InputKey::End:
        return edit->OnKeyDown(key);
    case InputKey::Up:
    case InputKey::Down:
    case InputKey::Enter:
        return OnListKey(key);
    case InputKey::Escape:
        Close();
        return true;
    case InputKey::Backspace:
    case InputKey::Delete:
        return EditKey(key);
    default:
        return false;
    }
}

bool NavigationOverlay::OnKeyUp(InputKey key) {
    (void)key;
    return false;
}

bool NavigationOverlay::Copy() { return isOpen && edit->Copy(); }

bool NavigationOverlay::SelectAll() { return isOpen && edit->SelectAll(); }

// The wheel is consumed whenever the overlay is open, even with no rows, and moves the list only
// when it has rows.
bool NavigationOverlay::OnScroll(float delta, bool precise) {
    if (isOpen && RowCount() > 0) listView->OnScroll(delta, precise);
    return isOpen;
}

bool NavigationOverlay::OnMouseHScroll(float delta) { return isOpen && edit->HasFocus() && edit->OnScroll(delta); }

// With no control the width is 0, so the box is 0 wide at x 0; a negative topOffset counts as 0.
// With a scrollbar each row loses a margin plus the scrollbar width: margin 8 and scrollbar 6 turn
// a 600-wide box's 584-wide rows into 570.
NavigationOverlay::Geometry NavigationOverlay::ComputeGeometry() {
    Geometry g;
    const int w = control ? static_cast<int>(control->GetWidth()) : 0;
    const int margin = Scaled(kMargin);
    g.boxWidth = static_cast<int>(GetPaletteWidth(static_cast<unsigned>(w)));
    g.boxX = (w - g.boxWidth) / 2;
    g.boxY = Scaled(static_cast<unsigned>(std::max(style.topOffset, 0))) + margin;
    g.boxHeight = BoxHeight();
    g.listTop = g.boxY + Scaled(kFieldBand) + margin;
    g.listLeft = g.boxX + margin;
    g.listHeight = GetListAreaHeight();
    g.rowWidth = g.boxWidth - 2 * margin;
    g.scrollbar = listView->NeedsScrollbar(static_cast<unsigned>(std::max(g.listHeight, 0)));
    if (g.scrollbar) g.rowWidth -= margin + Control::ScaleToDpi(kScrollbarWidth);
    return g;
}

void NavigationOverlay::DrawFrame(const Geometry& g) {
    boxX = g.boxX;
    boxY = g.boxY;
    boxWidth = g.boxWidth;
    boxHeight = g.boxHeight;
    control->DrawRect(kDimColor, 0, 0, static_cast<int>(control->GetWidth()), static_cast<int>(control->GetHeight()));
    control->DrawRoundedRect(style.bgColor, g.boxX, g.boxY, g.boxWidth, g.boxHeight, style.cornerRadius, 0.0f, 0);
    const int margin = Scaled(kMargin);
    edit->Draw(g.boxX + margin, g.boxY + margin, static_cast<unsigned>(std::max(g.boxWidth - 2 * margin, 0)),
               static_cast<unsigned>(std::max(Scaled(kFieldBand) - margin, 0)), style.inputBgColor, style.textColor,
               style.placeholderColor, style.textColor, style.textSelectionColor, style.fontName, style.fontSize,
               style.cornerRadius);
}

// Drawing starts at the row under the scroll position, skips rows that end above the list and
// stops at the first that starts below it; positions stay 64-bit like the scroll position.
// Selection wins over hover, and hover is drawn only when hoverColor's top (alpha) byte is
// nonzero.
void NavigationOverlay::DrawRows(const Geometry& g) {
    const int64_t scroll = listView->GetScrollPos();
    const int64_t bottom = int64_t{g.listTop} + g.listHeight;
    const bool drawHover = listView->hovering && (style.hoverColor >> 24) != 0;
    control->PushClipRect(g.boxX, g.listTop, g.boxWidth, g.listHeight);
    const size_t count = RowCount();
    for (size_t i = static_cast<size_t>(std::max(listView->GetItemAtY(scroll), 0)); i < count; ++i) {
        const int64_t y = g.listTop + static_cast<int64_t>(listView->GetItemY(i)) - scroll;
        const int h = static_cast<int>(listView->GetHeightForItem(i));
        if (y + h <= g.listTop) continue;
        if (y >= bottom) break;
        const int row = static_cast<int>(i);
        const bool selected = row == listView->selectedIndex;
        if (selected) {
            control->DrawRoundedRect(style.selectionColor, g.listLeft, static_cast<int>(y), g.rowWidth, h,
                                     style.cornerRadius, 0.0f, 0);
        } else if (drawHover && row == listView->hoveredIndex) {
            control->DrawRoundedRect(style.hoverColor, g.listLeft, static_cast<int>(y), g.rowWidth, h,
                                     style.cornerRadius, 0.0f, 0);
        }
        DrawRow(g, row, static_cast<int>(y), selected);
    }
    control->PopClipRect();
    // The track's height comes from the box's actual height, while the list area's height is
    // passed as the visible extent.
    if (g.scrollbar) {
        const int width = Control::ScaleToDpi(kScrollbarWidth);
        const int height = g.boxHeight - Scaled(kFieldBand) - 2 * Scaled(kMargin);
        listView->DrawScrollbar(g.boxX + g.boxWidth - Scaled(kMargin) - width, g.listTop,
                                static_cast<unsigned>(width), static_cast<unsigned>(std::max(height, 0)),
                                static_cast<unsigned>(g.listHeight));
    }
}

// Splits the text into maximal runs that are all matched or all unmatched and draws each in its
// colour, measuring it with the same flag so the next run starts where this one ends: "abc" with
// positions {0, 1} draws "ab" then "c". Indices above 65535 never match; returns the x after the
// last run.
int NavigationOverlay::DrawTextWithHighlight(const std::wstring& text, const std::set<uint16_t>& positions,
                                              uint32_t normalColor, uint32_t matchColor, int x, int y,
                                              const std::wstring& fontName, uint8_t fontSize) {
    auto isMatched = [&](size_t i) { return i <= UINT16_MAX && positions.count(static_cast<uint16_t>(i)) != 0; };
    float cx = static_cast<float>(x);
    size_t start = 0;
    while (start < text.size()) {
        const bool matched = isMatched(start);
        size_t end = start + 1;
        while (end < text.size() && isMatched(end) == matched) ++end;
        const std::wstring run = text.substr(start, end - start);
        control->Text(run, matched ? matchColor : normalColor, static_cast<int>(cx), y, fontName, fontSize, matched);
        cx += control->GetTextWidthF(run, fontName, fontSize, matched);
        start = end;
    }
    return static_cast<int>(cx);
}

// Only button 0 is taken. A press outside the box closes the overlay; inside, the field, the
// scrollbar and then the list (in list coordinates) get it in that order, and a press on the box's
// padding is still consumed.
bool NavigationOverlay::OnMouseDown(int x, int y, int button) {
    if (!isOpen || button != 0) return false;
    const Geometry g = ComputeGeometry();
    if (x < g.boxX || y < g.boxY || x > g.boxX + g.boxWidth || y > g.boxY + g.boxHeight) {
        Close();
        return true;
    }
    if (edit->OnMouseDown(x, y, button)) return true;
    if (g.scrollbar && listView->ScrollbarOnMouseDown(x, y, button)) return true;
    if (g.InList(x, y))
        return listView->OnMouseDown(x - g.listLeft, y - g.listTop, static_cast<unsigned>(g.listHeight));
    return true;
}

bool NavigationOverlay::OnMouseUp(int x, int y, int button) {
    if (!isOpen || button != 0) return false;
    const Geometry g = ComputeGeometry();
    // The field and the scrollbar always see the release, so a drag begun in either ends wherever
    // the button comes up.
    edit->OnMouseUp(x, y, button);
    listView->ScrollbarOnMouseUp(x, y, button);
    if (g.InList(x, y)) {
        listView->OnMouseUp(x - g.listLeft, y - g.listTop);
    } else {
        listView->pressedIndex = -1;  // released away from the row: nothing runs
    }
    // A press outside the field took its focus; typing must reach the filter again while the
    // overlay stays open.
    if (isOpen) edit->SetFocus(true);
    return true;
}

bool NavigationOverlay::OnMouseMove(int x, int y) {
    if (!isOpen) return false;
    const Geometry g = ComputeGeometry();
    if (edit->OnMouseMove(x, y)) return true;
    if (g.scrollbar && listView->ScrollbarOnMouseMove(x, y)) return true;
    if (g.InList(x, y))
        return listView->OnMouseMove(x - g.listLeft, y - g.listTop, static_cast<unsigned>(g.listHeight));
    // Leaving the list drops the hover; returns true only when a hover was showing.
    const bool had = listView->hovering;
    ForgetHover();
    return had;
}

// A key that leaves the text as it was returns false and does not re-run the filter.
bool NavigationOverlay::EditKey(InputKey key) {
    const std::wstring before = edit->GetText();
    edit->OnKeyDown(key);
    if (edit->GetText() == before) return false;
    OnFilterEdited();
    return true;
}

bool NavigationOverlay::TypeChar(wchar_t character) {
    if (!isOpen || !edit->OnInputChar(character)) return false;
    OnFilterEdited();
    return true;
}

bool NavigationOverlay::PasteIntoFilter() {
    if (!isOpen || !edit->Paste()) return false;
    OnFilterEdited();
    return true;
}

void NavigationOverlay::ForgetHover() {
    listView->hoveredIndex = -1;
    listView->hovering = false;
}

void NavigationOverlay::ClearModalFocus() {
    if (!control) return;
    if (FocusManager* focus = control->GetRoot()->GetFocusManager()) focus->ClearModalFocus();
}

}  // namespace wqz_nimbrel
