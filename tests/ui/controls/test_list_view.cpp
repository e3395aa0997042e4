// The virtual list: item geometry with and without a height provider, selection by keys and
// mouse, activation, smooth wheel scrolling on a fake clock, and lists of millions of rows.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/framework/input_key.h"
#include "ui/controls/list_view.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;

namespace {

struct ListFixture : ControlsFixture {
    ListView list{&root};
    std::vector<int> selections;
    std::vector<int> activations;
    ListFixture() {
        list.onSelectionChanged = [this](int i) { selections.push_back(i); };
        list.onItemActivated = [this](int i) { activations.push_back(i); };
    }
};

}  // namespace

TEST(ListView, ItemGeometry) {
    ListFixture f;
    f.list.SetItemCount(10);
    EXPECT_EQ(f.list.GetTotalContentHeight(), 220u);
    EXPECT_EQ(f.list.GetItemY(3), 66u);
    EXPECT_EQ(f.list.GetItemAtY(65), 2);
    EXPECT_EQ(f.list.GetItemAtY(219), 9);
    EXPECT_EQ(f.list.GetItemAtY(220), -1);
    EXPECT_EQ(f.list.GetItemAtY(-1), -1);
    EXPECT_TRUE(f.list.NeedsScrollbar(219));
    EXPECT_FALSE(f.list.NeedsScrollbar(220));
    EXPECT_EQ(f.list.GetVisibleItemCount(100), 4u);

    // Heights 10, 20, 30, ...: tops 0, 10, 30, 60, 100.
    f.list.itemHeightProvider = [](size_t i) { return static_cast<uint32_t>(10 * (i + 1)); };
    f.list.SetItemCount(4);
    EXPECT_EQ(f.list.GetTotalContentHeight(), 100u);
    EXPECT_EQ(f.list.scrollbar->GetContentHeight(), 100u);
    struct Case {
        int64_t y;
        int item;
    } cases[] = {{0, 0}, {9, 0}, {10, 1}, {29, 1}, {30, 2}, {59, 2}, {60, 3}, {99, 3}, {100, -1}, {-5, -1}};
    for (const Case& c : cases) EXPECT_EQ(f.list.GetItemAtY(c.y), c.item) << c.y;
    EXPECT_EQ(f.list.GetItemY(2), 30u);
    EXPECT_EQ(f.list.GetItemY(99), 100u);  // past the cache: the last value

    f.list.SetItemCount(0);
    EXPECT_EQ(f.list.GetTotalContentHeight(), 0u);
    EXPECT_EQ(f.list.GetItemAtY(0), -1);
    EXPECT_FALSE(f.list.OnScroll(10, true));  // an empty list does not scroll
}

TEST(ListView, ItemCountClampsSelectionAndHover) {
    ListFixture f;
    f.list.SetItemCount(10);
    f.list.SetSelectedIndex(8);
    f.list.OnMouseMove(5, 22 * 9 + 1, 400);
    ASSERT_TRUE(f.list.hovering);
    ASSERT_EQ(f.list.hoveredIndex, 9);
    f.list.SetItemCount(5);
    EXPECT_EQ(f.list.selectedIndex, 4);
    EXPECT_FALSE(f.list.hovering);
    EXPECT_EQ(f.list.hoveredIndex, -1);
    f.list.SetItemCount(0);
    EXPECT_EQ(f.list.selectedIndex, -1);
    f.list.SetSelectedIndex(3);
    EXPECT_EQ(f.list.selectedIndex, -1);
    f.list.SetItemCount(5);
    f.list.SetSelectedIndex(-7);
    EXPECT_EQ(f.list.selectedIndex, -1);
    EXPECT_TRUE(f.selections.empty());  // none of these is a user's change
}

TEST(ListView, Keys) {
    ListFixture f;
    f.list.SetItemCount(3);
    EXPECT_TRUE(f.list.OnKeyDown(InputKey::Up));  // from -1 nothing moves up
    EXPECT_TRUE(f.list.OnKeyDown(InputKey::Enter));  // nothing selected: nothing activated
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(f.list.OnKeyDown(InputKey::Down));
    EXPECT_EQ(f.selections, (std::vector<int>{0, 1, 2}));  // the last press at the end calls nothing
    EXPECT_TRUE(f.list.OnKeyDown(InputKey::Enter));
    EXPECT_EQ(f.activations, (std::vector<int>{2}));
    f.list.SetSelectedIndex(0);
    EXPECT_TRUE(f.list.OnKeyDown(InputKey::Up));
    EXPECT_EQ(f.selections.size(), 3u);
    EXPECT_FALSE(f.list.OnKeyDown(InputKey::Escape));
}

TEST(ListView, KeysKeepTheSelectionVisible) {
    ListFixture f;
    f.list.SetItemCount(100);
    f.list.DrawScrollbar(790, 0, 10, 110, 110);  // five rows visible
    for (int i = 0; i < 7; ++i) f.list.OnKeyDown(InputKey::Down);
    ASSERT_EQ(f.list.selectedIndex, 6);
    EXPECT_EQ(f.list.GetScrollPos(), 22 * 7 - 110);  // the selection's bottom at the view's bottom
    f.list.SetSelectedIndex(1);
    f.list.EnsureSelectedVisible();
    EXPECT_EQ(f.list.GetScrollPos(), 22);
}

TEST(ListView, PressAndReleaseActivate) {
    ListFixture f;
    f.list.SetItemCount(10);
    f.list.scrollbar->SetContentHeight(220);
    EXPECT_TRUE(f.list.OnMouseDown(5, 30, 100));
    EXPECT_EQ(f.list.selectedIndex, 1);
    EXPECT_EQ(f.selections, (std::vector<int>{1}));
    EXPECT_TRUE(f.list.OnMouseUp(5, 40));
    EXPECT_EQ(f.activations, (std::vector<int>{1}));

    // Press on one item, release over another: selected, not activated.
    f.list.OnMouseDown(5, 50, 100);
    f.list.OnMouseUp(5, 80);
    EXPECT_EQ(f.list.selectedIndex, 2);
    EXPECT_EQ(f.activations.size(), 1u);
    // A release without a press, and one above the list, activate nothing.
    EXPECT_TRUE(f.list.OnMouseUp(5, 50));
    f.list.OnMouseDown(5, 10, 100);
    f.list.OnMouseUp(5, -3);
    EXPECT_EQ(f.activations.size(), 1u);
    EXPECT_FALSE(f.list.OnMouseDown(5, -1, 100));

    // The scroll position counts: with the list scrolled by 44 pixels, y 10 is item 2.
    f.list.DrawScrollbar(790, 0, 10, 100, 100);
    f.list.scrollbar->SetScrollPos(44);
    f.list.OnMouseDown(5, 10, 100);
    f.list.OnMouseUp(5, 12);
    EXPECT_EQ(f.activations.back(), 2);
}

TEST(ListView, Hover) {
    ListFixture f;
    f.list.SetItemCount(3);
    EXPECT_TRUE(f.list.OnMouseMove(5, 25, 100));
    EXPECT_EQ(f.list.hoveredIndex, 1);
    EXPECT_FALSE(f.list.OnMouseMove(5, 30, 100));  // same item
    EXPECT_TRUE(f.list.OnMouseMove(5, 90, 100));    // below the last item
    EXPECT_FALSE(f.list.hovering);
    EXPECT_FALSE(f.list.OnMouseMove(5, 90, 100));
    f.list.OnMouseMove(5, 5, 100);
    EXPECT_TRUE(f.list.OnMouseMove(-1, 5, 100));  // left of the view
    EXPECT_FALSE(f.list.hovering);
}

TEST(ListView, SmoothWheelScrolling) {
    ListFixture f;
    f.list.animationManager = &f.anim;
    f.list.SetItemCount(1000);
    f.list.DrawScrollbar(790, 0, 10, 400, 400);

    ASSERT_TRUE(f.list.OnScroll(100, false));
    EXPECT_EQ(f.list.scrollAnim.to, 100.0);
    EXPECT_NE(f.list.scrollAnimId, 0);
    EXPECT_EQ(f.list.GetScrollPos(), 0);
    f.Advance(50ms);  // t = 1/3: ease-out-cubic gives 1 - (2/3)^3 = 0.7037
    EXPECT_EQ(f.list.GetScrollPos(), 70);
    // The same direction again within 150 ms adds to the old target.
    f.list.OnScroll(100, false);
    EXPECT_EQ(f.list.scrollAnim.to, 200.0);
    EXPECT_NEAR(f.list.scrollAnim.from, 70.37, 0.01);
    f.Advance(150ms);
    EXPECT_EQ(f.list.GetScrollPos(), 200);
    EXPECT_FALSE(f.list.scrollAnim.running);
    EXPECT_EQ(f.list.scrollAnimId, 0);  // the keep-alive ended with the value
    EXPECT_FALSE(f.anim.HasAnimations());

    // A reversal starts from where the list is now, not from the old target.
    f.list.OnScroll(100, false);
    f.Advance(50ms);
    f.list.OnScroll(-100, false);
    EXPECT_NEAR(f.list.scrollAnim.to, 270.37 - 100, 0.01);

    // Precise input settles the running animation and moves at once.
    f.Advance(10ms);
    double shown = f.list.scrollAnim.Value(f.now);
    f.list.OnScroll(5, true);
    EXPECT_FALSE(f.list.scrollAnim.running);
    EXPECT_EQ(f.list.GetScrollPos(), static_cast<int64_t>(shown) + 5);

    // Without a manager every step moves at once; the scroll bar keeps the position in range.
    f.list.animationManager = nullptr;
    f.list.OnScroll(-100000, false);
    EXPECT_EQ(f.list.GetScrollPos(), 0);
    f.list.OnScroll(100000, false);
    EXPECT_EQ(f.list.GetScrollPos(), 22000 - 400);
}

TEST(ListView, ResetScrollAndDestructionCancelTheAnimation) {
    ControlsFixture f;
    {
        ListView list(&f.root);
        list.animationManager = &f.anim;
        list.SetItemCount(1000);
        list.OnScroll(300, false);
        f.Advance(50ms);
        list.ResetScroll();
        EXPECT_FALSE(f.anim.HasAnimations());
        EXPECT_EQ(list.GetScrollPos(), 0);
        EXPECT_EQ(list.scrollAnim.to, 0.0);
        list.OnScroll(300, false);
        ASSERT_TRUE(f.anim.HasAnimations());
    }
    // The list is gone: its keep-alive must be too, or its completion would write freed memory.
    EXPECT_FALSE(f.anim.HasAnimations());
    f.Advance(500ms);
}

TEST(ListView, MillionsOfRows) {
    ListFixture f;
    f.list.SetItemCount(50'000'000);
    const uint64_t total = 22ull * 50'000'000;
    EXPECT_EQ(f.list.GetTotalContentHeight(), total);
    f.list.DrawScrollbar(790, 0, 10, 400, 400);
    f.list.SetSelectedIndex(49'999'999);
    f.list.EnsureSelectedVisible();
    EXPECT_EQ(f.list.GetScrollPos(), static_cast<int64_t>(total - 400));
    f.list.OnMouseDown(5, 399, 400);
    EXPECT_EQ(f.list.selectedIndex, 49'999'999);

    // Variable heights whose sum passes 2^32.
    f.list.itemHeightProvider = [](size_t i) { return i % 2 ? 1000u : 3000u; };
    f.list.SetItemCount(4'000'000);
    const uint64_t sum = 2000ull * 4'000'000;
    EXPECT_EQ(f.list.GetTotalContentHeight(), sum);
    EXPECT_EQ(f.list.GetItemY(3'000'001), 2000ull * 3'000'000 + 3000);
    EXPECT_EQ(f.list.GetItemAtY(static_cast<int64_t>(2000ull * 3'000'000 + 3000)), 3'000'001);
    EXPECT_EQ(f.list.GetItemAtY(static_cast<int64_t>(sum - 1)), 3'999'999);
    EXPECT_EQ(f.list.GetItemAtY(static_cast<int64_t>(sum)), -1);
    f.list.scrollbar->SetScrollPos(INT64_MAX);
    EXPECT_EQ(f.list.GetScrollPos(), static_cast<int64_t>(sum - 400));
}
