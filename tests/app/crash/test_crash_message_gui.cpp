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

// Crashes the probe with this dump folder and waits for the message window; returns the
// arguments of the window's process (NUL-separated), "" when no window came. The window is closed.
std::string CrashAndReadMessageArguments(const std::string& folder) {
    ProgramRunner runner({CRASH_PROBE, "segv", folder});
    runner.unsetEnv.clear();
    runner.setEnv = {"ASAN_OPTIONS=handle_segv=0:use_sigaltstack=0:detect_leaks=0"};
    if (!runner.Start()) return "";
    EXPECT_EQ(runner.Wait().signal, SIGSEGV);

    const std::string window = Shell("timeout 20 xdotool search --sync --name '^Nimbrel — Crash$'");
    if (window.empty()) return "";
    const std::string firstWindow = window.substr(0, window.find('\n'));
    // The window's title and its process id are two properties, set one after the other.
    pid_t pid = 0;
    EXPECT_TRUE(Eventually([&] {
        const std::string text = Shell("xdotool getwindowpid " + firstWindow);
        pid = text.empty() ? 0 : pid_t(std::strtol(text.c_str(), nullptr, 10));
        return pid > 0;
    }));
    if (pid <= 0) return "";
    std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
    const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());

    // Closed here, so later window tests keep the focus.
    kill(pid, SIGTERM);
    int status = 0;
    EXPECT_TRUE(Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    return args;
}

}  // namespace

TEST(CrashMessage, WindowNamesTheDump) {
    // The message process outlives the crashed probe; as its subreaper this test can reap it
    // (whatever the machine's init does with orphans) and so know that it ended.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    const std::string folder = dir.file("crashes");
    const std::string args = CrashAndReadMessageArguments(folder);
    ASSERT_FALSE(args.empty());
    ASSERT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    const std::string dump = std::filesystem::directory_iterator(folder)->path().string();
    EXPECT_NE(args.find(std::string(1, '\0') + dump), std::string::npos) << args;
}

// With a file where the dump folder should be, no dump is written, yet the window comes: it is
// asked to say that no dump could be written there.
TEST(CrashMessage, WindowComesAlsoWhenNoDumpCouldBeWritten) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    TempDir dir;
    const std::string folder = dir.file("crashes");
    ASSERT_TRUE(nimbrel_test::writeFile(folder, "not a folder"));
    const std::string args = CrashAndReadMessageArguments(folder);
    ASSERT_FALSE(args.empty());
    EXPECT_NE(args.find(std::string("--nimbrel-internal-crash-no-dump") + '\0' + folder), std::string::npos) << args;
}
