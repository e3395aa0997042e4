// Waiting for the editor's process and starting the editor again.
#pragma once

#include <cstdint>
#include <string>

namespace patchkin {

// True when the process has ended within the time-out, or never existed.
bool WaitForProcessExit(int32_t pid, int timeoutMs);

// Starts the program without arguments in a session of its own, with no descriptor of ours
// beyond the standard three, and does not wait for it.
bool StartApplication(const std::string& path);

// Pauses the calling thread.
void SleepMs(int ms);

// Removes a file; false when it exists and cannot be removed.
bool DeleteFile(const std::string& path);

// The file name of the running helper (from /proc/self/exe), "" when it cannot be read.
std::string OwnFileName();

}  // namespace patchkin
