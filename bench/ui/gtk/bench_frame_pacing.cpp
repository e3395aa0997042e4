// Frame pacing of the real GTK frame loop: how many frames the loop runs per second when
// nothing wakes it (the 100 ms idle wait) and while an animation runs (the 16 ms cadence).
// Needs an X display:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/ui/bench_ui_frame_pacing
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "ui/gtk/base_application.h"
#include "ui/cairo/cairo_renderer.h"
#include "ui/framework/control.h"
#include "ui/gtk/gtk_platform_backend.h"

using namespace wqz_nimbrel;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the real frame loop for a fixed number of seconds. Each call to OnProcessInput counts as
// one frame, and the loop quits once that time has passed.
class PacingApp : public BaseApplication {
public:
    PacingApp(double seconds, bool animate) : seconds(seconds), animate(animate) {}

    void OnStart() override {
        WindowConfig config;
        config.title = "Nimbrel pacing";
        config.width = 640;
        config.height = 400;
        Window* window = CreateMainWindow(config);
        if (!window) return;
        // The loop pumps window events itself, through ProcessEvents in OnProcessInput.
        window->externalEventLoop = true;
        root = std::make_unique<Control>(window->GetHandle(), std::make_unique<CairoRenderer>());
        root->SetWindowHooks(window->MakeControlHooks());
        // Each paint resizes the root to the content area. It skips drawing when preparePaint
        // fails, and shifts the rectangle by frames % 200 so consecutive frames differ: frame 250
        // draws it at x = 60.
        window->onPaint = [this, window] {
            root->SetSize(window->GetContentWidth(), window->GetContentHeight());
            if (!root->preparePaint()) return;
            root->DrawRect(0xFF804020, 10 + int(frames % 200), 10, 100, 50);
            root->endPaint();
        };
        // For the 3 s run this asks for 4000 ms, one second more than the run, so the animation is
        // still active when the loop quits.
        if (animate) GetAnimationManager().Animate(float(seconds * 1000 + 1000), nullptr, nullptr);
        // Taken after window setup, so creating the window is not counted in the elapsed time.
        start = Clock::now();
    }

    void OnProcessInput() override {
        ++frames;
        if (Window* window = GetMainWindow()) window->ProcessEvents();
        if (Elapsed() >= seconds) Quit();
    }

    double Elapsed() const { return std::chrono::duration<double>(Clock::now() - start).count(); }

    double seconds;
    bool animate;
    long frames = 0;
    Clock::time_point start;
    std::unique_ptr<Control> root;
};

// With manual time, the recorded iteration time is the loop's own elapsed time. The counters
// divide the single iteration's frames and backend refreshes by that time.
void BM_FramePacing(benchmark::State& state) {
    const bool animate = state.range(0) != 0;
    double frames = 0, refreshes = 0, elapsed = 0;
    for (auto _ : state) {
        PacingApp app(3.0, animate);
        if (!app.Initialize(0, nullptr)) {
            state.SkipWithError("no X display");
            return;
        }
        if (app.Run() != 0) {
            state.SkipWithError("the window could not be created");
            return;
        }
        elapsed = app.Elapsed();
        frames = double(app.frames);
        // Assumes the backend created by Initialize is the GTK one.
        refreshes = double(static_cast<GtkPlatformBackend*>(app.GetBackend())->GetRefreshCount());
        state.SetIterationTime(elapsed);
    }
    state.counters["frames_per_s"] = frames / elapsed;
    state.counters["repaints_per_s"] = refreshes / elapsed;
}

}  // namespace

// Arg 0: idle; arg 1: an animation runs throughout.
BENCHMARK(BM_FramePacing)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
