// Timed animations on the steady clock. Each has a duration, an easing curve, a function that
// receives the eased progress every frame and a function called once when it ends. The manager
// also tells its owner when the first animation starts and the last one ends, so the frame loop
// can switch between its animation cadence and its idle wait.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <vector>

namespace wqz_nimbrel {

class AnimationManager {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;
    using EasingFunction = float (*)(float);

    struct Animation {
        int id = 0;
        TimePoint start;
        float durationMs = 0.0f;
        std::function<void(float)> onUpdate;
        std::function<void()> onComplete;
        EasingFunction easing = nullptr;
    };

    AnimationManager() = default;
    AnimationManager(const AnimationManager&) = delete;
    AnimationManager& operator=(const AnimationManager&) = delete;
    // Drops the animations and both callbacks without calling them.
    ~AnimationManager() = default;

    // Starts an animation and returns its id (never handed out twice). A null easing is
    // EaseOutCubic. Safe to call from an onUpdate or onComplete.
    int Animate(float durationMs, std::function<void(float)> onUpdate, std::function<void()> onComplete,
                EasingFunction easing = nullptr);
    // Advances every animation; completions run after the pass, in start order.
    void Update();
    // Removes an animation without calling its onComplete; safe from inside a callback.
    void Cancel(int id);
    void CancelAll();
    bool HasAnimations() const;

    // The clock every animation reads; tests replace it.
    void SetClock(std::function<TimePoint()> clock);
    TimePoint now() const { return clock ? clock() : Clock::now(); }

    static float EaseOutCubic(float t);
    static float EaseOutQuad(float t);
    static float EaseInQuad(float t);

    // Set by the owner: the first animation started; the last one ended or was cancelled.
    std::function<void()> onFirstStarted;
    std::function<void()> onAllFinished;

private:
    enum class State { Running, Finished, Cancelled };
    struct Entry {
        Animation animation;
        State state = State::Running;
    };

    void RemoveEnded();
    // Reports the end of the running period once, when nothing runs any more.
    void NotifyIfIdle();

    // A deque keeps the entry whose callback runs in place while that callback starts others.
    std::deque<Entry> animations;
    int nextId = 1;
    bool inPass = false;
    bool running = false;  // between onFirstStarted and onAllFinished
    std::function<TimePoint()> clock;
};

}  // namespace wqz_nimbrel
