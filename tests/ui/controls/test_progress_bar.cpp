// The progress bar: clamping, fill limits, and the glide to each new value on a fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/ui/framework/controls_fixture.h"
#include "ui/controls/progress_bar.h"

using namespace wqz_nimbrel;
using namespace wqz_nimbrel::test;
using Op = RecordingRenderer::Op;

namespace {

// Width of the fill drawn for a value on a 300-pixel bar with radius 4; -1 for none.
int FillWidth(ControlsFixture& f, ProgressBar& bar) {
    f.rec->Clear();
    bar.Draw(10, 10, 300, 12, 0xFF202020, 0xFF00FF00, 4);
    auto rects = f.rec->CallsOf(Op::RoundedRect);
    EXPECT_GE(rects.size(), 1u);
    EXPECT_EQ(rects[0].w, 300);  // the track
    return rects.size() > 1 ? rects[1].w : -1;
}

}  // namespace

TEST(ProgressBar, FillLimits) {
    ControlsFixture f;
    ProgressBar bar(&f.root);
    struct Case {
        double value;
        int fill;
    } cases[] = {
        {0.0, -1},   {0.001, -1},  // 0.3 pixels truncate to nothing
        {0.01, 8},                 // 3 pixels raised to twice the radius
        {0.5, 150},  {1.0, 300},   {7.0, 300},  {-2.0, -1},
        {std::numeric_limits<double>::quiet_NaN(), -1},
    };
    for (const Case& c : cases) {
        bar.SetProgress(c.value);
        EXPECT_EQ(FillWidth(f, bar), c.fill) << c.value;
        EXPECT_FALSE(bar.IsAnimating());
    }
    bar.SetProgress(2.0);
    EXPECT_EQ(bar.GetProgress(), 1.0);
}

TEST(ProgressBar, GlidesToEachValue) {
    ControlsFixture f;
    ProgressBar bar(&f.root);
    bar.animationManager = &f.anim;
    bar.SetProgress(0.5);
    EXPECT_TRUE(bar.IsAnimating());
    int firstId = bar.animId;
    EXPECT_NE(firstId, 0);
    EXPECT_EQ(FillWidth(f, bar), -1);  // starts from 0
    f.Advance(100ms);                  // ease-out-cubic at 0.5: 0.875
    EXPECT_EQ(FillWidth(f, bar), static_cast<int>(300 * 0.4375f));
    bar.SetProgress(0.5);  // the same value starts nothing new
    EXPECT_EQ(bar.animId, firstId);
    f.Advance(100ms);
    EXPECT_FALSE(bar.IsAnimating());
    EXPECT_EQ(bar.animId, 0);
    EXPECT_EQ(FillWidth(f, bar), 150);

    // A new value starts from the value shown at that moment.
    bar.SetProgress(1.0);
    f.Advance(100ms);
    bar.SetProgress(0.0);
    EXPECT_NEAR(bar.displayAnim.from, 0.5 + 0.5 * 0.875, 1e-6);
    f.Advance(200ms);
    EXPECT_EQ(FillWidth(f, bar), -1);
    EXPECT_FALSE(f.anim.HasAnimations());
}

TEST(ProgressBar, DestructionCancelsTheAnimation) {
    ControlsFixture f;
    {
        ProgressBar bar(&f.root);
        bar.animationManager = &f.anim;
        bar.SetProgress(0.7);
        ASSERT_TRUE(f.anim.HasAnimations());
    }
    EXPECT_FALSE(f.anim.HasAnimations());
    f.Advance(500ms);
}
