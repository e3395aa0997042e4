/*
 * Helpers for tests that must run Python plug-ins in isolation. MakeFakePythonHome builds a folder
 * laid out like a Python 3.13 home whose library and standard library are links to the system's
 * Python 3.11, and gives false when those system files are missing. RunInChild runs a test body in
 * a forked process, so whatever the body loads or leaves running ends with the child, and reports
 * how it ended or that it was killed after the time limit.
 */
#include "tests/app/plugins/python_home_fixture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace nimbrel_test {

namespace fs = std::filesystem;

bool MakeFakePythonHome(const std::string& folder) {
    const fs::path library = "/usr/lib/x86_64-linux-gnu/libpython3.11.so.1.0";
    const fs::path stdlib = "/usr/lib/python3.11";
    std::error_code error;
    if (!fs::exists(library, error) || !fs::exists(stdlib / "encodings", error)) return false;
    const fs::path home = fs::path(folder) / "python";
    fs::create_directories(home / "bin", error);
    fs::create_directories(home / "lib", error);
    // The system's 3.11 library is linked under the 3.13 name the layout expects.
    fs::create_symlink(library, home / "lib" / "libpython3.13.so.1.0", error);
    fs::create_symlink(stdlib, home / "lib" / "python3.11", error);
    // An empty file is enough here: only its name under bin is needed, it is never run.
    FILE* marker = std::fopen((home / "bin" / "python3.13").c_str(), "w");
    if (marker == nullptr) return false;
    std::fclose(marker);
    return !error;
}

ChildResult RunInChild(const std::function<void()>& body, int timeoutS) {
    // Flushing before fork keeps output still buffered in the parent from being written a second
    // time by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    ChildResult result;
    pid_t pid = fork();
    if (pid < 0) return result;
    if (pid == 0) {
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit skips static destructors and atexit handlers in the child; its exit code carries
        // whether the body recorded a gtest failure, since that failure stays in the child's
        // process.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutS);
    int status = 0;
    // WNOHANG polls every 20 ms, so a hung child is noticed within the timeout, killed, and reaped
    // before returning.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            return result;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    result.exited = WIFEXITED(status);
    // A child ended by a signal gives exited false and exitCode -1.
    result.exitCode = result.exited ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace nimbrel_test
