/*
 * Computes an AnimatedValue from the clock on each read instead of stepping it per frame, and
 * settles it on the first read at or past its duration. Start and Settle only set its fields. The
 * keep-alive helpers hold one animation id per caller variable, and the completion callback writes
 * zero back into that variable. TruncateToInt64 clamps doubles into the int64 range.
 */
#include "ui/controls/animated_value.h"

#include <cmath>
#include <limits>

namespace wqz_nimbrel {

double AnimatedValue::Value(TimePoint now) {
    if (!running) return current;
    double t = 1.0;
    // A zero or negative duration leaves t at 1, so the first read jumps to `to` and settles.
    if (durationMs > 0.0f) {
        auto elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
        // Nanoseconds become milliseconds, then a fraction: 150 ms into a 300 ms run gives 150e6 /
        // 1e6 / 300 = 0.5.
        t = static_cast<double>(elapsedNs) / 1e6 / durationMs;
        if (!(t >= 0.0)) t = 0.0;  // a clock before the start reads as the start
    }
    if (t >= 1.0) {
        running = false;
        current = to;
        return to;
    }
    // A null easing falls back to EaseOutCubic, so curve is never called through null.
    AnimationManager::EasingFunction curve = easing ? easing : &AnimationManager::EaseOutCubic;
    return from + (to - from) * static_cast<double>(curve(static_cast<float>(t)));
}

void AnimatedValue::Start(double fromValue, double target, float duration, TimePoint now,
                          AnimationManager::EasingFunction curve) {
    current = fromValue;
    from = fromValue;
    to = target;
    durationMs = duration;
    start = now;
    easing = curve;
    running = true;
}

void AnimatedValue::Settle(double value) {
    current = value;
    from = value;
    to = value;
    running = false;
}

void RestartKeepAlive(AnimationManager* manager, int32_t& id, float durationMs) {
    if (!manager) return;
    // Cancelling the previous animation first keeps the variable from being tied to two animations
    // at once.
    if (id != 0) manager->Cancel(id);
    id = 0;
    int32_t* slot = &id;
    // The lambda keeps only the address of `id` and zeroes it when the animation completes.
    int newId = manager->Animate(durationMs, nullptr, [slot] { *slot = 0; });
    id = newId;
}

void CancelKeepAlive(AnimationManager* manager, int32_t& id) {
    if (manager && id != 0) manager->Cancel(id);
    id = 0;
}

int64_t TruncateToInt64(double value) {
    if (std::isnan(value)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<int64_t>::max();
    // -2^63 is exactly the int64 minimum, so saturating at it loses nothing; 1e19 saturates to the
    // maximum.
    if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

}  // namespace wqz_nimbrel
