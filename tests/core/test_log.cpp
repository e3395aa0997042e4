/*
 * Tests the logging calls: without a callback a line goes to standard error with a newline added,
 * a callback gets each line and may log again from inside itself, and lines written at once by
 * eight threads each arrive whole. captureStderr points descriptor 2 at a temporary file while its
 * function runs, then puts the old descriptor back and reads the file.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/log.h"

namespace {

// Runs fn with standard error redirected into a temporary file; returns what was written.
template <typename Fn>
std::string captureStderr(Fn fn) {
    char path[] = "/tmp/nimbrel_logXXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    // Flushing before and after the swap keeps text buffered by stdio on the side of the redirect
    // where it was written.
    std::fflush(stderr);
    int saved = dup(2);
    dup2(fd, 2);
    fn();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(fd);
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    unlink(path);
    return ss.str();
}

}  // namespace

TEST(Log, WritesLineToStderrWithoutCallback) {
    std::string out = captureStderr([] { nimbrel::Log("[Test] hello"); });
    EXPECT_EQ(out, "[Test] hello\n");
}

// The inner call is made while the outer call is still inside the callback, so the lock is either
// not held or re-entrant.
TEST(Log, CallbackReceivesLinesAndMayLogItself) {
    std::vector<std::string> got;
    nimbrel::SetLogCallback([&](const std::string& s) {
        got.push_back(s);
        if (s == "[Test] outer") nimbrel::Log("[Test] inner");  // re-entry must not deadlock
    });
    nimbrel::Log("[Test] outer");
    nimbrel::SetLogCallback(nullptr);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "[Test] outer");
    EXPECT_EQ(got[1], "[Test] inner");
}

TEST(Log, LinesFromManyThreadsNeverTear) {
    std::string out = captureStderr([] {
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t] {
                std::string line = "[T" + std::to_string(t) + "] " + std::string(300, static_cast<char>('a' + t));
                for (int i = 0; i < 200; ++i) nimbrel::Log(line);
            });
        }
        for (auto& th : threads) th.join();
    });
    std::istringstream in(out);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        // Each line is "[Tn] " (5 bytes) plus 300 copies of one letter, 305 in all; a torn line
        // would differ in length or mix letters after the prefix.
        ASSERT_EQ(line.size(), 305u);
        char c = line.back();
        EXPECT_EQ(line.substr(5), std::string(300, c));
        ++count;
    }
    // 8 threads times 200 lines each gives 1600, so no line was lost or merged with another.
    EXPECT_EQ(count, 1600);
}
