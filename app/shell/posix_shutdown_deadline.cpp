/*
 * Arms a watcher thread that ends the process with exitCode once the limit passes, unless the
 * destructor disarms it first; Waiting names the step that the one log line then reports.
 */
#include <unistd.h>

#include "app/shell/shutdown_deadline.h"
#include "core/log.h"
#include "core/thread_start.h"

namespace wqz_nimbrel {

ShutdownDeadline::ShutdownDeadline(std::chrono::milliseconds limit, int exitCode) {
    StartThread(watcher, [this, limit, exitCode] {
        std::unique_lock<std::mutex> lock(mutex);
        // This is true, and the thread just ends, once the destructor sets over; the predicate
        // also catches a disarm made before the wait began.
        if (disarmed.wait_for(lock, limit, [this] { return over; })) return;
        nimbrel::Log("[Nimbrel] The shut-down waited " + std::to_string(limit.count()) + " ms for " + step +
                     "; the process ends without it");
        _exit(exitCode);
    }, "shutdown deadline");
}

ShutdownDeadline::~ShutdownDeadline() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
    }
    disarmed.notify_one();
    if (watcher.joinable()) watcher.join();
}

void ShutdownDeadline::Waiting(std::string what) {
    std::lock_guard<std::mutex> lock(mutex);
    step = std::move(what);
}

}  // namespace wqz_nimbrel
