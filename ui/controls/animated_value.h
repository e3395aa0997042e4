// A number that moves from one value to another over a duration with an easing curve. Its value
// is computed from the clock when it is read, so it needs no per-frame step of its own; an owner
// registers a keep-alive animation with the AnimationManager only so that frames keep coming
// while the value moves.
#pragma once

#include <chrono>
#include <cstdint>

#include "ui/framework/animation_manager.h"

namespace wqz_nimbrel {

struct AnimatedValue {
    using TimePoint = AnimationManager::TimePoint;

    double current = 0.0;  // the last settled value
    double from = 0.0;
    double to = 0.0;
    float durationMs = 0.0f;
    TimePoint start{};
    bool running = false;
    AnimationManager::EasingFunction easing = &AnimationManager::EaseOutCubic;

    // The value at `now`. Past the duration the animation settles: `running` clears and
    // `current` becomes `to`. Not running: `current`.
    double Value(TimePoint now);

    // Starts moving from `fromValue` to `target`; `current` takes `fromValue`.
    void Start(double fromValue, double target, float durationMs, TimePoint now,
               AnimationManager::EasingFunction easing = &AnimationManager::EaseOutCubic);

    // Stops at once at `value` (current, from and to all take it).
    void Settle(double value);
};

// The time every control reads: the manager's clock (which tests replace), else the steady clock.
inline AnimatedValue::TimePoint ControlClockNow(const AnimationManager* manager) {
    return manager ? manager->now() : AnimationManager::Clock::now();
}

// Cancels the keep-alive animation `id` names (when there is one) and registers a new one of
// `durationMs` whose update does nothing and whose completion clears `id`. The owner must cancel
// it (CancelKeepAlive) before `id` goes away.
void RestartKeepAlive(AnimationManager* manager, int32_t& id, float durationMs);
void CancelKeepAlive(AnimationManager* manager, int32_t& id);

// A double truncated toward zero into the int64 range (NaN gives 0), so no conversion is undefined.
int64_t TruncateToInt64(double value);

}  // namespace wqz_nimbrel
