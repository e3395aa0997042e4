#include "app/theme/ui_scale.h"

#include <algorithm>
#include <cmath>

namespace wqz_nimbrel {

namespace {
// A scale this close to a level counts as that level, so rounding never makes a step stall.
constexpr double kLevelTolerance = 0.001;
}  // namespace

double ClampUiScale(double scale) {
    if (std::isnan(scale)) return 1.0;
    return std::clamp(scale, kMinUiScale, kMaxUiScale);
}

std::optional<double> NextUiScaleLevel(double current, int direction) {
    if (direction > 0) {
        for (double level : UI_SCALE_LEVELS) {
            if (level > current + kLevelTolerance) return level;
        }
    } else if (direction < 0) {
        for (auto it = UI_SCALE_LEVELS.rbegin(); it != UI_SCALE_LEVELS.rend(); ++it) {
            if (*it < current - kLevelTolerance) return *it;
        }
    }
    return std::nullopt;
}

int ScaleFontSizeTo(uint8_t uiFontSize, uint8_t size) {
    double scaled = std::round(static_cast<double>(uiFontSize) * size / 12.0);
    return static_cast<int>(std::clamp(scaled, 1.0, 255.0));
}

}  // namespace wqz_nimbrel
