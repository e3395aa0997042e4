/*
 * Keeps the target progress and animates the drawn value towards it. SetProgress clamps the input
 * and restarts an AnimatedValue from whatever is on screen, then keeps the animation manager alive
 * for the glide. Draw reads the animated value to size the fill over the track.
 */
#include "ui/controls/progress_bar.h"

#include <algorithm>
#include <cmath>

#include "ui/framework/animation_manager.h"
#include "ui/framework/control.h"

namespace wqz_nimbrel {

ProgressBar::ProgressBar(Control* control) : control(control) {}

ProgressBar::~ProgressBar() { CancelKeepAlive(animationManager, animId); }

void ProgressBar::SetProgress(double value) {
    // NaN would pass through std::clamp unchanged, because every comparison with it is false, so
    // it is mapped to 0 first.
    if (std::isnan(value)) value = 0.0;
    value = std::clamp(value, 0.0, 1.0);
    if (value == progress) return;
    progress = value;
    if (!animationManager) {
        displayAnim.Settle(value);
        return;
    }
    auto now = animationManager->now();
    // Starting from the value now on screen, not the old target, keeps a retarget during a glide
    // from jumping.
    double shown = displayAnim.running ? displayAnim.Value(now) : displayAnim.current;
    displayAnim.Start(shown, static_cast<float>(value), kAnimMs, now, &AnimationManager::EaseOutCubic);
    RestartKeepAlive(animationManager, animId, kAnimMs);
}

double ProgressBar::GetDisplayedProgress() { return displayAnim.Value(ControlClockNow(animationManager)); }

bool ProgressBar::IsAnimating() {
    GetDisplayedProgress();  // settles a finished animation
    return displayAnim.running;
}

void ProgressBar::Draw(int x, int y, unsigned w, unsigned h, unsigned trackColor, unsigned fillColor,
                       uint8_t cornerRadius) {
    if (!control) return;
    control->DrawRoundedRect(trackColor, x, y, static_cast<int>(w), static_cast<int>(h), cornerRadius, 0.0f, 0);
    float shown = static_cast<float>(GetDisplayedProgress());
    if (shown <= 0.0f) return;
    int64_t fill = static_cast<int64_t>(static_cast<float>(w) * std::min(shown, 1.0f));
    // A fill narrower than both rounded ends is widened to twice the radius so the corners can be
    // drawn. For example, w 200 at 0.01 with radius 3 gives fill 2, which is raised to 6; a fill
    // under one pixel draws nothing.
    if (fill < 2 * cornerRadius) {
        if (fill < 1) return;
        fill = 2 * cornerRadius;
    }
    // Widening can pass the track when w is under twice the radius, so the fill is capped at w.
    fill = std::min<int64_t>(fill, w);
    control->DrawRoundedRect(fillColor, x, y, static_cast<int>(fill), static_cast<int>(h), cornerRadius, 0.0f, 0);
}

}  // namespace wqz_nimbrel
