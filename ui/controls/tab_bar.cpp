/*
 * Implements a horizontally scrolling strip of tabs with close buttons, a most-recently-used
 * history, drag reordering, and animated scroll and swap offsets. Tab widths are recomputed from
 * titles in Draw (and filled in by EnsureTabVisible). Hit tests, left edges and scroll clamping
 * read those cached widths, so they depend on one of those having run. Every field that holds a
 * tab index, and every history entry, is renumbered when tabs are inserted, removed or moved.
 * Mouse handlers turn presses into selection, close or drag and report them through onTabSelected,
 * onTabClose and onTabMoved; the handlers themselves never change activeIndex.
 */
#include "ui/controls/tab_bar.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "core/file.h"
#include "ui/framework/animation_manager.h"
#include "ui/framework/control.h"

namespace wqz_nimbrel {

namespace {

// True when the top byte is non-zero; used to skip optional colours that are fully transparent.
bool HasAlpha(uint32_t colour) { return (colour & 0xFF000000u) != 0; }

// Clamps the int64 from TruncateToInt64 into int range, so out-of-range doubles saturate instead
// of wrapping.
int ToInt(double value) {
    int64_t v = TruncateToInt64(value);
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX));
}

const std::wstring kEllipsis = L"\u2026";

}  // namespace

TabBar::TabBar(Control* control, AnimationManager* animationManager)
    : control(control), animationManager(animationManager) {}

TabBar::~TabBar() {
    CancelKeepAlive(animationManager, swapAnimId);
    CancelKeepAlive(animationManager, scrollAnimId);
}

uint32_t TabBar::GetHeight() const { return static_cast<uint32_t>(Control::ScaleToFont(30, style.fontSize)); }

TabMetrics TabBar::GetMetrics() const {
    auto s = [this](float v) { return Control::ScaleToFont(v, style.fontSize); };
    return TabMetrics{s(10), s(14), s(6), s(80), s(200), s(8), s(4)};
}

int TabBar::ComputeTabWidth(const std::wstring& title, const TabMetrics& m) const {
    int text = control ? control->GetTextWidth(title, style.fontName, style.fontSize, false) : 0;
    // Title text plus padding on both sides plus the close button and its gap, clamped between the
    // minimum and maximum tab widths. For example, text 60, padding 10, button 14 and gap 6 give
    // 60 + 20 + 14 + 6 = 100.
    int width = text + 2 * m.padding + m.closeButtonSize + m.closeButtonGap;
    return std::min(std::max(width, m.minTabWidth), m.maxTabWidth);
}

// Sums the widths and gaps of the tabs before i; an i past the end gives the right edge plus one
// trailing gap.
int TabBar::GetTabLeftX(int i) const {
    int x = 0;
    int end = std::min(i, GetTabCount());
    for (int j = 0; j < end; ++j) x += tabs[static_cast<size_t>(j)].width + style.gap;
    return x;
}

int TabBar::GetTotalTabsWidth() const {
    if (tabs.empty()) return 0;
    int total = 0;
    for (const Tab& t : tabs) total += t.width;
    // Gaps fall only between tabs, so n tabs add n - 1 gaps.
    return total + static_cast<int>(tabs.size() - 1) * style.gap;
}

int TabBar::GetVisualScrollOffset() {
    // Value can settle a finished animation, so running is checked again after the call.
    if (!scrollAnim.running) return scrollOffset;
    double value = scrollAnim.Value(ControlClockNow(animationManager));
    return scrollAnim.running ? ToInt(value) : scrollOffset;
}

// Valid history entries other than the active tab come first, newest first and without repeats.
// Tabs never seen in history follow, and the active tab comes last. For example, with tabs 0 to 3,
// active 2 and history [2, 0], the result is [0, 1, 3, 2].
std::vector<int> TabBar::GetMRUOrder() const {
    std::vector<int> order;
    auto contains = [&order](int v) { return std::find(order.begin(), order.end(), v) != order.end(); };
    for (int entry : mruHistory)
        if (entry != activeIndex && IsValid(entry) && !contains(entry)) order.push_back(entry);
    bool hasActive = IsValid(activeIndex);
    if (hasActive) order.push_back(activeIndex);
    for (int i = 0; i < GetTabCount(); ++i) {
        if (contains(i)) continue;
        if (hasActive) order.insert(order.end() - 1, i);
        else order.push_back(i);
    }
    return order;
}

int TabBar::AddTab(File* file, const std::wstring& title) {
    Tab tab;
    tab.file = file;
    tab.title = title;
    int index;
    // With an active tab, the new one opens right after it; otherwise it is appended.
    if (IsValid(activeIndex)) {
        index = activeIndex + 1;
        tabs.insert(tabs.begin() + index, std::move(tab));
        // Everything at or right of the new slot moves one on, held presses and drags included.
        auto shift = [index](int32_t& v) {
            if (v >= index) ++v;
        };
        for (int32_t& entry : mruHistory) shift(entry);
        // activeIndex is left alone because it sits just before the new slot.
        for (int32_t* held : {&hoverIndex, &closeHoverIndex, &closePressIndex, &dragIndex, &dragOriginIndex,
                              &pressedTabIndex})
            shift(*held);
    } else {
        index = GetTabCount();
        tabs.push_back(std::move(tab));
    }
    // The new tab goes to the front of the history but does not become active; that takes a
    // separate SetActiveTab.
    mruHistory.insert(mruHistory.begin(), index);
    return index;
}

void TabBar::EndDrag() {
    dragging = false;
    dragStarted = false;
    dragIndex = -1;
    dragOriginIndex = -1;
    dragOffset = 0;
    pressedTabIndex = -1;
}

void TabBar::CloseTab(int i) {
    if (!IsValid(i)) return;
    tabs.erase(tabs.begin() + i);
    // Drops the closed index from the history, then pulls later indices down by one to match the
    // erased vector.
    mruHistory.erase(std::remove(mruHistory.begin(), mruHistory.end(), i), mruHistory.end());
    for (int32_t& entry : mruHistory)
        if (entry > i) --entry;

    int count = GetTabCount();
    // Closing the active tab leaves activeIndex on the tab that slid into its slot, or on the new
    // last tab when it was the last. For example, closing active 3 of 4 gives 2.
    if (count == 0) activeIndex = -1;
    else if (activeIndex >= count) activeIndex = count - 1;
    else if (activeIndex > i) --activeIndex;
    // Hover and close-press states are simply cleared; the next mouse move recomputes hover.
    hoverIndex = -1;
    closeHoverIndex = -1;
    closePressIndex = -1;

    // A held press or drag on the closed tab ends without a callback; one on another tab follows
    // that tab to its new index.
    if (dragging && dragIndex == i) {
        EndDrag();
        return;
    }
    if (pressedTabIndex == i) pressedTabIndex = -1;
    for (int32_t* held : {&pressedTabIndex, &dragIndex, &dragOriginIndex})
        if (*held > i) --*held;
    // An origin equal to the closed index keeps its number, so when it was the last slot it is
    // pulled back into range.
    if (dragOriginIndex >= count) dragOriginIndex = count - 1;
}

// Moves i to the front of the history, removing older copies so each index appears once, and
// scrolls it into view.
void TabBar::SetActiveTab(int i) {
    if (!IsValid(i)) return;
    activeIndex = i;
    EnsureTabVisible(i);
    mruHistory.erase(std::remove(mruHistory.begin(), mruHistory.end(), i), mruHistory.end());
    mruHistory.insert(mruHistory.begin(), i);
}

// Selects and scrolls like SetActiveTab, but leaves the history untouched.
void TabBar::SetActiveTabNoMRU(int i) {
    if (!IsValid(i)) return;
    activeIndex = i;
    EnsureTabVisible(i);
}

void TabBar::SetTabTitle(int i, const std::wstring& title) {
    if (IsValid(i)) tabs[static_cast<size_t>(i)].title = title;
}

void TabBar::SetTabModified(int i, bool modified) {
    if (IsValid(i)) tabs[static_cast<size_t>(i)].modified = modified;
}

void TabBar::MoveTab(int from, int to) {
    // Once both indices are non-negative, only the larger needs a bounds check.
    if (from == to || from < 0 || to < 0 || !IsValid(std::max(from, to))) return;
    // Taken before the move. For example, with tab 2 at 100 wide and gap 2, moving 2 to 3 makes
    // this left(2) + 102; the tab now at 2 starts 102 pixels right and slides back.
    int slotLeftBefore = GetTabLeftX(to);
    Tab moving = std::move(tabs[static_cast<size_t>(from)]);
    tabs.erase(tabs.begin() + from);
    tabs.insert(tabs.begin() + to, std::move(moving));

    // Everything between from and to shifts one step towards from; for example, moving 1 to 3 maps
    // 1 to 3, 2 to 1 and 3 to 2.
    auto renumber = [from, to](int32_t& v) {
        if (v == from) v = to;
        else if (from < to && v > from && v <= to) --v;
        else if (from > to && v >= to && v < from) ++v;
    };
    for (int32_t& entry : mruHistory) renumber(entry);
    for (int32_t* held : {&activeIndex, &hoverIndex, &closeHoverIndex, &closePressIndex, &dragIndex,
                          &pressedTabIndex})
        renumber(*held);

    // The displaced neighbour is drawn where it was and slides into its new slot.
    StartSwapAnimation(from, static_cast<float>(slotLeftBefore - GetTabLeftX(from)));
}

// Settles the scroll animation at offset, so the strip jumps there with no glide.
void TabBar::StopScrollAt(int offset) { scrollAnim.Settle(offset); }

void TabBar::ClampScrollOffset() {
    // Without a control there is no width to scroll within, so the offset is reset.
    if (!control || scrollOffset < 0) {
        scrollOffset = 0;
        return;
    }
    // For example, tabs 900 wide in a 600 view allow offsets 0 to 300.
    int maxOffset = std::max(0, GetTotalTabsWidth() - static_cast<int>(control->GetWidth()));
    if (scrollOffset > maxOffset) scrollOffset = maxOffset;
}

void TabBar::EnsureTabVisible(int i) {
    if (!IsValid(i)) return;
    TabMetrics m = GetMetrics();
    // Tabs that have not been drawn yet have no width, so they get one here for the visibility
    // maths.
    for (Tab& t : tabs)
        if (t.width == 0) t.width = ComputeTabWidth(t.title, m);
    int left = GetTabLeftX(i);
    int width = tabs[static_cast<size_t>(i)].width;
    int view = control ? static_cast<int>(control->GetWidth()) : 0;
    // Scrolls right just enough to show the right edge, then left if the left edge is hidden, so a
    // tab wider than the view shows its left part.
    if (scrollOffset + view < left + width) scrollOffset = left + width - view;
    if (left < scrollOffset) scrollOffset = left;
    ClampScrollOffset();
    // Any scroll glide is dropped and the strip jumps to the new offset.
    StopScrollAt(scrollOffset);
}

void TabBar::StartSwapAnimation(int i, float offset) {
    if (!IsValid(i)) return;
    AnimatedValue& v = tabs[static_cast<size_t>(i)].swapOffset;
    if (!animationManager) {
        v.Settle(0.0);
        return;
    }
    auto now = animationManager->now();
    // Adds the offset to what is shown now, so quick successive swaps accumulate instead of
    // snapping.
    double shown = v.running ? v.Value(now) : v.current;
    v.Start(static_cast<float>(shown + offset), 0.0, TAB_SWAP_ANIM_DURATION_MS, now, &AnimationManager::EaseOutCubic);
    EnsureAnimTimerRunning();
}

void TabBar::EnsureAnimTimerRunning() { RestartKeepAlive(animationManager, swapAnimId, TAB_SWAP_ANIM_DURATION_MS); }

void TabBar::EnsureScrollAnimTimerRunning(float durationMs) {
    RestartKeepAlive(animationManager, scrollAnimId, durationMs);
}

int TabBar::TabBodyHeight() const {
    return static_cast<int>(GetHeight()) - style.paddingTop - style.paddingBottom;
}

int TabBar::HitTestTab(int x, int y) {
    // Rows outside the bar's height hit nothing; tabs are walked from the visible scroll position.
    if (y < 0 || y >= static_cast<int>(GetHeight())) return -1;
    int x0 = -GetVisualScrollOffset();
    for (int i = 0; i < GetTabCount(); ++i) {
        int w = tabs[static_cast<size_t>(i)].width;
        // Unmeasured tabs (width 0) are skipped and add no gap.
        if (w == 0) continue;
        if (x >= x0 && x < x0 + w) return i;
        x0 += w + style.gap;
    }
    return -1;
}

bool TabBar::HitTestCloseButton(int i, int x, int y) {
    if (!IsValid(i)) return false;
    TabMetrics m = GetMetrics();
    int size = m.closeButtonSize;
    // The button is centred vertically in the tab body and inset the same distance from the right
    // edge. The accepted box is widened to match the hover background drawn in DrawTab.
    int inset = (TabBodyHeight() - size) / 2;
    int left = -GetVisualScrollOffset() + GetTabLeftX(i);
    int bx = left + tabs[static_cast<size_t>(i)].width - inset - size;
    int by = style.paddingTop + inset;
    return x >= bx - 4 && x <= bx + size - 1 && y >= by - 2 && y <= by + size + 1;
}

// Turns the cursor x into the dragged tab's left edge in strip coordinates, keeping the grab point
// under the cursor.
int TabBar::DragContentX(int x) { return x + GetVisualScrollOffset() - dragGrabOffset; }

// Tests against the control's position and size, while HitTestTab measures both axes from 0.
bool TabBar::MouseHitTest(int x, int y) const {
    if (!control) return false;
    int left = control->GetPosX(), top = control->GetPosY();
    return x >= left && x < left + static_cast<int>(control->GetWidth()) && y >= top &&
           y < top + static_cast<int>(control->GetHeight());
}

bool TabBar::OnMouseDown(int x, int y, int button) {
    // Only button 0 is handled.
    if (button != 0) return false;
    int tab = HitTestTab(x, y);
    if (tab < 0) return false;
    // A press on the close button is remembered separately and acts on release; a press elsewhere
    // may become a click or a drag.
    if (HitTestCloseButton(tab, x, y)) {
        closePressIndex = tab;
    } else {
        pressedTabIndex = tab;
        pressX = x;
        dragStarted = false;
    }
    return true;
}

bool TabBar::OnMouseMove(int x, int y) {
    // A drag begins once the cursor has moved kDragThreshold pixels horizontally from the press.
    if (IsValid(pressedTabIndex) && !dragging && std::abs(x - pressX) >= kDragThreshold) {
        int tab = pressedTabIndex;
        dragging = true;
        dragStarted = true;
        dragIndex = tab;
        dragOriginIndex = tab;
        // The press point in strip coordinates minus the tab's left edge, so the tab does not jump
        // under the cursor.
        dragGrabOffset = pressX + GetVisualScrollOffset() - GetTabLeftX(tab);
        // Dragging an inactive tab asks for it to be selected first.
        if (tab != activeIndex && onTabSelected) onTabSelected(tab);
        // The callback may have closed the tab, which ends the drag.
        if (!dragging) return true;
    }
    if (dragging) {
        int c = dragIndex;
        if (IsValid(c)) {
            int left = DragContentX(x);
            int centre = left + tabs[static_cast<size_t>(c)].width / 2;
            auto centreOf = [this](int i) { return GetTabLeftX(i) + tabs[static_cast<size_t>(i)].width / 2; };
            // The dragged tab swaps with a neighbour once its centre passes that neighbour's
            // centre, at most one step per move; MoveTab renumbers dragIndex to follow it.
            if (IsValid(c + 1) && centreOf(c + 1) < centre) MoveTab(c, c + 1);
            else if (c > 0 && centre < centreOf(c - 1)) MoveTab(c, c - 1);
            // Distance from the tab's slot to where it is drawn, read again after a possible swap.
            dragOffset = left - GetTabLeftX(dragIndex);
        }
        return true;
    }
    int hover = HitTestTab(x, y);
    int closeHover = hover >= 0 && HitTestCloseButton(hover, x, y) ? hover : -1;
    // True only when hover or close-hover changed.
    bool changed = hover != hoverIndex || closeHover != closeHoverIndex;
    hoverIndex = hover;
    closeHoverIndex = closeHover;
    return changed;
}

bool TabBar::OnMouseUp(int x, int y, int button) {
    if (button != 0) return false;
    if (dragging) {
        // Copied before EndDrag clears them.
        int dropped = dragIndex;
        int origin = dragOriginIndex;
        int offset = dragOffset;
        EndDrag();
        // The dropped tab glides from where it was released into its slot.
        if (IsValid(dropped) && offset != 0) StartSwapAnimation(dropped, static_cast<float>(offset));
        // Reports the whole move from the press slot to the drop slot, after the tabs were already
        // reordered.
        if (IsValid(dropped) && IsValid(origin) && dropped != origin && onTabMoved) onTabMoved(origin, dropped);
        return true;
    }
    if (closePressIndex >= 0) {
        int tab = closePressIndex;
        closePressIndex = -1;
        // Releasing off the close button cancels the close.
        if (!HitTestCloseButton(tab, x, y)) return false;
        if (onTabClose) onTabClose(tab);
        return true;
    }
    if (pressedTabIndex >= 0) {
        int tab = pressedTabIndex;
        pressedTabIndex = -1;
        // A click on the already active tab fires nothing.
        if (IsValid(tab) && tab != activeIndex && onTabSelected) onTabSelected(tab);
        return true;
    }
    return false;
}

bool TabBar::OnMouseLeave() {
    bool hadHover = hoverIndex != -1 || closeHoverIndex != -1;
    hoverIndex = -1;
    closeHoverIndex = -1;
    closePressIndex = -1;
    // A drag survives leaving the bar; only a plain press is dropped.
    if (!dragging) pressedTabIndex = -1;
    return hadHover;
}

bool TabBar::OnMouseScroll(float delta, bool precise) {
    if (precise) return true;  // touchpad input would scroll the strip sideways by accident
    bool wasRunning = scrollAnim.running;
    double shown = wasRunning ? scrollAnim.Value(ControlClockNow(animationManager)) : scrollOffset;
    double base = scrollOffset;
    // A step against the running glide starts from the shown position, and one in the same
    // direction adds to the target. For example, with target 300 and shown 250, delta +40 gives
    // 340 and delta -40 gives 210.
    if (wasRunning) base = (scrollAnim.to - shown) * delta < 0 ? shown : scrollAnim.to;
    int oldOffset = scrollOffset;
    scrollOffset = ToInt(base + delta);
    ClampScrollOffset();
    // Without a manager the offset jumps directly.
    if (!animationManager) return true;
    scrollAnim.Start(wasRunning ? shown : oldOffset, scrollOffset, TAB_SCROLL_ANIM_DURATION_MS,
                     animationManager->now(), &AnimationManager::EaseOutCubic);
    EnsureScrollAnimTimerRunning(TAB_SCROLL_ANIM_DURATION_MS);
    return true;
}

bool TabBar::OnMouseHScroll(float delta) {
    // Applies the truncated delta at once and cancels any glide.
    scrollOffset = ToInt(static_cast<double>(scrollOffset) + static_cast<double>(TruncateToInt64(delta)));
    ClampScrollOffset();
    StopScrollAt(scrollOffset);
    return true;
}

std::wstring TabBar::FitTitle(const std::wstring& title, int room) {
    auto width = [this](const std::wstring& s) {
        return control->GetTextWidth(s, style.fontName, style.fontSize, false);
    };
    if (width(title) <= room) return title;
    int ellipsis = width(kEllipsis);
    if (ellipsis >= room) return title;  // not even the ellipsis fits: the clip decides
    // The longest prefix that fits beside the ellipsis; prefix widths grow with their length.
    size_t lo = 0, hi = title.size();
    while (lo < hi) {
        // Rounding mid up makes lo advance when lo = hi - 1, so the loop always ends.
        size_t mid = (lo + hi + 1) / 2;
        if (width(title.substr(0, mid)) <= room - ellipsis) lo = mid;
        else hi = mid - 1;
    }
    // With lo 0 only the ellipsis is drawn.
    return title.substr(0, lo) + kEllipsis;
}

void TabBar::DrawTab(int i, int x, const TabMetrics& m) {
    const Tab& tab = tabs[static_cast<size_t>(i)];
    const int top = style.paddingTop;
    const int bottom = static_cast<int>(GetHeight()) - style.paddingBottom;
    const int h = TabBodyHeight();
    const int w = tab.width;
    const bool active = i == activeIndex;

    // The active colour wins over hover.
    uint32_t body = active ? style.activeTabBgColor
                           : (i == hoverIndex ? style.hoverTabBgColor : style.inactiveTabBgColor);
    int r = style.cornerRadius;
    if (r == 0) {
        control->DrawRect(body, x, top, w, h);
    } else {
        // The bottom corners flare out into the base line.
        PathPoint points[8] = {{x - 2 * r, bottom}, {x, bottom},         {x, top},
                               {x + w, top},        {x + w, bottom},     {x + w + 2 * r, bottom},
                               {x + w + 2 * r, bottom + 2 * r},          {x - 2 * r, bottom + 2 * r}};
        control->DrawPath(body, points, 8, style.cornerRadius, 0.0f, 0);
    }
    // The active tab gets a two-pixel line at the bottom of its body unless the border colour is
    // fully transparent.
    if (active && HasAlpha(style.borderColor)) control->DrawRect(style.borderColor, x, bottom - 2, w, 2);

    // Excludes the same padding, button and gap that ComputeTabWidth added.
    int room = w - (2 * m.padding + m.closeButtonSize + m.closeButtonGap);
    std::wstring title = FitTitle(tab.title, room);
    int textHeight = control->GetTextHeight(title, style.fontName, style.fontSize);
    control->Text(title, active ? style.activeTextColor : style.inactiveTextColor, x + m.padding,
                  top + (h - textHeight) / 2, style.fontName, style.fontSize, false);

    const int size = m.closeButtonSize;
    const int inset = (h - size) / 2;
    const int bx = x + w - inset - size;
    const int by = top + inset;
    // New files draw their cross and modified dot in the newFile colours.
    const bool isNew = tab.file && tab.file->isNew();
    auto cross = [&](uint32_t colour) {
        int c = m.closeCrossInset;
        control->DrawLine(colour, bx - 2 + c, by + c, bx - 2 + size - c, by + size - c, 1.5f);
        control->DrawLine(colour, bx - 2 + size - c, by + c, bx - 2 + c, by + size - c, 1.5f);
    };
    // A hovered close area shows the cross on a background; otherwise a modified tab shows a dot
    // in place of the cross.
    if (i == closeHoverIndex) {
        if (HasAlpha(style.closeHoverBgColor))
            control->DrawRoundedRect(style.closeHoverBgColor, bx - 4, by - 2, size + 4, size + 4, style.cornerRadius,
                                     0.0f, 0);
        cross(isNew ? style.newFileCloseHoverColor : style.activeTextColor);
    } else if (tab.modified) {
        // The dot is centred where the cross would be, with radius d/2 so it is round.
        int d = m.modifiedDotSize;
        control->DrawRoundedRect(isNew ? style.newFileCloseColor : style.inactiveTextColor, bx - 2 + (size - d) / 2,
                                 by + (size - d) / 2, d, d, static_cast<uint8_t>(std::clamp(d / 2, 0, 255)), 0.0f, 0);
    } else {
        cross(isNew ? style.newFileCloseColor : style.inactiveTextColor);
    }
}

void TabBar::Draw() {
    if (!control) return;
    control->DrawRect(style.bgColor, 0, 0, static_cast<int>(control->GetWidth()), static_cast<int>(GetHeight()));
    TabMetrics m = GetMetrics();
    // Widths are recomputed every frame from titles, so title and font changes take effect on the
    // next draw.
    for (Tab& t : tabs) t.width = ComputeTabWidth(t.title, m);

    const int scroll = GetVisualScrollOffset();
    const bool hasDragged = dragging && IsValid(dragIndex);
    auto now = ControlClockNow(animationManager);
    std::vector<int> xs(tabs.size());
    int slot = 0;
    for (int i = 0; i < GetTabCount(); ++i) {
        Tab& t = tabs[static_cast<size_t>(i)];
        int x = slot - scroll;
        // The dragged tab follows the cursor; the others add their swap glide offset.
        if (hasDragged && i == dragIndex) x += dragOffset;
        else x += ToInt(t.swapOffset.Value(now));
        xs[static_cast<size_t>(i)] = x;
        // Slots advance by settled widths, so animations move only the drawing, not the layout.
        slot += t.width + style.gap;
    }

    // Inactive tabs first, then the active one, the dragged one on top of all.
    for (int i = 0; i < GetTabCount(); ++i)
        if (i != activeIndex && !(hasDragged && i == dragIndex)) DrawTab(i, xs[static_cast<size_t>(i)], m);
    if (IsValid(activeIndex) && !(hasDragged && activeIndex == dragIndex))
        DrawTab(activeIndex, xs[static_cast<size_t>(activeIndex)], m);
    if (hasDragged) DrawTab(dragIndex, xs[static_cast<size_t>(dragIndex)], m);
}

}  // namespace wqz_nimbrel
