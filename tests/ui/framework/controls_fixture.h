// A root control without a window, drawing into a recording renderer, with an animation manager
// on a fake clock: what every headless control test needs.
#pragma once

#include <chrono>
#include <memory>

#include "ui/framework/animation_manager.h"
#include "ui/framework/control.h"
#include "tests/support/recording_renderer.h"

namespace wqz_nimbrel::test {

using namespace std::chrono_literals;

struct ControlsFixture {
    RecordingRenderer* rec = new RecordingRenderer();
    Control root{nullptr, std::unique_ptr<IRenderer>(rec)};
    AnimationManager anim;
    AnimationManager::TimePoint now{};
    int repaints = 0;

    ControlsFixture() {
        root.SetSize(800, 600);
        anim.SetClock([this] { return now; });
        ControlWindowHooks hooks;
        hooks.invalidate = [this] {
            ++repaints;
            return true;
        };
        root.SetWindowHooks(std::move(hooks));
    }

    // Moves the fake clock on and steps the animations, as one frame would.
    void Advance(std::chrono::milliseconds ms) {
        now += ms;
        anim.Update();
    }
};

}  // namespace wqz_nimbrel::test
