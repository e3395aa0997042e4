// A bar that shows a value between 0 and 1; with an animation manager it glides to each new value
// over 200 ms.
#pragma once

#include <cstdint>

#include "ui/controls/animated_value.h"

namespace wqz_nimbrel {

class AnimationManager;
class Control;

class ProgressBar {
public:
    static constexpr float kAnimMs = 200.0f;

    explicit ProgressBar(Control* control);
    // Cancels a running keep-alive animation.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Clamped to [0, 1]; the same value again starts nothing.
    void SetProgress(double value);
    double GetProgress() const { return progress; }
    // True while the shown value still moves towards the last value set.
    bool IsAnimating();
    // The value drawn now.
    double GetDisplayedProgress();
    void Draw(int x, int y, unsigned w, unsigned h, unsigned trackColor, unsigned fillColor, uint8_t cornerRadius);

    Control* control;
    double progress = 0.0;
    AnimationManager* animationManager = nullptr;  // null: the bar jumps to each value
    AnimatedValue displayAnim;
    int32_t animId = 0;
};

}  // namespace wqz_nimbrel
