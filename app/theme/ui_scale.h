// The UI scale (zoom) levels and the arithmetic of the zoom actions and of dialog fonts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace wqz_nimbrel {

// Ascending; "Zoom In" and "Zoom Out" step through these.
inline constexpr std::array<double, 13> UI_SCALE_LEVELS = {0.5,  0.67, 0.75, 0.8, 0.9, 1.0, 1.1,
                                                           1.25, 1.5,  1.75, 2.0, 2.5, 3.0};
inline constexpr double kMinUiScale = 0.5;
inline constexpr double kMaxUiScale = 3.0;

// The scale limited to kMinUiScale .. kMaxUiScale.
double ClampUiScale(double scale);

// The level a zoom step moves to from the current scale: direction > 0 the first level above
// current + 0.001, direction < 0 the first level below current - 0.001 (so a scale within 0.001
// of a level does not stop there). Empty when there is none or direction is 0.
std::optional<double> NextUiScaleLevel(double current, int direction);

// A dialog font size designed for 12 points, for a UI font of uiFontSize points:
// uiFontSize * size / 12, rounded half away from zero, limited to 1 .. 255.
int ScaleFontSizeTo(uint8_t uiFontSize, uint8_t size);

}  // namespace wqz_nimbrel
