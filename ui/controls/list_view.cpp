/*
 * Implements a virtual list that holds only an item count and item geometry, plus the selected,
 * hovered and pressed items; the scroll position itself lives in the Scrollbar. With an
 * itemHeightProvider, item tops come from a prefix-sum cache rebuilt lazily while marked dirty.
 * Without one, every item is itemHeight tall and positions are products. Wheel input either moves
 * the scrollbar at once or starts an eased animation whose current value GetScrollPos writes back
 * to the scrollbar. Mouse handlers take y relative to the view and add the scroll position to find
 * the item.
 */
#include "ui/controls/list_view.h"

#include <algorithm>
#include <climits>

#include "ui/framework/animation_manager.h"
#include "ui/framework/control.h"
#include "ui/framework/input_key.h"

namespace wqz_nimbrel {

namespace {

// Duration of one eased wheel scroll, in milliseconds.
constexpr float kWheelAnimMs = 150.0f;

}  // namespace

ListView::ListView(Control* control) : scrollbar(std::make_unique<Scrollbar>(control)) {}

ListView::~ListView() { CancelKeepAlive(animationManager, scrollAnimId); }

void ListView::SetItemCount(uint64_t n) {
    // Counts above INT32_MAX are capped so every index fits an int.
    itemCount = std::min<uint64_t>(n, INT32_MAX);
    yPositionsDirty = true;
    if (itemHeightProvider) RebuildYPositionsCache();
    scrollbar->SetContentHeight(GetTotalContentHeight());
    // A selection past the new end moves to the last item, or to -1 when the list is empty. A
    // hover past the end is dropped.
    if (selectedIndex >= 0 && static_cast<uint64_t>(selectedIndex) >= itemCount)
        selectedIndex = static_cast<int32_t>(itemCount) - 1;
    if (hoveredIndex >= 0 && static_cast<uint64_t>(hoveredIndex) >= itemCount) {
        hoveredIndex = -1;
        hovering = false;
    }
}

void ListView::SetSelectedIndex(int i) {
    // Clamping is done in 64 bits; with 0 items the range is [-1, -1].
    selectedIndex = std::clamp<int64_t>(i, -1, static_cast<int64_t>(itemCount) - 1);
}

uint32_t ListView::GetHeightForItem(size_t i) const { return itemHeightProvider ? itemHeightProvider(i) : itemHeight; }

void ListView::RebuildYPositionsCache() {
    // Height changes without a new count are not picked up until yPositionsDirty is set.
    if (!yPositionsDirty) return;
    // Entry i is the top of item i and the extra last entry is the total: heights 10, 20, 5 give
    // 0, 10, 30, 35.
    yPositions.resize(itemCount + 1);
    uint64_t sum = 0;
    for (uint64_t i = 0; i < itemCount; ++i) {
        yPositions[i] = sum;
        sum += GetHeightForItem(i);
    }
    yPositions[itemCount] = sum;
    yPositionsDirty = false;
}

uint64_t ListView::GetItemY(size_t i) {
    if (!itemHeightProvider) return uint64_t{i} * itemHeight;
    RebuildYPositionsCache();
    if (yPositions.empty()) return 0;
    // Indices past the end answer the total height.
    return i < yPositions.size() ? yPositions[i] : yPositions.back();
}

int ListView::GetItemAtY(int64_t y) {
    if (y < 0 || itemCount == 0) return -1;
    if (!itemHeightProvider) {
        if (itemHeight == 0) return -1;
        // Uniform heights: y 50 with height 22 is item 2.
        uint64_t index = static_cast<uint64_t>(y) / itemHeight;
        return index < itemCount ? static_cast<int>(index) : -1;
    }
    RebuildYPositionsCache();
    uint64_t lo = 0, hi = itemCount;
    uint64_t target = static_cast<uint64_t>(y);
    // Searches for the item whose [top, next top) range holds y. A y at or past the total gives
    // -1, and zero-height items are never returned.
    while (lo < hi) {
        uint64_t mid = (lo + hi) / 2;
        if (target < yPositions[mid]) {
            hi = mid;
        } else {
            lo = mid + 1;
            if (target < yPositions[mid + 1]) return static_cast<int>(mid);
        }
    }
    return -1;
}

uint64_t ListView::GetTotalContentHeight() {
    if (!itemHeightProvider) return uint64_t{itemHeight} * itemCount;
    RebuildYPositionsCache();
    return yPositions.empty() ? 0 : yPositions.back();
}

bool ListView::NeedsScrollbar(unsigned view) { return GetTotalContentHeight() > view; }

void ListView::UpdateContentHeight() { scrollbar->SetContentHeight(GetTotalContentHeight()); }

uint32_t ListView::GetVisibleItemCount(unsigned view) const { return itemHeight ? view / itemHeight : 0; }

int64_t ListView::GetScrollPos() {
    if (scrollAnim.running) {
        double value = scrollAnim.Value(ControlClockNow(animationManager));
        scrollbar->SetScrollPos(TruncateToInt64(value));
    }
    return scrollbar->GetScrollPos();
}

void ListView::ResetScroll() {
    // The animation is settled at 0 before the scrollbar is zeroed, so a later GetScrollPos cannot
    // restore the old target.
    scrollAnim.Settle(0.0);
    CancelKeepAlive(animationManager, scrollAnimId);
    scrollbar->SetScrollPos(0);
    scrollbar->CancelDrag();
}

bool ListView::OnScroll(float delta, bool precise) {
    if (itemCount == 0) return false;
    auto now = ControlClockNow(animationManager);
    if (precise || !animationManager) {
        // A running animation is first frozen at its current value, so the delta adds to the
        // position that is shown.
        if (scrollAnim.running) {
            scrollbar->SetScrollPos(TruncateToInt64(scrollAnim.Value(now)));
            scrollAnim.Settle(static_cast<double>(scrollbar->GetScrollPos()));
        }
        int64_t pos = scrollbar->GetScrollPos() + TruncateToInt64(delta);
        // Only negative positions are clamped here.
        scrollbar->SetScrollPos(std::max<int64_t>(pos, 0));
        return true;
    }
    bool wasRunning = scrollAnim.running;
    double position = static_cast<double>(scrollbar->GetScrollPos());
    double base = wasRunning ? scrollAnim.to : position;
    double c = wasRunning ? scrollAnim.Value(now) : position;
    // On in the same direction adds to the old target; a reversal starts from where the list is.
    double target = delta + ((base - c) * delta < 0 ? c : base);
    scrollAnim.Start(c, target, kWheelAnimMs, now, &AnimationManager::EaseOutCubic);
    RestartKeepAlive(animationManager, scrollAnimId, kWheelAnimMs);
    return true;
}

void ListView::EnsureSelectedVisible() {
    if (selectedIndex < 0 || itemCount == 0 || viewHeight == 0) return;
    uint64_t top = GetItemY(static_cast<size_t>(selectedIndex));
    uint64_t h = GetHeightForItem(static_cast<size_t>(selectedIndex));
    int64_t p = scrollbar->GetScrollPos();
    int64_t itemTop = static_cast<int64_t>(top);
    int64_t itemBottom = static_cast<int64_t>(top + h);
    // Scrolls the least distance: an item above the view aligns to its top, one below to its
    // bottom. Item 200..222 in a 100-pixel view at 0 scrolls to 122.
    if (itemTop < p) scrollbar->SetScrollPos(itemTop);
    else if (itemBottom > p + static_cast<int64_t>(viewHeight)) scrollbar->SetScrollPos(itemBottom - viewHeight);
}

bool ListView::OnKeyDown(InputKey key) {
    if (key == InputKey::Down || key == InputKey::Up) {
        int32_t next = selectedIndex;
        // Down stops at the last item and Up at the first. From -1, Down selects item 0 and Up
        // does nothing; both keys are consumed either way.
        if (key == InputKey::Down && static_cast<int64_t>(selectedIndex) + 1 < static_cast<int64_t>(itemCount)) ++next;
        if (key == InputKey::Up && selectedIndex > 0) --next;
        if (next != selectedIndex) {
            selectedIndex = next;
            EnsureSelectedVisible();
            if (onSelectionChanged) onSelectionChanged(selectedIndex);
        }
        return true;
    }
    if (key == InputKey::Enter) {
        if (selectedIndex != -1 && onItemActivated) onItemActivated(selectedIndex);
        return true;
    }
    return false;
}

// Adds the scroll position to get a content y, which also advances a running smooth scroll.
int ListView::ItemAtViewY(int y) { return GetItemAtY(static_cast<int64_t>(y) + scrollbar->GetScrollPos()); }

bool ListView::OnMouseDown(int x, int y, unsigned view) {
    (void)x;
    viewHeight = view;
    // A press selects at once and remembers the item; activation waits for the release.
    pressedIndex = -1;
    if (y < 0) return false;
    int item = ItemAtViewY(y);
    if (item >= 0) {
        selectedIndex = item;
        pressedIndex = item;
        if (onSelectionChanged) onSelectionChanged(item);
    }
    // Returns true even for a press below the last item.
    return true;
}

bool ListView::OnMouseMove(int x, int y, unsigned view) {
    viewHeight = view;
    // A pointer left of, above or below the view clears the hover. The return value says whether
    // the hover changed.
    int item = (x >= 0 && y >= 0 && static_cast<unsigned>(y) < view) ? ItemAtViewY(y) : -1;
    if (item >= 0) {
        bool changed = !hovering || hoveredIndex != item;
        hoveredIndex = item;
        hovering = true;
        return changed;
    }
    if (hovering) {
        hovering = false;
        return true;
    }
    return false;
}

bool ListView::OnMouseUp(int x, int y) {
    (void)x;
    if (pressedIndex < 0) return true;
    int pressed = pressedIndex;
    pressedIndex = -1;
    // Activates only when released over the pressed item, so dragging away cancels.
    if (y >= 0 && ItemAtViewY(y) == pressed && onItemActivated) onItemActivated(pressed);
    return true;
}

void ListView::DrawScrollbar(int x, int y, unsigned w, unsigned h, unsigned view) {
    // Records the view height that EnsureSelectedVisible uses.
    viewHeight = view;
    scrollbar->Draw(x, y, w, h, view);
}

void ListView::SetScrollbarStyle(const ScrollbarStyle& style) {
    // Copies only the track and grip colours and the corner radius.
    scrollbar->style.trackColor = style.trackColor;
    scrollbar->style.gripColor = style.gripColor;
    scrollbar->style.cornerRadius = style.cornerRadius;
}

}  // namespace wqz_nimbrel
