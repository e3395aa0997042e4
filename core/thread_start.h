// Every thread the program starts goes through StartThread, so per-thread set-up (the crash
// handler's alternate signal stack) happens in one place, and a refusal of the system
// (std::system_error, or no memory for the thread) never escapes: the caller gets false and
// does the work another way.
#pragma once

#include <functional>
#include <thread>

namespace wqz_nimbrel {

// body is copied, so the caller still holds it when the start fails. name appears in the log
// line of a failed start.
bool StartThread(std::thread& thread, const std::function<void()>& body,
                 const char* name = "worker");

// Runs first on every thread started by StartThread (set once at start-up, before any thread;
// empty by default).
void SetThreadStartHook(std::function<void()> hook);

// Tests: the next count starts fail as if the system had refused them.
void FailNextThreadStartsForTest(int count);

}  // namespace wqz_nimbrel
