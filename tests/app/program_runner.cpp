/*
 * Spawns a child process with a chosen environment and waits for it within a time limit. Start
 * copies the parent's environment without any name in unsetEnv or set again by setEnv, and sends
 * the child's output and error to files in a private temporary folder. Wait polls until the child
 * ends or time runs out, then reads those files back. pid_ is the state they share: Start sets it,
 * Wait clears it, and the destructor kills and reaps any child still recorded.
 */
#include "tests/app/program_runner.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace nimbrel_test {

namespace {

std::string ReadText(const std::string& path) {
    auto bytes = readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// The '=' check keeps a name from matching a longer one, e.g. "PATH" against "PATHX=1".
bool NameIn(const char* entry, const std::vector<std::string>& names) {
    for (const auto& n : names)
        if (std::strncmp(entry, n.c_str(), n.size()) == 0 && entry[n.size()] == '=') return true;
    return false;
}

}  // namespace

std::string CommandOutput(const std::string& shellCommand) {
    std::string output;
    if (FILE* pipe = popen(shellCommand.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
        pclose(pipe);
    }
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

PseudoTerminal::PseudoTerminal() {
    // The slave side is opened only when grant and unlock both succeed; otherwise terminal_ stays
    // -1.
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0)
        terminal_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
}

PseudoTerminal::~PseudoTerminal() {
    if (terminal_ >= 0) close(terminal_);
    if (master_ >= 0) close(master_);
}

ProgramRunner::~ProgramRunner() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ProgramRunner::Start() {
    // A variable that setEnv gives replaces the inherited one.
    std::vector<std::string> replaced = unsetEnv;
    // Names are cut at the first '=', so "TSAN_OPTIONS=x" drops the inherited TSAN_OPTIONS and
    // only the setEnv entry remains.
    for (const auto& entry : setEnv) replaced.push_back(entry.substr(0, entry.find('=')));
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (!NameIn(*e, replaced)) env.emplace_back(*e);
    env.insert(env.end(), setEnv.begin(), setEnv.end());
    std::vector<char*> args, envp;
    // args and envp point into argv_ and env, which must outlive the posix_spawn call; both arrays
    // end with nullptr as exec requires.
    for (auto& a : argv_) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // O_TRUNC gives each Start fresh out and err files, so a reused runner reports only the latest
    // run.
    posix_spawn_file_actions_addopen(&actions, 1, dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, dir_.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!workingDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDir.c_str());
    // posix_spawn does no PATH search, so args[0] must be a path; on failure pid_ goes back to -1
    // and Wait returns at once.
    const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) pid_ = -1;
    return rc == 0;
}

std::string ProgramRunner::Err() const { return ReadText(dir_.file("err")); }

ProgramResult ProgramRunner::Wait(double seconds, const std::function<void()>& poll) {
    ProgramResult result;
    if (pid_ <= 0) return result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        // On timeout the child is killed and reaped, and the default result comes back with
        // finished false, exitCode -1 and no captured output.
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            pid_ = -1;
            return result;
        }
        if (poll) poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
    result.finished = true;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    result.out = ReadText(dir_.file("out"));
    result.err = Err();
    return result;
}

}  // namespace nimbrel_test
