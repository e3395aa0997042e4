// Child processes for the window tests: the probe (with its standard input and output on pipes)
// and the X tools (xdotool, xclip, import). Every wait has a generous time limit, so a test
// fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace gui {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kTimeout{10};

class Process {
public:
    // Starts argv[0] (looked up in PATH) with the extra environment entries "NAME=value".
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {},
               bool silenceStderr = false) {
        // A process object may start a program again once the last one has ended (a restart).
        CloseInput();
        if (output >= 0) close(output);
        output = -1;
        exited = false;
        partial.clear();
        raw.clear();
        lines.clear();
        taken.clear();
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        if (mergeStderr) posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        else if (silenceStderr) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // An extra entry replaces the inherited one of the same name (the first one found wins).
        std::vector<std::string> env;
        auto overridden = [&extraEnv](const std::string& entry) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            for (const auto& extra : extraEnv)
                if (extra.rfind(name, 0) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!overridden(*e)) env.emplace_back(*e);
        for (const auto& extra : extraEnv) env.push_back(extra);
        std::vector<char*> args, envp;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
        envp.push_back(nullptr);
        const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        input = in[1];
        output = out[0];
        if (rc != 0) pid = -1;
        return rc == 0;
    }

    ~Process() {
        CloseInput();
        if (output >= 0) close(output);
        if (pid > 0 && !exited) {
            kill(pid, SIGTERM);
            int status;
            waitpid(pid, &status, 0);
        }
    }

    void Send(const std::string& line) { Write(line + "\n"); }
    void Write(const std::string& text) {
        if (input >= 0 && write(input, text.data(), text.size()) != ssize_t(text.size())) CloseInput();
    }
    void CloseInput() {
        if (input >= 0) close(input);
        input = -1;
    }

    // The first line not yet taken that starts with `prefix`, which it takes; "" on time-out or
    // end of output. Lines of other kinds stay for later waits (a report that came in while the
    // test waited for the answer to a question is not lost), and all stay in Lines().
    std::string WaitFor(const std::string& prefix) {
        const auto deadline = Clock::now() + kTimeout;
        for (size_t i = 0;;) {
            for (; i < lines.size(); ++i) {
                if (!taken[i] && lines[i].rfind(prefix, 0) == 0) {
                    taken[i] = true;
                    return lines[i];
                }
            }
            if (!ReadMore(deadline)) return "";
        }
    }
    // Reads whatever arrives within `ms`.
    void Drain(int ms) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        while (ReadMore(deadline)) {
        }
    }

    // The exit status, or -1 on time-out. Output keeps being read meanwhile.
    int Wait() {
        const auto deadline = Clock::now() + kTimeout;
        while (Clock::now() < deadline) {
            int code = 0;
            if (TryReap(code)) {
                Drain(20);
                return code;
            }
            Drain(10);
        }
        return -1;
    }
    bool TryReap(int& code) {
        if (exited || pid <= 0) return false;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) != pid) return false;
        exited = true;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    // Standard error joins the output lines at the next start (the program's log, for WaitFor).
    bool mergeStderr = false;

    const std::vector<std::string>& Lines() const { return lines; }
    const std::string& RawOutput() const { return raw; }
    pid_t Pid() const { return pid; }

private:
    bool ReadMore(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || output < 0) return false;
        pollfd p{output, POLLIN, 0};
        if (poll(&p, 1, int(left)) <= 0) return false;
        char buf[4096];
        const ssize_t n = read(output, buf, sizeof buf);
        if (n <= 0) return false;
        partial.append(buf, size_t(n));
        raw.append(buf, size_t(n));
        for (size_t nl; (nl = partial.find('\n')) != std::string::npos;) {
            lines.push_back(partial.substr(0, nl));
            taken.push_back(false);
            partial.erase(0, nl + 1);
        }
        return true;
    }

    pid_t pid = -1;
    int input = -1;
    int output = -1;
    bool exited = false;
    std::string partial;
    std::string raw;
    std::vector<std::string> lines;
    std::vector<bool> taken;
};

// Runs a tool to its end; returns its standard output, and its exit status in `status`.
inline std::string Run(const std::vector<std::string>& argv, int* status = nullptr, const std::string& stdinText = "") {
    Process p;
    if (!p.Start(argv)) {
        if (status) *status = -1;
        return "";
    }
    if (!stdinText.empty()) p.Write(stdinText);
    p.CloseInput();
    const int code = p.Wait();
    if (status) *status = code;
    return p.RawOutput();
}

// Polls `condition` until it holds or the time limit passes; a longer limit for steps whose
// work grows with the machine's load (a scan of gigabytes).
inline bool Eventually(const std::function<bool()>& condition, std::chrono::seconds limit = kTimeout) {
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (condition()) return true;
        usleep(50000);
    }
    return false;
}

}  // namespace gui
