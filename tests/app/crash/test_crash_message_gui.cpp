// After a crash, a process of its own shows the dump's path in a window titled "Nimbrel — Crash".
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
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

}  // namespace

TEST(CrashMessage, WindowNamesTheDump) {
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
    const pid_t pid = std::stoi(Shell("xdotool getwindowpid " + firstWindow));
    ASSERT_GT(pid, 0);
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    const std::string dump = std::filesystem::directory_iterator(folder)->path().string();
    EXPECT_NE(args.find(std::string(1, '\0') + dump), std::string::npos) << args;

    // Closed here, so later window tests keep the focus.
    kill(pid, SIGTERM);
    for (int i = 0; i < 500 && kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(kill(pid, 0), 0);
}
