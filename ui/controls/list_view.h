// A virtual list: it stores no items, only their number and, optionally, a per-item height. It
// keeps the selection, the hovered and the pressed item, a cache of item tops and smooth wheel
// scrolling. Its owners (palette, switcher, results panel) draw the rows themselves from
// GetScrollPos, GetItemAtY and GetItemY, and forward mouse and key events with the view height.
//
// Positions and heights of the content are 64-bit, so a list of millions of rows works; item
// indices are int (the count is capped at INT32_MAX items).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "ui/controls/animated_value.h"
#include "ui/framework/input_key.h"
#include "ui/framework/scrollbar.h"

namespace wqz_nimbrel {

class AnimationManager;
class Control;

class ListView {
public:
    explicit ListView(Control* control);
    // Cancels the keep-alive animation of a running smooth scroll.
    ~ListView();
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;

    void SetItemCount(uint64_t n);
    // Clamped to [-1, itemCount - 1]; no callback.
    void SetSelectedIndex(int i);

    uint32_t GetHeightForItem(size_t i) const;
    // Content y of the item's top.
    uint64_t GetItemY(size_t i);
    // The item at a content y, -1 outside.
    int GetItemAtY(int64_t y);
    uint64_t GetTotalContentHeight();
    bool NeedsScrollbar(unsigned viewHeight);
    void UpdateContentHeight();
    uint32_t GetVisibleItemCount(unsigned viewHeight) const;

    // Advances a running smooth scroll, then answers the scroll bar's position.
    int64_t GetScrollPos();
    void ResetScroll();
    // A positive delta scrolls towards the end of the list; precise (touchpad) input moves at once.
    bool OnScroll(float delta, bool precise);
    void EnsureSelectedVisible();

    bool OnKeyDown(InputKey key);
    // x and y relative to the top of the list's view.
    bool OnMouseDown(int x, int y, unsigned viewHeight);
    bool OnMouseMove(int x, int y, unsigned viewHeight);
    bool OnMouseUp(int x, int y);

    bool ScrollbarOnMouseDown(int x, int y, int button) { return scrollbar->OnMouseDown(x, y, button); }
    bool ScrollbarOnMouseMove(int x, int y) { return scrollbar->OnMouseMove(x, y); }
    bool ScrollbarOnMouseUp(int x, int y, int button) { return scrollbar->OnMouseUp(x, y, button); }
    void DrawScrollbar(int x, int y, unsigned w, unsigned h, unsigned viewHeight);
    void SetScrollbarStyle(const ScrollbarStyle& style);
    void RebuildYPositionsCache();

    std::function<uint32_t(size_t index)> itemHeightProvider;
    std::function<void(int index)> onSelectionChanged;
    std::function<void(int index)> onItemActivated;
    std::unique_ptr<Scrollbar> scrollbar;
    uint64_t itemCount = 0;
    int32_t selectedIndex = -1;
    int32_t hoveredIndex = -1;  // valid only while `hovering`
    bool hovering = false;
    int32_t pressedIndex = -1;
    uint32_t itemHeight = 22;
    std::vector<uint64_t> yPositions;  // itemCount + 1 running sums
    bool yPositionsDirty = true;
    uint32_t viewHeight = 0;
    AnimationManager* animationManager = nullptr;  // null: wheel scrolling moves at once
    AnimatedValue scrollAnim;
    int32_t scrollAnimId = 0;

private:
    int ItemAtViewY(int y);
};

}  // namespace wqz_nimbrel
