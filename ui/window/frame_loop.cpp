/*
 * Runs the frame loop over the injected hooks. Each pass drains events, checks for quit and close,
 * and runs the frame with the repaint flag it took. It then refreshes when a repaint is pending
 * and sleeps for a wait chosen by whether one is still pending.
 */
#include "ui/window/frame_loop.h"

#include <algorithm>

namespace wqz_nimbrel {

int IdleWaitMs(double maxWaitInterval) {
    if (maxWaitInterval <= 0.0) return kIdleWaitMs;
    // Truncated like the timer resolution the loop was designed for; capped so the conversion
    // cannot overflow.
    const double ms = std::min(maxWaitInterval * 1000.0, 3600.0 * 1000.0);
    // A limit of 0.0004 s gives 0.4 ms, which truncates to 0 and is then raised to 1.
    return std::max(1, static_cast<int>(ms));
}

int FrameWaitMs(bool repaintRequestedDuringFrame, double maxWaitInterval) {
    return repaintRequestedDuringFrame ? kRepaintWaitMs : IdleWaitMs(maxWaitInterval);
}

void FrameLoop::Quit() {
    running = false;
    quitRequested = true;
}

void FrameLoop::Stop() {
    running = false;
    quitRequested = false;
}

int FrameLoop::Run(const std::function<void(bool&)>& frame) {
    if (quitRequested) {
        Stop();
        return 0;
    }
    running = true;
    while (running) {
        if (hooks.drainEvents && !hooks.drainEvents()) break;
        if (quitRequested) break;
        if (hooks.isCloseRequested && hooks.isCloseRequested()) break;

        // The exchange clears the flag atomically, so a RequestRepaint from another thread during
        // the frame stays set for the check below.
        bool repaint = needsRepaint.exchange(false);
        if (frame) frame(repaint);
        if (quitRequested) break;

        int waitMs = IdleWaitMs(maxWaitInterval);
        if (repaint || needsRepaint) {
            if (hooks.refresh) hooks.refresh();
            waitMs = FrameWaitMs(needsRepaint, maxWaitInterval);
        }
        if (hooks.wait) hooks.wait(waitMs);
    }
    Stop();
    return 0;
}

}  // namespace wqz_nimbrel
