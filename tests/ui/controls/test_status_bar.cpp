// The status bar: section widths, temporary texts with their fades and deadlines on a fake
// clock, and the immediate switches without animations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/controls/status_bar.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;
using Op = RecordingRenderer::Op;

namespace {

// The bar's area is the bottom 22 pixels of the 800 by 600 root, at y 578. The bar gets two
// sections: a fill section with "own" and a fixed one of 150 with "size". Passing false leaves the
// bar without an animation manager, so its changes take effect at once.
struct StatusFixture : ControlsFixture {
    Control area{&root, 0, 578, 800, 22};
    StatusBar bar{&area};
    explicit StatusFixture(bool animated = true) {
        if (animated) bar.animationManager = &anim;
        bar.AddSection(StatusBarSectionWidth::Fill, 0);
        bar.AddSection(StatusBarSectionWidth::Fixed, 150);
        bar.SetText(0, L"own");
        bar.SetText(1, L"size");
    }
    // The text drawn in section 0 and its colour, or an empty text when none is drawn there.
    RecordingRenderer::Call Drawn() {
        // The recorder is cleared first, so only this frame's calls are searched. The fixed
        // section starts near x 582, so x below 500 can only be section 0. A default Call, with
        // empty text, means section 0 drew nothing.
        rec->Clear();
        bar.Draw();
        for (const auto& call : rec->CallsOf(Op::Text))
            if (call.x < 500) return call;
        return {};
    }
    // Runs frames until nothing animates.
    void Settle() {
        // The 100-frame cap stops a fade that never ends from hanging the test; at 16 ms a frame
        // that is 1.6 s of fake time.
        for (int i = 0; i < 100 && anim.HasAnimations(); ++i) Advance(16ms);
    }
};

}  // namespace

TEST(StatusBar, SectionWidths) {
    StatusFixture f;
    f.bar.AddSection(StatusBarSectionWidth::Fixed, 150);
    // Consistent with the ScaleToFont cases in test_control.cpp: 150 × 13 / 9 = 216.7, rounded to
    // 217.
    const int fixed = Control::ScaleToFont(150, 13);
    ASSERT_EQ(fixed, 217);
    // The fill section gets what the fixed sections leave, less one pixel per separator: 800 − 434
    // − 2 = 364.
    EXPECT_EQ(f.bar.ComputeSectionWidths(800), (std::vector<int>{800 - 2 * fixed - 2, fixed, fixed}));
    f.bar.Draw();
    auto rects = f.rec->CallsOf(Op::Rect);
    ASSERT_EQ(rects.size(), 4u);  // background, top line, two separators
    // The first separator sits right after the fill section, which covers x 0 to 363.
    EXPECT_EQ(rects[2].x, 800 - 2 * fixed - 2);
    EXPECT_EQ(rects[3].x, 800 - fixed - 1);
    // The separators start one pixel below the bar's top line. They span the bar's own height of
    // 32, not the 22-pixel area.
    EXPECT_EQ(rects[3].y, 578 + 1);
    EXPECT_EQ(rects[3].h, 32 - 1);
    auto texts = f.rec->CallsOf(Op::Text);
    ASSERT_EQ(texts.size(), 2u);  // empty texts are not drawn
    EXPECT_EQ(texts[0].x, 12);
    EXPECT_EQ(texts[0].y, 578 + 6 + 1);
    // Section 1 starts at 365, one pixel past the separator at 364, and its text is inset by the
    // same 12 pixels as section 0's.
    EXPECT_EQ(texts[1].x, 800 - 2 * fixed - 1 + 12);
    EXPECT_EQ(f.bar.GetHeight(), 32u);

    // 300 − 434 − 2 is negative and clamps to 0, while the fixed sections keep their full width
    // even though they overflow.
    EXPECT_EQ(f.bar.ComputeSectionWidths(300), (std::vector<int>{0, fixed, fixed}));  // no room left
}

TEST(StatusBar, OnlyFixedSectionsDoNotDivideByZero) {
    ControlsFixture f;
    StatusBar bar(&f.root);
    // With no sections, Draw records no call at all, not even the background.
    bar.Draw();  // no sections: nothing
    EXPECT_TRUE(f.rec->calls.empty());
    bar.AddSection(StatusBarSectionWidth::Fixed, 100);
    bar.AddSection(StatusBarSectionWidth::Fixed, 100);
    bar.SetText(1, L"x");
    // 100 at size 13 is 144.4, rounded to 144. With no fill section the spare width is left
    // unassigned rather than divided.
    EXPECT_EQ(bar.ComputeSectionWidths(800), (std::vector<int>{144, 144}));
    bar.Draw();
    EXPECT_EQ(f.rec->CallsOf(Op::Text).size(), 1u);
}

// With a timeout of 0 the text gets no deadline. The old text fades out over 150 ms, then the new
// one fades in over 150 ms. At the half-way point, ease-in-quad gives 0.25, so alpha is 1 − 0.25 =
// 0.75, and 0.75 × 255 truncates to 0xBF.
TEST(StatusBar, TemporaryTextFadesOutThenIn) {
    StatusFixture f;
    f.bar.SetTemporaryStatus(0, L"temp", 0);
    EXPECT_FALSE(f.bar.temporary[0].active);  // not until the fade-out ends
    EXPECT_EQ(f.Drawn().text, L"own");
    f.Advance(75ms);  // ease-in-quad at 0.5: alpha 0.75
    auto call = f.Drawn();
    EXPECT_EQ(call.text, L"own");
    EXPECT_EQ(call.colour, 0xBFFFFFFFu);
    f.Advance(75ms);
    EXPECT_TRUE(f.bar.temporary[0].active);
    // Phase 2 is the fade-in; phase 1 is the fade-out, as the deadline test shows, and phase 0
    // means no fade.
    EXPECT_EQ(f.bar.fades[0].phase, 2);
    f.Advance(75ms);  // ease-out-quad at 0.5: alpha 0.75 again
    call = f.Drawn();
    EXPECT_EQ(call.text, L"temp");
    EXPECT_EQ(call.colour, 0xBFFFFFFFu);
    f.Advance(75ms);
    EXPECT_EQ(f.bar.fades[0].phase, 0);
    EXPECT_EQ(f.Drawn().colour, 0xFFFFFFFFu);
    EXPECT_FALSE(f.anim.HasAnimations());
    // Each animation frame invalidates the window through the fixture's hook.
    EXPECT_GT(f.repaints, 0);

    // Replaced while shown: the old temporary text fades out, not the new one.
    f.bar.SetTemporaryStatus(0, L"next", 0);
    f.Advance(16ms);
    EXPECT_EQ(f.Drawn().text, L"temp");
    f.Settle();
    EXPECT_EQ(f.Drawn().text, L"next");

    f.bar.ClearTemporaryStatus(0);
    f.Advance(16ms);
    EXPECT_EQ(f.Drawn().text, L"next");
    f.Settle();
    EXPECT_FALSE(f.bar.temporary[0].active);
    EXPECT_EQ(f.Drawn().text, L"own");
}

// The second call lands 50 ms into the first fade-out. It only swaps the pending text. The switch
// still comes 150 ms after the first call, proving the fade was not restarted.
TEST(StatusBar, NewTextDuringAFadeOutReplacesThePendingOne) {
    StatusFixture f;
    f.bar.SetTemporaryStatus(0, L"first", 0);
    f.Advance(50ms);
    int fadeId = f.bar.fades[0].animId;
    f.bar.SetTemporaryStatus(0, L"second", 0);
    EXPECT_EQ(f.bar.fades[0].animId, fadeId);  // the fade goes on
    f.Advance(100ms);
    EXPECT_TRUE(f.bar.temporary[0].active);
    f.Settle();
    EXPECT_EQ(f.Drawn().text, L"second");
}

// The deadline is measured from the SetTemporaryStatus call at time 0, not from the end of the 300
// ms fade-in. Only Update checks it; the animation frames do not.
TEST(StatusBar, DeadlineCountsFromTheCall) {
    StatusFixture f;
    f.bar.SetTemporaryStatus(0, L"saved", 2000);
    f.Settle();
    f.now = AnimationManager::TimePoint{} + 1999ms;
    f.bar.Update();
    EXPECT_EQ(f.bar.fades[0].phase, 0);
    f.now = AnimationManager::TimePoint{} + 2000ms;
    f.bar.Update();
    EXPECT_EQ(f.bar.fades[0].phase, 1);
    // The timeout is cleared once it fires, so later Update calls cannot start a second fade-out.
    EXPECT_FALSE(f.bar.temporary[0].hasTimeout);
    f.Settle();
    EXPECT_FALSE(f.bar.temporary[0].active);
    EXPECT_EQ(f.Drawn().text, L"own");
}

TEST(StatusBar, ClearingAndOutOfRangeSectionsDoNothing) {
    StatusFixture f;
    f.bar.ClearTemporaryStatus(0);  // no temporary record yet
    // Sections 5 and 9 do not exist, so these calls start no fade and change no text.
    f.bar.SetTemporaryStatus(5, L"nowhere", 0);
    f.bar.ClearTemporaryStatus(5);
    f.bar.SetText(9, L"x");
    EXPECT_FALSE(f.anim.HasAnimations());
    f.bar.Update();
    f.bar.ClearTemporaryStatus(0);  // shows its own text, no fade: nothing
    EXPECT_FALSE(f.anim.HasAnimations());
    EXPECT_EQ(f.Drawn().text, L"own");
}

// Without a manager, SetTemporaryStatus switches the text and repaints exactly once, with no fade.
TEST(StatusBar, WithoutAnimationsChangesAreImmediate) {
    StatusFixture f(false);
    f.bar.SetTemporaryStatus(0, L"temp", 1000);
    EXPECT_TRUE(f.bar.temporary[0].active);
    EXPECT_EQ(f.repaints, 1);
    EXPECT_EQ(f.Drawn().text, L"temp");
    f.bar.Update();
    EXPECT_TRUE(f.bar.temporary[0].active);
    // The steady clock decides without a manager; the deadline is simply moved into the past.
    f.bar.temporary[0].deadline = AnimationManager::Clock::now() - 1ms;
    // Once the deadline has passed, the own text is restored at once with a single further
    // repaint.
    f.bar.Update();
    EXPECT_FALSE(f.bar.temporary[0].active);
    EXPECT_EQ(f.repaints, 2);
    EXPECT_EQ(f.Drawn().text, L"own");
}

TEST(StatusBar, DestructionCancelsTheFades) {
    ControlsFixture f;
    {
        StatusBar bar(&f.root);
        bar.animationManager = &f.anim;
        bar.AddSection(StatusBarSectionWidth::Fill, 0);
        bar.AddSection(StatusBarSectionWidth::Fill, 0);
        bar.SetTemporaryStatus(0, L"a", 0);
        bar.SetTemporaryStatus(1, L"b", 0);
        ASSERT_TRUE(f.anim.HasAnimations());
    }
    EXPECT_FALSE(f.anim.HasAnimations());
    // Had a fade survived the destructor, this frame would run its callbacks against the destroyed
    // bar.
    f.Advance(500ms);
}

TEST(StatusBar, ApplyAlpha) {
    // The alpha byte is multiplied by the factor and the colour bytes are kept. 0xFF × 0.5 = 127.5
    // truncates to 0x7F, and 0x80 × 1.0 stays 0x80.
    EXPECT_EQ(StatusBar::applyAlpha(0xFF123456, 0.5f), 0x7F123456u);
    EXPECT_EQ(StatusBar::applyAlpha(0x80123456, 1.0f), 0x80123456u);
    EXPECT_EQ(StatusBar::applyAlpha(0xFF123456, 0.0f), 0x00123456u);
}
