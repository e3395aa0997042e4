/*
 * Keeps timed animations in a deque, each entry marked Running, Finished or Cancelled. Animate
 * appends a Running entry. Update turns elapsed steady-clock time into eased progress for each
 * onUpdate and marks ended entries Finished. Only after the pass does it remove entries that are
 * no longer Running, run the collected completions and report idleness. During a pass, Cancel and
 * CancelAll only mark entries, so the references the loop holds stay valid.
 */
#include "ui/framework/animation_manager.h"

#include <algorithm>
#include <cmath>

namespace wqz_nimbrel {

// For example, t = 0.5 gives u = -0.5, and -0.125 + 1 = 0.875; 0 maps to 0 and 1 maps to 1.
float AnimationManager::EaseOutCubic(float t) {
    float u = t - 1.0f;
    return u * u * u + 1.0f;
}

float AnimationManager::EaseOutQuad(float t) { return t * (2.0f - t); }

float AnimationManager::EaseInQuad(float t) { return t * t; }

void AnimationManager::SetClock(std::function<TimePoint()> newClock) { clock = std::move(newClock); }

bool AnimationManager::HasAnimations() const {
    return std::any_of(animations.begin(), animations.end(),
                       [](const Entry& e) { return e.state == State::Running; });
}

int AnimationManager::Animate(float durationMs, std::function<void(float)> onUpdate,
                              std::function<void()> onComplete, EasingFunction easing) {
    // This is checked before the push, so onFirstStarted fires only when no entry was running. It
    // runs after the push, so it already sees HasAnimations as true.
    bool wasIdle = !HasAnimations();
    int id = nextId++;
    Entry entry;
    entry.animation = {id, now(), durationMs, std::move(onUpdate), std::move(onComplete),
                       easing ? easing : &EaseOutCubic};
    animations.push_back(std::move(entry));
    if (wasIdle) {
        running = true;
        if (onFirstStarted) onFirstStarted();
    }
    return id;
}

void AnimationManager::Update() {
    // A call from inside a callback of the pass in progress returns at once.
    if (inPass || animations.empty()) return;
    const TimePoint current = now();
    std::vector<std::function<void()>> completions;

    inPass = true;
    // Animations started by a callback during the pass wait for the next one.
    const size_t count = animations.size();
    for (size_t i = 0; i < count; ++i) {
        Entry& entry = animations[i];
        if (entry.state != State::Running) continue;
        Animation& a = entry.animation;
        float t = 1.0f;
        // A duration of 0 (or a nonsense one) is over at once instead of dividing by zero.
        if (a.durationMs > 0.0f) {
            auto elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(current - a.start).count();
            // Nanoseconds become milliseconds, so 75 ms elapsed of 150 gives t = 0.5. The negated
            // test also turns NaN and a start later than the current time into 0.
            t = static_cast<float>(elapsedNs) / 1000000.0f / a.durationMs;
            if (!(t >= 0.0f)) t = 0.0f;
        }
        if (t >= 1.0f) {
            // The last frame always receives the eased value of 1.0, so the value lands on its end
            // even when a frame ran late.
            if (a.onUpdate) a.onUpdate(a.easing(1.0f));
            if (entry.state != State::Running) continue;  // cancelled from its own update
            entry.state = State::Finished;
            // Moved out before RemoveEnded destroys the entry, so completions run in start order
            // after the list is compacted.
            if (a.onComplete) completions.push_back(std::move(a.onComplete));
        } else if (a.onUpdate) {
            a.onUpdate(a.easing(t));
        }
    }
    inPass = false;
    RemoveEnded();

    for (auto& complete : completions) complete();
    NotifyIfIdle();
}

void AnimationManager::Cancel(int id) {
    // Only a Running entry matches. An id that is unknown, finished or already cancelled does
    // nothing, so an animation that finished in this pass still gets its onComplete.
    auto it = std::find_if(animations.begin(), animations.end(),
                           [id](const Entry& e) { return e.animation.id == id && e.state == State::Running; });
    if (it == animations.end()) return;
    it->state = State::Cancelled;
    if (inPass) return;  // the pass removes it; the end of the pass reports an empty list
    RemoveEnded();
    NotifyIfIdle();
}

void AnimationManager::CancelAll() {
    bool any = false;
    for (Entry& e : animations) {
        if (e.state == State::Running) {
            e.state = State::Cancelled;
            any = true;
        }
    }
    if (!any || inPass) return;
    RemoveEnded();
    NotifyIfIdle();
}

void AnimationManager::RemoveEnded() {
    animations.erase(std::remove_if(animations.begin(), animations.end(),
                                    [](const Entry& e) { return e.state != State::Running; }),
                     animations.end());
}

void AnimationManager::NotifyIfIdle() {
    // Called after the completions, so a completion that starts a new animation keeps the running
    // period open.
    if (!running || HasAnimations()) return;
    running = false;
    if (onAllFinished) onAllFinished();
}

}  // namespace wqz_nimbrel
