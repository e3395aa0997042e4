// The scroll bar: grip size, clamping, both drawing forms, paging and grip drags, and positions
// far beyond 32 bits.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/framework/scrollbar.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;
using Op = RecordingRenderer::Op;

TEST(Scrollbar, GripHeight) {
    ControlsFixture f;  // 600 pixels high, margin 8: the track is 584
    struct Case {
        uint32_t view;
        uint64_t content;
        uint32_t grip;
    } cases[] = {
        {600, 100000, 30},   // 584^2 / 100000 = 3, raised to 30
        {600, 1000, 341},    // 584^2 / 1000
        {600, 584, 584},     // the track covers the content
        {600, 300, 584},
        {40, 100000, 24},    // raised to 30, then lowered to the track's 24
        {16, 100000, 0},     // no track at all
    };
    for (const Case& c : cases) {
        Scrollbar bar(&f.root);
        bar.viewHeight = c.view;
        bar.SetContentHeight(c.content);
        EXPECT_EQ(bar.gripHeight, c.grip) << c.view << " " << c.content;
    }
    Scrollbar bar(&f.root);
    bar.SetContentHeight(1000);
    bar.SetContentHeight(0);  // no content keeps the last grip
    EXPECT_EQ(bar.gripHeight, 341u);
}

TEST(Scrollbar, PositionStaysInRange) {
    ControlsFixture f;
    Scrollbar bar(&f.root);
    bar.SetContentHeight(10000);
    struct Case {
        int64_t pos, expected;
        bool changed;
    } cases[] = {{-5, 0, false}, {500, 500, true}, {500, 500, false}, {9400, 9400, true}, {20000, 9400, false},
                 {INT64_MAX, 9400, false}, {INT64_MIN, 0, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(bar.SetScrollPos(c.pos), c.changed) << c.pos;
        EXPECT_EQ(bar.GetScrollPos(), c.expected) << c.pos;
    }

    // A shorter content pulls the position back at once, not at the next scroll.
    bar.SetScrollPos(9400);
    bar.SetContentHeight(1000);
    EXPECT_EQ(bar.GetScrollPos(), 400);
    bar.SetContentHeight(100);
    EXPECT_EQ(bar.GetScrollPos(), 0);

    // A taller view does the same through Update.
    bar.SetContentHeight(10000);
    bar.SetScrollPos(9400);
    f.root.SetSize(800, 1000);
    bar.Update();
    EXPECT_EQ(bar.GetScrollPos(), 9000);
}

TEST(Scrollbar, FirstDrawingFormAtTheRightEdge) {
    ControlsFixture f;
    Scrollbar bar(&f.root);
    bar.style = ScrollbarStyle{0xFF111111, 0xFF222222, 3};
    bar.SetContentHeight(300);  // shorter than the view: still drawn, grip at the top
    EXPECT_TRUE(bar.Draw());
    auto rects = f.rec->CallsOf(Op::RoundedRect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0].colour, 0xFF111111u);
    EXPECT_EQ(rects[0].x, 800 - 8 - 6);
    EXPECT_EQ(rects[0].y, 8);
    EXPECT_EQ(rects[0].w, 6);
    EXPECT_EQ(rects[0].h, 584);
    EXPECT_EQ(rects[0].radius, 3);
    EXPECT_EQ(rects[1].colour, 0xFF222222u);
    EXPECT_EQ(rects[1].y, 8);
    EXPECT_EQ(rects[1].h, 584);

    // At the end of the content the grip sits at the bottom of the track.
    f.rec->Clear();
    bar.SetContentHeight(6000);
    bar.SetScrollPos(6000);
    bar.Draw();
    rects = f.rec->CallsOf(Op::RoundedRect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].y + rects[1].h, 8 + 584);
    EXPECT_FALSE(bar.OnMouseDown(100, 100, 0));  // outside the track's column
}

TEST(Scrollbar, SecondDrawingFormAndPaging) {
    ControlsFixture f;
    Scrollbar bar(&f.root);
    bar.SetContentHeight(4000);
    // Content no taller than the view: nothing drawn, no press handled.
    EXPECT_FALSE(bar.Draw(700, 0, 10, 400, 4000));
    EXPECT_TRUE(f.rec->calls.empty());
    EXPECT_FALSE(bar.OnMouseDown(705, 10, 0));

    ASSERT_TRUE(bar.Draw(700, 0, 10, 400, 400));
    EXPECT_EQ(bar.gripHeight, 40u);  // 400 * 400 / 4000
    EXPECT_FALSE(bar.OnMouseDown(705, 300, 1));  // right button
    EXPECT_FALSE(bar.OnMouseDown(710, 300, 0));  // right of the track

    // Below the grip pages down by one view, above it pages up; neither passes the ends.
    EXPECT_TRUE(bar.OnMouseDown(705, 300, 0));
    EXPECT_EQ(bar.GetScrollPos(), 400);
    bar.SetScrollPos(3300);  // grip at 329..369
    bar.OnMouseDown(705, 380, 0);
    EXPECT_EQ(bar.GetScrollPos(), 3600);
    bar.SetScrollPos(1000);
    bar.Draw(700, 0, 10, 400, 400);
    EXPECT_TRUE(bar.OnMouseDown(705, 0, 0));
    EXPECT_EQ(bar.GetScrollPos(), 600);
    bar.OnMouseDown(705, -50, 0);  // any press in the column counts
    bar.OnMouseDown(705, -50, 0);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    EXPECT_FALSE(bar.IsDragging());
}

TEST(Scrollbar, GripDrag) {
    ControlsFixture f;
    Scrollbar bar(&f.root);
    bar.SetContentHeight(4000);
    bar.Draw(700, 0, 10, 400, 400);
    EXPECT_FALSE(bar.OnMouseMove(705, 100));  // no drag yet
    ASSERT_TRUE(bar.OnMouseDown(705, 10, 0));  // on the grip (0..40)
    ASSERT_TRUE(bar.IsDragging());
    // The whole free track (400 - 40) moves the position over the whole range.
    EXPECT_TRUE(bar.OnMouseMove(705, 10 + 360));
    EXPECT_EQ(bar.GetScrollPos(), 3600);
    bar.OnMouseMove(705, 10 + 180);
    EXPECT_EQ(bar.GetScrollPos(), 1800);
    bar.OnMouseMove(705, -1000);
    EXPECT_EQ(bar.GetScrollPos(), 0);
    EXPECT_FALSE(bar.OnMouseUp(705, 0, 1));
    EXPECT_TRUE(bar.OnMouseUp(705, 0, 0));
    EXPECT_FALSE(bar.OnMouseUp(705, 0, 0));

    // A grip that fills the track makes the drag a no-op instead of a division by zero.
    bar.Draw(700, 0, 10, 20, 400);  // grip 30 lowered to the track's 20
    ASSERT_EQ(bar.gripHeight, 20u);
    ASSERT_TRUE(bar.OnMouseDown(705, 5, 0));
    EXPECT_TRUE(bar.OnMouseMove(705, 500));
    EXPECT_EQ(bar.GetScrollPos(), 0);
    bar.CancelDrag();
    EXPECT_FALSE(bar.IsDragging());
}

TEST(Scrollbar, ContentFarBeyond32Bits) {
    ControlsFixture f;
    Scrollbar bar(&f.root);
    const uint64_t content = uint64_t{1} << 50;
    bar.SetContentHeight(content);
    const int64_t range = static_cast<int64_t>(content - 400);
    bar.Draw(700, 0, 10, 400, 400);
    bar.SetScrollPos(range);
    f.rec->Clear();
    ASSERT_TRUE(bar.Draw(700, 0, 10, 400, 400));
    auto rects = f.rec->CallsOf(Op::RoundedRect);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[1].h, 30);
    EXPECT_EQ(rects[1].y, 400 - 30);  // grip at the bottom, no wrapped product

    bar.SetScrollPos(range / 2);
    ASSERT_TRUE(bar.OnMouseDown(705, 185, 0));  // the grip sits at 185
    ASSERT_TRUE(bar.IsDragging());
    bar.OnMouseMove(705, 185 + 370);  // the whole free track
    EXPECT_EQ(bar.GetScrollPos(), range);
    bar.OnMouseMove(705, 185 - 370);
    EXPECT_EQ(bar.GetScrollPos(), 0);
}
