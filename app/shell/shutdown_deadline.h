// Bounds the steps of the shut-down that can wait on code the editor does not control (a
// plug-in's command or threads, the interpreter's end): when they are not over within the
// limit, one line on standard error says what the shut-down was waiting for and the process
// ends at once. This is the only such switch: whatever must not be lost (the session, the
// standard-input document) is written before one is armed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace wqz_nimbrel {

class ShutdownDeadline {
public:
    // Armed from construction; disarmed by the destructor. A forced end exits with exitCode.
    explicit ShutdownDeadline(std::chrono::milliseconds limit, int exitCode = 0);
    ~ShutdownDeadline();
    ShutdownDeadline(const ShutdownDeadline&) = delete;
    ShutdownDeadline& operator=(const ShutdownDeadline&) = delete;

    // What the shut-down waits for from now on ("the plug-in command \"Sort\""), for that line.
    void Waiting(std::string what);

private:
    std::mutex mutex;
    std::condition_variable disarmed;
    bool over = false;
    std::string step = "the shut-down";
    std::thread watcher;
};

}  // namespace wqz_nimbrel
