// After a crash, a process of its own shows the dump's path in a window titled "Nimbrel — Crash".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>

#include "tests/app/program_runner.h"

using nimbrel_test::ProgramRunner;
using nimbrel_test::TempDir;

namespace {

std::string Shell(const std::string& command) {
    return nimbrel_test::CommandOutput(command + " </dev/null 2>/dev/null");
}

// Polls `condition` every 10 ms for up to 20 s.
bool Eventually(const std::function<bool()>& condition) {
    for (int i = 0; i < 2000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST(CrashMessage, WindowNamesTheDump) {
    // The message process outlives the crashed probe; as its subreaper this test can reap it
    // (whatever the machine's init does with orphans) and so know that it ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    const std::string folder = dir.file("crashes");
    ProgramRunner runner({CRASH_PROBE, "segv", folder});
    runner.unsetEnv.clear();
    runner.setEnv = {"ASAN_OPTIONS=handle_segv=0:use_sigaltstack=0:detect_leaks=0"};
    ASSERT_TRUE(runner.Start());
    EXPECT_EQ(runner.Wait().signal, SIGSEGV);

    const std::string window = Shell("timeout 20 xdotool search --sync --name '^Nimbrel — Crash$'");
    ASSERT_FALSE(window.empty());
    const std::string firstWindow = window.substr(0, window.find('\n'));
    // The window's title and its process id are two properties, set one after the other.
    pid_t pid = 0;
    ASSERT_TRUE(Eventually([&] {
        const std::string text = Shell("xdotool getwindowpid " + firstWindow);
        pid = text.empty() ? 0 : pid_t(std::strtol(text.c_str(), nullptr, 10));
        return pid > 0;
    }));
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    const std::string dump = std::filesystem::directory_iterator(folder)->path().string();
    EXPECT_NE(args.find(std::string(1, '\0') + dump), std::string::npos) << args;

    // Closed here, so later window tests keep the focus.
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
}
