#include <unistd.h>

#include "app/shell/shutdown_deadline.h"
#include "core/log.h"
#include "core/thread_start.h"

namespace wqz_nimbrel {

ShutdownDeadline::ShutdownDeadline(std::chrono::milliseconds limit) {
    StartThread(watcher, [this, limit] {
        std::unique_lock<std::mutex> lock(mutex);
        if (disarmed.wait_for(lock, limit, [this] { return over; })) return;
        nimbrel::Log("[Nimbrel] The shut-down did not finish in time; ending at once");
        _exit(0);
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

}  // namespace wqz_nimbrel
