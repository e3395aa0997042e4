// The strip of tabs above the hex view, one per open document. The bar keeps the tabs (document
// pointer, view state, title, modified mark), the active tab and a most-recently-used history of
// tab indices; it measures and draws the tabs, scrolls horizontally when they do not fit, lets the
// user reorder tabs by dragging (the displaced neighbour slides into its new place) and reports
// clicks, close clicks and moves through callbacks. It never opens or closes documents itself.
//
// Callbacks fire synchronously inside the mouse handlers and may add or close tabs; every index
// the bar holds is renumbered by AddTab and CloseTab, so a held press or drag stays consistent.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/controls/animated_value.h"
#include "ui/framework/mouse_target.h"
#include "ui/controls/tab_state.h"

namespace wqz_nimbrel {

class AnimationManager;
class Control;
class File;

struct Tab {
    File* file = nullptr;  // not owned; may be null
    TabState state;
    std::wstring title;
    bool modified = false;
    int32_t width = 0;  // measured when drawn or scrolled into view; 0 = not yet
    AnimatedValue swapOffset;  // slides back to 0 after the tab was displaced by a drag
};

struct TabBarStyle {
    uint32_t bgColor = 0xFF252526;
    uint32_t activeTabBgColor = 0xFF1E1E1E;
    uint32_t inactiveTabBgColor = 0xFF2D2D2D;
    uint32_t hoverTabBgColor = 0xFF383838;
    uint32_t activeTextColor = 0xFFFFFFFF;
    uint32_t inactiveTextColor = 0xFF969696;
    uint32_t borderColor = 0xFF007ACC;       // alpha 0 switches the accent line off
    uint32_t closeHoverBgColor = 0xFF505050;  // alpha 0 switches the close square off
    uint32_t newFileCloseColor = 0xFF4EC94E;
    uint32_t newFileCloseHoverColor = 0xFF6EE96E;
    uint32_t height = 35;  // carried from the theme; the bar's height follows the font
    uint8_t cornerRadius = 0;
    uint8_t gap = 0;
    int32_t paddingTop = 0;
    int32_t paddingBottom = 0;
    std::wstring fontName = L"Menlo";
    uint8_t fontSize = 13;
};

// Metrics scaled from 12-point design values to the style's font size.
struct TabMetrics {
    int padding = 0;
    int closeButtonSize = 0;
    int closeButtonGap = 0;
    int minTabWidth = 0;
    int maxTabWidth = 0;
    int modifiedDotSize = 0;
    int closeCrossInset = 0;
};

class TabBar : public IMouseTarget {
public:
    static constexpr float TAB_SWAP_ANIM_DURATION_MS = 100.0f;
    static constexpr float TAB_SCROLL_ANIM_DURATION_MS = 150.0f;
    static constexpr int kDragThreshold = 5;

    TabBar(Control* control, AnimationManager* animationManager);
    // Cancels the keep-alive animations; the documents are not touched.
    ~TabBar() override;
    TabBar(const TabBar&) = delete;
    TabBar& operator=(const TabBar&) = delete;

    uint32_t GetHeight() const;
    TabMetrics GetMetrics() const;
    int ComputeTabWidth(const std::wstring& title, const TabMetrics& metrics) const;
    int GetActiveTab() const { return activeIndex; }
    int GetTabCount() const { return static_cast<int>(tabs.size()); }
    // No range check: callers pass valid indices.
    Tab& GetTab(int i) { return tabs[static_cast<size_t>(i)]; }
    uint8_t getGap() const { return style.gap; }
    int GetTabLeftX(int i) const;
    int GetTotalTabsWidth() const;
    int GetVisualScrollOffset();
    // Other tabs from most to least recently used, never-used ones in index order, active last.
    std::vector<int> GetMRUOrder() const;

    // Inserted right of the active tab (appended without one); not made active.
    int AddTab(File* file, const std::wstring& title);
    void CloseTab(int i);
    void SetActiveTab(int i);
    // For previews: the history is left alone.
    void SetActiveTabNoMRU(int i);
    void SetTabTitle(int i, const std::wstring& title);
    void SetTabModified(int i, bool modified);
    void MoveTab(int from, int to);
    void EnsureTabVisible(int i);
    void ClampScrollOffset();
    void StartSwapAnimation(int i, float offset);
    void EnsureAnimTimerRunning();
    void EnsureScrollAnimTimerRunning(float durationMs);

    void Draw();

    // Hit tests in control coordinates.
    int HitTestTab(int x, int y);
    bool HitTestCloseButton(int i, int x, int y);
    int DragContentX(int x);

    // IMouseTarget. Coordinates are local to the control, except MouseHitTest's root ones.
    bool MouseHitTest(int x, int y) const override;
    bool CanReceiveMouse() const override { return true; }
    Control* GetMouseParentControl() const override { return control; }
    int GetMouseZOrder() const override { return 10; }
    bool OnMouseDown(int x, int y, int button) override;
    bool OnMouseUp(int x, int y, int button) override;
    bool OnMouseMove(int x, int y) override;
    bool OnMouseScroll(float delta, bool precise) override;
    bool OnMouseHScroll(float delta) override;
    bool OnMouseLeave() override;

    std::function<void(int index)> onTabSelected;
    std::function<void(int index)> onTabClose;
    std::function<void(int from, int to)> onTabMoved;
    TabBarStyle style;
    Control* control;
    std::vector<Tab> tabs;
    std::vector<int32_t> mruHistory;  // most recent first
    int32_t activeIndex = -1;
    int32_t hoverIndex = -1;
    int32_t closeHoverIndex = -1;
    int32_t closePressIndex = -1;
    int32_t scrollOffset = 0;  // settled horizontal scroll
    bool dragging = false;
    int32_t dragIndex = -1;
    int32_t dragOriginIndex = -1;
    int32_t dragGrabOffset = 0;
    int32_t dragOffset = 0;
    bool dragStarted = false;
    int32_t pressedTabIndex = -1;
    int32_t pressX = 0;
    AnimationManager* animationManager;  // null: no animation
    int32_t swapAnimId = 0;
    AnimatedValue scrollAnim;
    int32_t scrollAnimId = 0;

private:
    bool IsValid(int i) const { return i >= 0 && i < GetTabCount(); }
    int TabBodyHeight() const;
    void EndDrag();
    void StopScrollAt(int offset);
    // Draws one tab at x (content already offset) with the title fitted into its room.
    void DrawTab(int i, int x, const TabMetrics& m);
    std::wstring FitTitle(const std::wstring& title, int room);
};

}  // namespace wqz_nimbrel
