/*
 * Tests zoom stepping over UI_SCALE_LEVELS, clamping of the scale to the range 0.5 to 3.0, and
 * font sizes scaled for dialogs.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/theme/ui_scale.h"

using namespace wqz_nimbrel;

// A scale between levels steps to the nearest level in the given direction (1.05 goes to 1.1 or
// 1.0). There is no step past either end, and a direction of 0 gives no step.
TEST(UiScale, ZoomSteps) {
    struct Case {
        double current;
        int direction;
        std::optional<double> next;
    };
    const Case cases[] = {
        {1.0, +1, 1.1},  {1.05, +1, 1.1},  {3.0, +1, std::nullopt}, {2.9995, +1, std::nullopt}, {0.5, +1, 0.67},
        {1.0, -1, 0.9},  {0.5, -1, std::nullopt}, {0.6705, -1, 0.5}, {1.05, -1, 1.0}, {3.0, -1, 2.5},
        {1.0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NextUiScaleLevel(c.current, c.direction), c.next) << c.current << " " << c.direction;
    }
    // Stepping all the way visits every level once.
    double scale = 0.5;
    int steps = 0;
    while (auto next = NextUiScaleLevel(scale, +1)) {
        EXPECT_EQ(*next, UI_SCALE_LEVELS[++steps]);
        scale = *next;
    }
    // Twelve steps from 0.5 reach 3.0, visiting thirteen levels.
    EXPECT_EQ(steps, 12);
}

TEST(UiScale, ClampAndDialogFontSizes) {
    EXPECT_EQ(ClampUiScale(7), 3.0);
    EXPECT_EQ(ClampUiScale(0.1), 0.5);
    EXPECT_EQ(ClampUiScale(1.25), 1.25);
    // 9 × 14 / 12 is 10.5. Larger results stop at 255, and zero becomes 1.
    EXPECT_EQ(ScaleFontSizeTo(9, 14), 11);  // 10.5 rounds away from zero
    EXPECT_EQ(ScaleFontSizeTo(9, 12), 9);
    EXPECT_EQ(ScaleFontSizeTo(200, 255), 255);
    EXPECT_EQ(ScaleFontSizeTo(1, 1), 1);
    EXPECT_EQ(ScaleFontSizeTo(0, 12), 1);
}
