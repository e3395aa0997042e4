// Starting a search thread without letting a refusal of the system (std::system_error, or
// no memory for the thread) escape: the caller gets false and does the work another way.
#pragma once

#include <functional>
#include <thread>

namespace wqz_nimbrel {

// body is copied, so the caller still holds it when the start fails.
bool StartThread(std::thread& thread, const std::function<void()>& body);

// Tests: the next count starts fail as if the system had refused them.
void FailNextThreadStartsForTest(int count);

}  // namespace wqz_nimbrel
