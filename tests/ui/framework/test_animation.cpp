// Animations driven by a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "ui/framework/animation_manager.h"

using namespace wqz_nimbrel;
using namespace std::chrono_literals;

namespace {

// The manager's clock returns t, so time moves only when a test adds to it. The counters record
// each empty-to-busy and busy-to-empty transition.
struct Fixture {
    AnimationManager m;
    AnimationManager::TimePoint t{};
    int started = 0;
    int finished = 0;
    Fixture() {
        m.SetClock([this] { return t; });
        m.onFirstStarted = [this] { ++started; };
        m.onAllFinished = [this] { ++finished; };
    }
};

}  // namespace

TEST(Animation, Easings) {
    struct Case {
        AnimationManager::EasingFunction f;
        float t, expected;
    } cases[] = {
        {AnimationManager::EaseOutCubic, 0.0f, 0.0f}, {AnimationManager::EaseOutCubic, 0.5f, 0.875f},
        {AnimationManager::EaseOutCubic, 1.0f, 1.0f}, {AnimationManager::EaseOutQuad, 0.5f, 0.75f},
        {AnimationManager::EaseOutQuad, 1.0f, 1.0f},  {AnimationManager::EaseInQuad, 0.5f, 0.25f},
        {AnimationManager::EaseInQuad, 1.0f, 1.0f},
    };
    // Expected values follow the usual curves. Ease-out cubic is 1 − (1 − t)³, giving 0.875 at
    // 0.5. Ease-out quad is 1 − (1 − t)², giving 0.75. Ease-in quad is t², giving 0.25.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(c.f(c.t), c.expected) << c.t;
}

TEST(Animation, ProgressCompletionAndCallbacks) {
    Fixture f;
    std::vector<float> values;
    int completed = 0;
    // Ids start at 1. A null easing falls back to ease-out cubic, as the first frame's value
    // shows.
    int id = f.m.Animate(100, [&](float v) { values.push_back(v); }, [&] { ++completed; }, nullptr);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(f.started, 1);
    int second = f.m.Animate(1000, nullptr, nullptr, AnimationManager::EaseInQuad);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(f.started, 1);  // only the first start is reported
    EXPECT_TRUE(f.m.HasAnimations());

    f.t += 50ms;
    f.m.Update();
    ASSERT_EQ(values.size(), 1u);
    EXPECT_FLOAT_EQ(values[0], 0.875f);  // ease-out cubic is the default
    EXPECT_EQ(completed, 0);

    // Reaching the duration delivers exactly 1.0, and the completion runs in the same Update.
    f.t += 50ms;
    f.m.Update();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_FLOAT_EQ(values[1], 1.0f);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(f.finished, 0);  // the second still runs

    // The second Update finds nothing left, so neither the completion nor onAllFinished repeats.
    f.t += 10s;
    f.m.Update();
    f.m.Update();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(f.finished, 1);
    EXPECT_FALSE(f.m.HasAnimations());

    // Ids keep counting after animations ended.
    EXPECT_EQ(f.m.Animate(10, nullptr, nullptr), 3);
    // onFirstStarted fires again because the list went from empty to non-empty.
    EXPECT_EQ(f.started, 2);
}

TEST(Animation, CancelAndCancelAll) {
    Fixture f;
    int completed = 0;
    int id = f.m.Animate(100, nullptr, [&] { ++completed; });
    // An unknown id is ignored: nothing is cancelled and no finish is reported.
    f.m.Cancel(id + 7);  // unknown id: nothing
    EXPECT_EQ(f.finished, 0);
    EXPECT_TRUE(f.m.HasAnimations());
    // Cancelling the last animation reports onAllFinished but never runs that animation's
    // completion.
    f.m.Cancel(id);
    EXPECT_EQ(f.finished, 1);
    EXPECT_EQ(completed, 0);
    f.m.Cancel(id);  // already gone
    EXPECT_EQ(f.finished, 1);

    f.m.Animate(100, nullptr, [&] { ++completed; });
    f.m.Animate(100, nullptr, [&] { ++completed; });
    f.m.CancelAll();
    // The second CancelAll finds an empty list and reports no further finish.
    f.m.CancelAll();
    EXPECT_EQ(f.finished, 2);
    EXPECT_EQ(completed, 0);
    f.t += 1s;
    f.m.Update();
    EXPECT_EQ(completed, 0);
}

TEST(Animation, ZeroOrNegativeDurationCompletesWithProgressOne) {
    for (float duration : {0.0f, -5.0f, std::nanf("")}) {
        Fixture f;
        std::vector<float> values;
        int completed = 0;
        f.m.Animate(duration, [&](float v) { values.push_back(v); }, [&] { ++completed; });
        // Zero, negative and NaN durations all take the end value at once. Otherwise a division by
        // the duration could yield infinity or NaN.
        f.m.Update();  // no time has passed at all
        ASSERT_EQ(values.size(), 1u) << duration;
        EXPECT_EQ(values[0], 1.0f) << duration;
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(f.finished, 1);
    }
}

TEST(Animation, CompletionStartingANewAnimationKeepsTheManagerRunning) {
    Fixture f;
    std::string log;
    f.m.Animate(150, [&](float) {}, [&] {
        log += "out-done ";
        f.m.Animate(150, [&](float v) { log += v >= 1.0f ? "in-end " : "in "; }, [&] { log += "in-done "; },
                    AnimationManager::EaseOutQuad);
    }, AnimationManager::EaseInQuad);
    f.t += 200ms;
    f.m.Update();
    EXPECT_EQ(f.finished, 0);
    // The completion refilled the list within the pass, so onAllFinished stays silent. The new
    // start counts as a fresh first start.
    EXPECT_EQ(f.started, 2);  // the new animation started on an empty list
    EXPECT_TRUE(f.m.HasAnimations());
    f.t += 100ms;
    f.m.Update();
    f.t += 100ms;
    f.m.Update();
    // The new animation gets no update in the pass that created it. Its 150 ms run from t = 200,
    // so t = 300 is half-way and t = 400 is the end.
    EXPECT_EQ(log, "out-done in in-end in-done ");
    EXPECT_EQ(f.finished, 1);
}

TEST(Animation, UpdateThatStartsOrCancelsAnimationsKeepsThePassIntact) {
    Fixture f;
    std::string log;
    int victim = 0;
    int started = 0;
    // The first animation starts many others (forcing the storage to grow) and cancels the third.
    f.m.Animate(100, [&](float) {
        log += "a ";
        if (started == 0) {
            for (int i = 0; i < 64; ++i) f.m.Animate(1000, nullptr, nullptr);
            started = 64;
            f.m.Cancel(victim);
        }
    }, [&] { log += "a-done "; });
    f.m.Animate(100, [&](float) { log += "b "; }, [&] { log += "b-done "; });
    victim = f.m.Animate(100, [&](float) { log += "c "; }, [&] { log += "c-done "; });
    // This one cancels itself from its own last update: no completion.
    int self = 0;
    // self is assigned before any Update, so the lambda cancels the right id.
    self = f.m.Animate(100, [&](float v) {
        log += "d ";
        if (v >= 1.0f) f.m.Cancel(self);
    }, [&] { log += "d-done "; });

    f.t += 150ms;
    f.m.Update();
    // c, cancelled by a, gets neither update nor completion, and d, cancelled from its own update,
    // gets no completion. All update callbacks run before any completion, and the 64 new
    // animations still run after the pass.
    EXPECT_EQ(log, "a b d a-done b-done ");
    EXPECT_TRUE(f.m.HasAnimations());
    f.m.CancelAll();
    EXPECT_EQ(f.finished, 1);
    // The list was never empty, so neither the first-start count nor the finish count moved until
    // CancelAll.
    EXPECT_EQ(f.started, 1);
}

TEST(Animation, DestructionCallsNothing) {
    int calls = 0;
    {
        AnimationManager m;
        m.onAllFinished = [&] { ++calls; };
        m.Animate(100, [&](float) { ++calls; }, [&] { ++calls; });
    }
    // Destroying the manager with a running animation calls neither the update, the completion nor
    // onAllFinished.
    EXPECT_EQ(calls, 0);
}
