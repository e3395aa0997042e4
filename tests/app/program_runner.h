// Runs a program of this build as a child process for a test: chosen standard input, output
// and error captured in files (so a grandchild that keeps them open never blocks the test),
// no display unless asked, and a generous time limit on every wait.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace nimbrel_test {

// What a shell command prints on its standard output, without trailing line ends.
std::string CommandOutput(const std::string& shellCommand);

// A pseudo-terminal; terminal() is -1 when none could be opened.
class PseudoTerminal {
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;
    int terminal() const { return terminal_; }

private:
    int master_ = -1;
    int terminal_ = -1;
};

struct ProgramResult {
    bool finished = false;  // false: still running at the time limit (then killed)
    int exitCode = -1;      // when it exited
    int signal = 0;         // when a signal ended it
    std::string out, err;
};

class ProgramRunner {
public:
    explicit ProgramRunner(std::vector<std::string> argv) : argv_(std::move(argv)) {}
    ~ProgramRunner();

    std::vector<std::string> setEnv;                              // "NAME=value"
    std::vector<std::string> unsetEnv{"DISPLAY", "WAYLAND_DISPLAY"};
    int stdinFd = -1;  // -1: /dev/null
    std::string workingDir;

    bool Start();
    pid_t pid() const { return pid_; }
    // The standard error written so far (also by processes that the program started).
    std::string Err() const;
    // Waits for the end, calling poll every few milliseconds meanwhile.
    ProgramResult Wait(double seconds = 20, const std::function<void()>& poll = {});

private:
    std::vector<std::string> argv_;
    TempDir dir_;
    pid_t pid_ = -1;
};

}  // namespace nimbrel_test
