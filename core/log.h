// The process-wide log sink. Lines go to a callback when one is set, else to standard error.
// Callers pass one line, without a newline, beginning with a bracketed component name.
#pragma once

#include <functional>
#include <string>

namespace nimbrel {

using LogCallback = std::function<void(const std::string&)>;

// Safe from any thread; a line is never interleaved with another.
void Log(const std::string& text);
void SetLogCallback(LogCallback callback);

}  // namespace nimbrel

namespace wqz_nimbrel {

// Optional debug log: opens (appends to, or empties when over 5 MiB) a file that every later
// debug_impl line also goes to.
bool debugLogToFile(const std::wstring& path);
void debug_impl(const std::string& text);

}  // namespace wqz_nimbrel
