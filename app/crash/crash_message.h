// The message after a crash. The crashed process cannot safely show a window itself, so its
// signal handler starts the program again with a private first argument and the dump's path;
// main checks for that before anything else and shows the message instead of the editor.
#pragma once

#include <cstring>

namespace wqz_nimbrel {

// Followed by the dump's path; or, when no dump could be written, the other argument followed by
// the folder it was meant for ("" without one).
inline constexpr const char* kCrashMessageArgument = "--nimbrel-internal-crash-message";
inline constexpr const char* kCrashNoDumpArgument = "--nimbrel-internal-crash-no-dump";
inline constexpr const char* kCrashMessageTitle = "Nimbrel \u2014 Crash";

inline bool IsCrashMessageRequest(int argc, char** argv) {
    return argc == 3 &&
           (std::strcmp(argv[1], kCrashMessageArgument) == 0 || std::strcmp(argv[1], kCrashNoDumpArgument) == 0);
}

// Shows "Crash dump saved to:" and the path, or that no dump could be written, in an error
// dialog; without a display the text goes to the standard error instead. Takes the request's
// two arguments; returns the exit code.
int ShowCrashMessage(const char* request, const char* path);

}  // namespace wqz_nimbrel
