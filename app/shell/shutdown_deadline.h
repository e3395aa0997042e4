// Bounds the steps of the shut-down that can wait on code the editor does not control (a
// plug-in's command or threads, the interpreter's end): when they are not over within the
// limit, the process ends at once with exit code 0. Whatever must not be lost is written before
// one is armed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wqz_nimbrel {

class ShutdownDeadline {
public:
    // Armed from construction; disarmed by the destructor.
    explicit ShutdownDeadline(std::chrono::milliseconds limit);
    ~ShutdownDeadline();
    ShutdownDeadline(const ShutdownDeadline&) = delete;
    ShutdownDeadline& operator=(const ShutdownDeadline&) = delete;

private:
    std::mutex mutex;
    std::condition_variable disarmed;
    bool over = false;
    std::thread watcher;
};

}  // namespace wqz_nimbrel
