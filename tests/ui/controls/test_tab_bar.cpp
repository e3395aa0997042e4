// The tab bar: insertion order and the most-recently-used history, closing, clicks, the drag
// threshold and reordering, close buttons, scrolling, drawing, and presses held while tabs come
// and go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/file.h"
#include "tests/ui/framework/controls_fixture.h"
#include "ui/controls/tab_bar.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;
using Op = RecordingRenderer::Op;

namespace {

// At 13 points: tabs of short titles are 116 wide (the minimum), the bar 43 high, the close
// square 20 wide at 85 from the tab's left edge and 11 from the top.
constexpr int kTabW = 116;
constexpr int kCloseX = 85 + 10;  // inside the close square
constexpr int kMidY = 20;

struct BarFixture : ControlsFixture {
    Control area{&root, 0, 30, 800, 43};
    TabBar bar{&area, &anim};
    std::vector<int> selected, closed;
    std::vector<std::pair<int, int>> moved;

    explicit BarFixture(int count = 0) {
        bar.onTabSelected = [this](int i) { selected.push_back(i); };
        bar.onTabClose = [this](int i) { closed.push_back(i); };
        bar.onTabMoved = [this](int from, int to) { moved.emplace_back(from, to); };
        for (int i = 0; i < count; ++i) bar.AddTab(nullptr, L"t" + std::to_wstring(i));
        if (count > 0) bar.SetActiveTab(0);
        bar.Draw();  // measures the tabs, as the first frame would
        rec->Clear();
    }
    std::vector<std::wstring> Titles() {
        std::vector<std::wstring> titles;
        for (int i = 0; i < bar.GetTabCount(); ++i) titles.push_back(bar.GetTab(i).title);
        return titles;
    }
};

}  // namespace

TEST(TabBar, Metrics) {
    BarFixture f;
    EXPECT_EQ(f.bar.GetHeight(), 43u);
    TabMetrics m = f.bar.GetMetrics();
    EXPECT_EQ(m.padding, 14);
    EXPECT_EQ(m.closeButtonSize, 20);
    EXPECT_EQ(m.minTabWidth, kTabW);
    EXPECT_EQ(m.maxTabWidth, 289);
    EXPECT_EQ(f.bar.ComputeTabWidth(L"twenty characters!!!", m), 140 + 28 + 20 + 9);
    EXPECT_EQ(f.bar.ComputeTabWidth(std::wstring(100, L'x'), m), 289);
    EXPECT_EQ(f.bar.HitTestTab(10, 10), -1);  // an empty bar hits nothing
}

TEST(TabBar, AddTabInsertsRightOfTheActiveTab) {
    BarFixture f;
    EXPECT_EQ(f.bar.AddTab(nullptr, L"a"), 0);
    EXPECT_EQ(f.bar.AddTab(nullptr, L"b"), 1);  // no active tab: appended
    EXPECT_EQ(f.bar.GetActiveTab(), -1);
    f.bar.SetActiveTab(0);
    EXPECT_EQ(f.bar.mruHistory, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(f.bar.AddTab(nullptr, L"c"), 1);
    EXPECT_EQ(f.Titles(), (std::vector<std::wstring>{L"a", L"c", L"b"}));
    EXPECT_EQ(f.bar.mruHistory, (std::vector<int32_t>{1, 0, 2}));  // "b" moved on to 2
    EXPECT_EQ(f.bar.GetActiveTab(), 0);  // not made active
    f.bar.SetActiveTabNoMRU(2);
    EXPECT_EQ(f.bar.mruHistory, (std::vector<int32_t>{1, 0, 2}));
    f.bar.SetActiveTab(2);
    EXPECT_EQ(f.bar.mruHistory, (std::vector<int32_t>{2, 1, 0}));
    f.bar.SetActiveTab(7);  // out of range: ignored
    EXPECT_EQ(f.bar.GetActiveTab(), 2);
}

TEST(TabBar, CloseTabChoosesTheNextActiveTab) {
    struct Case {
        int count, active, close, expectedActive;
        const wchar_t* expectedTitle;
    } cases[] = {
        {3, 2, 2, 1, L"t1"},    // the active last tab: the new last one
        {3, 1, 1, 1, L"t2"},    // the active middle tab: its right neighbour
        {3, 2, 0, 1, L"t2"},    // a tab left of the active one: same tab, one index lower
        {3, 0, 2, 0, L"t0"},
        {1, 0, 0, -1, nullptr},
    };
    for (const Case& c : cases) {
        BarFixture f(c.count);
        f.bar.SetActiveTab(c.active);
        f.bar.hoverIndex = f.bar.closeHoverIndex = f.bar.closePressIndex = 0;
        f.bar.CloseTab(c.close);
        ASSERT_EQ(f.bar.GetActiveTab(), c.expectedActive) << c.active << " " << c.close;
        if (c.expectedTitle) {
            EXPECT_EQ(f.bar.GetTab(c.expectedActive).title, c.expectedTitle);
        }
        EXPECT_EQ(f.bar.hoverIndex, -1);
        EXPECT_EQ(f.bar.closeHoverIndex, -1);
        EXPECT_EQ(f.bar.closePressIndex, -1);
        for (int entry : f.bar.mruHistory) EXPECT_LT(entry, f.bar.GetTabCount());
    }
    BarFixture f(3);
    f.bar.SetActiveTab(2);
    f.bar.SetActiveTab(1);  // history [1, 2, 0]
    f.bar.CloseTab(0);
    EXPECT_EQ(f.bar.mruHistory, (std::vector<int32_t>{0, 1}));
    f.bar.CloseTab(5);  // out of range: ignored
    EXPECT_EQ(f.bar.GetTabCount(), 2);
}

TEST(TabBar, MostRecentlyUsedOrder) {
    BarFixture f(3);
    f.bar.mruHistory = {2, 0, 1};
    f.bar.activeIndex = 0;
    EXPECT_EQ(f.bar.GetMRUOrder(), (std::vector<int>{2, 1, 0}));
    f.bar.tabs.emplace_back();  // a tab that never entered the history
    EXPECT_EQ(f.bar.GetMRUOrder(), (std::vector<int>{2, 1, 3, 0}));
    f.bar.activeIndex = -1;
    EXPECT_EQ(f.bar.GetMRUOrder(), (std::vector<int>{2, 0, 1, 3}));
}

TEST(TabBar, ClickSelectsOnRelease) {
    BarFixture f(3);
    const int x = kTabW + 30;  // on tab 1, away from its close button
    EXPECT_TRUE(f.bar.OnMouseDown(x, kMidY, 0));
    EXPECT_TRUE(f.selected.empty());  // nothing on the press
    EXPECT_TRUE(f.bar.OnMouseUp(x, kMidY, 0));
    EXPECT_EQ(f.selected, (std::vector<int>{1}));

    // Four pixels of movement are still a click.
    f.bar.OnMouseDown(x, kMidY, 0);
    f.bar.OnMouseMove(x + 4, kMidY);
    EXPECT_FALSE(f.bar.dragging);
    f.bar.OnMouseUp(x + 4, kMidY, 0);
    EXPECT_EQ(f.selected, (std::vector<int>{1, 1}));

    // A click on the active tab selects nothing; other buttons and empty space do nothing.
    f.bar.OnMouseDown(30, kMidY, 0);
    f.bar.OnMouseUp(30, kMidY, 0);
    EXPECT_EQ(f.selected.size(), 2u);
    EXPECT_FALSE(f.bar.OnMouseDown(x, kMidY, 1));
    EXPECT_FALSE(f.bar.OnMouseDown(700, kMidY, 0));
    EXPECT_FALSE(f.bar.OnMouseDown(x, 43, 0));
    EXPECT_FALSE(f.bar.OnMouseUp(700, kMidY, 0));
}

TEST(TabBar, FivePixelsStartADrag) {
    BarFixture f(3);
    const int x = kTabW + 30;
    f.bar.OnMouseDown(x, kMidY, 0);
    EXPECT_TRUE(f.bar.OnMouseMove(x - 5, kMidY));
    EXPECT_TRUE(f.bar.dragging);
    EXPECT_EQ(f.selected, (std::vector<int>{1}));  // at once, not on the release
    EXPECT_EQ(f.bar.dragOffset, -5);
    EXPECT_TRUE(f.bar.OnMouseUp(x - 5, kMidY, 0));
    EXPECT_EQ(f.selected.size(), 1u);
    EXPECT_TRUE(f.moved.empty());  // dropped where it started
    EXPECT_FALSE(f.bar.dragging);
    EXPECT_EQ(f.bar.pressedTabIndex, -1);
}

TEST(TabBar, DragPastTheNeighbourReorders) {
    BarFixture f(3);
    // Through the root's mouse manager, in root coordinates (the bar's area starts at y 30).
    f.root.GetMouseManager()->RegisterTarget(&f.bar);
    ASSERT_TRUE(f.root.HandleMouseDown(50, 30 + kMidY, 0));
    f.root.HandleMouseMove(100, 30 + kMidY);  // the dragged centre (108) is left of tab 1's (174)
    EXPECT_EQ(f.Titles(), (std::vector<std::wstring>{L"t0", L"t1", L"t2"}));
    f.root.HandleMouseMove(170, 30 + kMidY);  // now at 178: past it
    EXPECT_EQ(f.Titles(), (std::vector<std::wstring>{L"t1", L"t0", L"t2"}));
    EXPECT_EQ(f.bar.dragIndex, 1);
    EXPECT_EQ(f.bar.GetActiveTab(), 1);  // the active tab moved with its index
    EXPECT_EQ(f.bar.mruHistory[0], 1);
    EXPECT_EQ(f.bar.dragOffset, 120 - kTabW);

    // The displaced neighbour is drawn where it was and slides into its slot in 100 ms.
    f.bar.Draw();
    auto bodies = f.rec->CallsOf(Op::Rect);
    ASSERT_GE(bodies.size(), 4u);
    EXPECT_EQ(bodies[1].x, kTabW);                 // "t1" still at its old place
    EXPECT_EQ(bodies.back().x, kTabW + 4);         // the dragged tab last, at the pointer
    EXPECT_EQ(f.bar.GetTab(0).swapOffset.from, kTabW);

    // Far past the end of the strip the dragged tab moves one slot per event.
    f.root.HandleMouseMove(700, 30 + kMidY);
    EXPECT_EQ(f.Titles(), (std::vector<std::wstring>{L"t1", L"t2", L"t0"}));
    f.root.HandleMouseMove(400, 30 + 200);  // the pointer leaves the bar; the capture holds
    ASSERT_TRUE(f.root.HandleMouseUp(400, 30 + 200, 0));
    EXPECT_EQ(f.moved, (std::vector<std::pair<int, int>>{{0, 2}}));
    EXPECT_TRUE(f.selected.empty());  // the dragged tab was already active

    f.Advance(100ms);
    f.rec->Clear();
    f.bar.Draw();
    bodies = f.rec->CallsOf(Op::Rect);
    EXPECT_EQ(bodies[1].x, 0);           // "t1" settled in slot 0
    EXPECT_EQ(bodies[2].x, kTabW);       // "t2"
    EXPECT_EQ(bodies[3].x, 2 * kTabW);   // "t0", the active tab, last
    EXPECT_FALSE(f.anim.HasAnimations());
    EXPECT_EQ(f.bar.swapAnimId, 0);
}

TEST(TabBar, DroppingBackAtTheStartReportsNoMove) {
    BarFixture f(3);
    f.bar.OnMouseDown(50, kMidY, 0);
    f.bar.OnMouseMove(170, kMidY);
    ASSERT_EQ(f.bar.dragIndex, 1);
    f.bar.OnMouseMove(40, kMidY);
    ASSERT_EQ(f.bar.dragIndex, 0);
    f.bar.OnMouseUp(40, kMidY, 0);
    EXPECT_TRUE(f.moved.empty());
    EXPECT_EQ(f.Titles(), (std::vector<std::wstring>{L"t0", L"t1", L"t2"}));
}

TEST(TabBar, CloseButton) {
    BarFixture f(3);
    const int x = kTabW + kCloseX;
    EXPECT_TRUE(f.bar.HitTestCloseButton(1, x, kMidY));
    EXPECT_FALSE(f.bar.HitTestCloseButton(1, kTabW + 40, kMidY));
    EXPECT_FALSE(f.bar.HitTestCloseButton(9, x, kMidY));

    // A close press released elsewhere does nothing and is not handled.
    EXPECT_TRUE(f.bar.OnMouseDown(x, kMidY, 0));
    EXPECT_EQ(f.bar.closePressIndex, 1);
    EXPECT_FALSE(f.bar.OnMouseUp(kTabW + 40, kMidY, 0));
    EXPECT_TRUE(f.closed.empty());

    EXPECT_TRUE(f.bar.OnMouseMove(x, kMidY));
    EXPECT_EQ(f.bar.hoverIndex, 1);
    EXPECT_EQ(f.bar.closeHoverIndex, 1);
    f.bar.OnMouseDown(x, kMidY, 0);
    EXPECT_TRUE(f.bar.OnMouseUp(x, kMidY, 0));
    EXPECT_EQ(f.closed, (std::vector<int>{1}));
    EXPECT_TRUE(f.selected.empty());  // a close click selects nothing
    EXPECT_TRUE(f.bar.OnMouseLeave());
    EXPECT_EQ(f.bar.hoverIndex, -1);
    EXPECT_FALSE(f.bar.OnMouseLeave());
}

TEST(TabBar, TabsAddedOrClosedWhileTheButtonIsHeld) {
    {  // A tab inserted left of the pressed tab: the click still selects the tab that was pressed.
        BarFixture f(3);
        f.bar.OnMouseDown(2 * kTabW + 30, kMidY, 0);
        f.bar.AddTab(nullptr, L"new");  // lands at 1, pushing the pressed tab to 3
        f.bar.OnMouseUp(2 * kTabW + 30, kMidY, 0);
        ASSERT_EQ(f.selected, (std::vector<int>{3}));
        EXPECT_EQ(f.bar.GetTab(3).title, L"t2");
    }
    {  // The pressed tab closed: the release reports nothing.
        BarFixture f(3);
        f.bar.OnMouseDown(2 * kTabW + 30, kMidY, 0);
        f.bar.CloseTab(2);
        EXPECT_FALSE(f.bar.OnMouseUp(2 * kTabW + 30, kMidY, 0));
        EXPECT_TRUE(f.selected.empty());
    }
    {  // A close press on a tab that another path closes first.
        BarFixture f(3);
        f.bar.OnMouseDown(2 * kTabW + kCloseX, kMidY, 0);
        f.bar.CloseTab(2);
        f.bar.OnMouseUp(2 * kTabW + kCloseX, kMidY, 0);
        EXPECT_TRUE(f.closed.empty());
    }
    {  // The dragged tab closed mid-drag: the drag ends quietly.
        BarFixture f(3);
        f.bar.OnMouseDown(2 * kTabW + 30, kMidY, 0);
        f.bar.OnMouseMove(2 * kTabW + 10, kMidY);
        ASSERT_TRUE(f.bar.dragging);
        f.bar.CloseTab(2);
        EXPECT_FALSE(f.bar.dragging);
        f.bar.OnMouseMove(50, kMidY);
        EXPECT_FALSE(f.bar.OnMouseUp(50, kMidY, 0));
        EXPECT_TRUE(f.moved.empty());
        EXPECT_EQ(f.selected, (std::vector<int>{2}));  // from the drag's start only
        f.bar.Draw();
    }
    {  // Tabs added and closed around a running drag: the drop reports the dragged tab's indices.
        BarFixture f(4);
        f.bar.SetActiveTab(3);
        f.bar.OnMouseDown(kTabW + 30, kMidY, 0);  // tab "t1"
        f.bar.OnMouseMove(kTabW + 10, kMidY);
        f.bar.CloseTab(0);  // "t1" is now 0
        f.bar.AddTab(nullptr, L"end");  // right of the active "t3"
        EXPECT_EQ(f.bar.dragIndex, 0);
        f.bar.Draw();
        f.bar.OnMouseMove(kTabW + 130, kMidY);  // past "t2"
        ASSERT_EQ(f.bar.GetTab(1).title, L"t1");
        f.bar.OnMouseUp(kTabW + 130, kMidY, 0);
        ASSERT_EQ(f.moved.size(), 1u);
        EXPECT_EQ(f.moved[0], (std::pair<int, int>{0, 1}));
    }
    {  // Callbacks that close every tab from inside the handlers.
        BarFixture f(3);
        f.bar.onTabSelected = [&f](int) {
            while (f.bar.GetTabCount() > 0) f.bar.CloseTab(0);
        };
        f.bar.OnMouseDown(kTabW + 30, kMidY, 0);
        EXPECT_TRUE(f.bar.OnMouseMove(kTabW + 90, kMidY));
        EXPECT_FALSE(f.bar.dragging);
        EXPECT_FALSE(f.bar.OnMouseUp(kTabW + 90, kMidY, 0));
        f.bar.Draw();
    }
}

TEST(TabBar, Scrolling) {
    BarFixture f(10);  // 1160 pixels of tabs in 800
    EXPECT_TRUE(f.bar.OnMouseScroll(100, true));  // touchpad: handled, nothing moves
    EXPECT_EQ(f.bar.scrollOffset, 0);

    EXPECT_TRUE(f.bar.OnMouseScroll(100, false));
    EXPECT_EQ(f.bar.scrollOffset, 100);
    EXPECT_EQ(f.bar.GetVisualScrollOffset(), 0);
    f.Advance(50ms);
    EXPECT_EQ(f.bar.GetVisualScrollOffset(), 70);
    EXPECT_EQ(f.bar.HitTestTab(kTabW - 71, kMidY), 0);  // hit tests use the shown offset
    EXPECT_EQ(f.bar.HitTestTab(kTabW - 69, kMidY), 1);
    f.bar.OnMouseScroll(100, false);  // on in the same direction: onto the old target
    EXPECT_EQ(f.bar.scrollOffset, 200);
    f.Advance(150ms);
    EXPECT_EQ(f.bar.GetVisualScrollOffset(), 200);
    EXPECT_FALSE(f.anim.HasAnimations());

    f.bar.OnMouseScroll(10000, false);
    EXPECT_EQ(f.bar.scrollOffset, 1160 - 800);
    f.bar.OnMouseHScroll(-60.7f);  // immediate
    EXPECT_EQ(f.bar.scrollOffset, 300);
    EXPECT_EQ(f.bar.GetVisualScrollOffset(), 300);

    f.bar.EnsureTabVisible(0);
    EXPECT_EQ(f.bar.scrollOffset, 0);
    f.bar.SetActiveTab(9);
    EXPECT_EQ(f.bar.scrollOffset, 360);
    f.area.SetSize(1000, 43);
    f.bar.ClampScrollOffset();
    EXPECT_EQ(f.bar.scrollOffset, 160);
}

TEST(TabBar, LongTitleEndsInAnEllipsis) {
    BarFixture f;
    f.bar.AddTab(nullptr, std::wstring(60, L'n'));
    f.bar.Draw();
    auto texts = f.rec->CallsOf(Op::Text);
    ASSERT_EQ(texts.size(), 1u);
    // Room: 289 - (28 + 20 + 9) = 232; 32 characters of 7 pixels and the ellipsis fit.
    EXPECT_EQ(texts[0].text, std::wstring(32, L'n') + L"\u2026");
    EXPECT_EQ(texts[0].x, 14);
    EXPECT_EQ(texts[0].y, 30 + (43 - 16) / 2);
}

TEST(TabBar, DrawingShapesAndMarks) {
    BarFixture f(2);
    std::unique_ptr<File> newFile(File::createNew());
    f.bar.GetTab(1).file = newFile.get();
    f.bar.Draw();
    auto rects = f.rec->CallsOf(Op::Rect);
    // Background, the inactive tab, the active tab, its accent line.
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0].colour, f.bar.style.bgColor);
    EXPECT_EQ(rects[1].colour, f.bar.style.inactiveTabBgColor);
    EXPECT_EQ(rects[1].x, kTabW);
    EXPECT_EQ(rects[2].colour, f.bar.style.activeTabBgColor);
    EXPECT_EQ(rects[3].colour, f.bar.style.borderColor);
    EXPECT_EQ(rects[3].y, 30 + 43 - 2);
    EXPECT_EQ(rects[3].h, 2);
    // Each tab's cross: the new document's in the new-file colour.
    auto lines = f.rec->CallsOf(Op::Line);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].colour, f.bar.style.newFileCloseColor);
    EXPECT_EQ(lines[2].colour, f.bar.style.inactiveTextColor);
    EXPECT_FLOAT_EQ(lines[0].width, 1.5f);

    // Modified marks, a hovered close button, no accent line, rounded tab shapes.
    f.rec->Clear();
    f.bar.SetTabModified(0, true);
    f.bar.SetTabModified(1, true);
    f.bar.style.borderColor = 0x00FFFFFF;
    f.bar.style.cornerRadius = 4;
    f.bar.OnMouseMove(kTabW + kCloseX, kMidY);
    f.bar.Draw();
    EXPECT_EQ(f.rec->CallsOf(Op::Rect).size(), 1u);  // only the background
    auto paths = f.rec->CallsOf(Op::Path);
    ASSERT_EQ(paths.size(), 2u);
    ASSERT_EQ(paths[0].points.size(), 8u);
    EXPECT_EQ(paths[0].colour, f.bar.style.hoverTabBgColor);
    EXPECT_EQ(paths[0].points[0].x, kTabW - 8);
    EXPECT_EQ(paths[0].points[6].y, 30 + 43 + 8);
    auto round = f.rec->CallsOf(Op::RoundedRect);
    ASSERT_EQ(round.size(), 2u);
    EXPECT_EQ(round[0].colour, f.bar.style.closeHoverBgColor);  // tab 1, hovered: square and cross
    EXPECT_EQ(round[1].colour, f.bar.style.inactiveTextColor);  // tab 0: the modified dot
    EXPECT_EQ(round[1].w, 12);
    EXPECT_EQ(round[1].radius, 6);
    lines = f.rec->CallsOf(Op::Line);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].colour, f.bar.style.newFileCloseHoverColor);
}

TEST(TabBar, DestructionCancelsItsAnimations) {
    ControlsFixture f;
    {
        TabBar bar(&f.root, &f.anim);
        for (int i = 0; i < 10; ++i) bar.AddTab(nullptr, L"tab");
        bar.Draw();
        bar.OnMouseScroll(100, false);
        bar.MoveTab(0, 1);
        ASSERT_TRUE(f.anim.HasAnimations());
    }
    EXPECT_FALSE(f.anim.HasAnimations());
    f.Advance(500ms);
}

TEST(TabBar, WithoutAnimationsEverythingSettlesAtOnce) {
    ControlsFixture f;
    TabBar bar(&f.root, nullptr);
    for (int i = 0; i < 10; ++i) bar.AddTab(nullptr, L"tab");
    bar.Draw();
    bar.OnMouseScroll(100, false);
    EXPECT_EQ(bar.GetVisualScrollOffset(), 100);
    bar.MoveTab(0, 1);
    EXPECT_FALSE(bar.GetTab(0).swapOffset.running);
    EXPECT_EQ(bar.GetTab(0).swapOffset.current, 0.0);
}
