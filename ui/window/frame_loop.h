// The application's frame loop, apart from the platform: drain the pending events, run one
// frame, repaint when asked, then sleep until input arrives or the wait ends. The platform
// backend supplies the four hooks; tests drive the loop with fakes.
#pragma once

#include <atomic>
#include <functional>

namespace wqz_nimbrel {

inline constexpr int kRepaintWaitMs = 16;
inline constexpr int kIdleWaitMs = 100;

// The wait when no repaint is pending: the maximum wait interval (seconds) in whole
// milliseconds when it is greater than 0, else 100 ms. Never below 1 ms, so the loop never spins.
int IdleWaitMs(double maxWaitInterval);

// The wait after a frame: 16 ms when a repaint was requested during the frame, else the idle wait.
int FrameWaitMs(bool repaintRequestedDuringFrame, double maxWaitInterval);

struct FrameLoopHooks {
    std::function<bool()> drainEvents;        // handles what is pending; false when the platform asked to quit
    std::function<bool()> isCloseRequested;   // the main window's close was accepted
    std::function<void()> refresh;            // repaint the main window now
    std::function<void(int ms)> wait;         // sleep until input arrives or ms pass
};

class FrameLoop {
public:
    explicit FrameLoop(FrameLoopHooks hooks) : hooks(std::move(hooks)) {}

    // Runs until Quit, a quit seen while draining, or an accepted close of the main window.
    // A Quit made before the loop starts ends it before the first frame. Returns 0.
    int Run(const std::function<void(bool&)>& frame);

    // Ends the loop at its next check (right after the current frame when called inside one).
    void Quit();

    bool IsRunning() const { return running; }
    // Safe from any thread: background work asks for a frame this way.
    void RequestRepaint() { needsRepaint.store(true); }
    bool NeedsRepaint() const { return needsRepaint.load(); }
    void SetNeedsRepaint(bool value) { needsRepaint.store(value); }
    void SetMaxWaitInterval(double seconds) { maxWaitInterval = seconds; }

private:
    void Stop();

    FrameLoopHooks hooks;
    bool running = false;
    bool quitRequested = false;
    std::atomic<bool> needsRepaint{true};  // the first frame renders
    double maxWaitInterval = -1.0;
};

}  // namespace wqz_nimbrel
