// The message after a crash. The crashed process cannot safely show a window itself, so its
// signal handler starts the program again with a private first argument and the dump's path;
// main checks for that before anything else and shows the message instead of the editor.
#pragma once

#include <cstring>

namespace wqz_nimbrel {

inline constexpr const char* kCrashMessageArgument = "--nimbrel-internal-crash-message";
inline constexpr const char* kCrashMessageTitle = "Nimbrel \u2014 Crash";

inline bool IsCrashMessageRequest(int argc, char** argv) {
    return argc == 3 && std::strcmp(argv[1], kCrashMessageArgument) == 0;
}

// Shows "Crash dump saved to:" and the path in an error dialog; without a display the text goes
// to the standard error instead. Returns the exit code.
int ShowCrashMessage(const char* dumpPath);

}  // namespace wqz_nimbrel
