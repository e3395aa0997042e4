// The watcher on real files. Waits are bounded by a generous hang guard; nothing here asserts
// a speed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/file_watcher.h"
#include "tests/support/temp_dir.h"

using namespace wqz_nimbrel;
using nimbrel_test::TempDir;
using nimbrel_test::writeFile;

namespace {

constexpr auto kHangGuard = std::chrono::seconds(15);

// Waits until the condition holds or the hang guard runs out.
template <typename Condition>
bool eventually(Condition condition) {
    auto deadline = std::chrono::steady_clock::now() + kHangGuard;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Lets at least two polls pass.
void waitPolls() { std::this_thread::sleep_for(FileWatcher::kPollInterval * 2 + std::chrono::milliseconds(200)); }

}  // namespace

TEST(FileWatcher, SizeChangeAndReset) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    ASSERT_TRUE(writeFile(path, std::string("hello")));
    FileWatcher watcher;
    ASSERT_TRUE(watcher.watch(path));
    EXPECT_TRUE(watcher.isWatching());
    EXPECT_FALSE(watcher.hasChanged());

    ASSERT_TRUE(writeFile(path, std::string("hello, world")));
    ASSERT_TRUE(eventually([&] { return watcher.hasChanged(); }));
    watcher.resetChanged();
    EXPECT_FALSE(watcher.hasChanged());
    waitPolls();
    EXPECT_FALSE(watcher.hasChanged());  // the new size is the baseline now

    ASSERT_TRUE(writeFile(path, std::string("x")));
    ASSERT_TRUE(eventually([&] { return watcher.hasChanged(); }));
    EXPECT_TRUE(watcher.isWatching());
}

// Both rewrites keep the size and follow the watch at once, within the same second.
TEST(FileWatcher, SameSizeRewriteRightAfterWatch) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    ASSERT_TRUE(writeFile(path, std::string("aaaa")));
    FileWatcher watcher;
    ASSERT_TRUE(watcher.watch(path));
    ASSERT_TRUE(writeFile(path, std::string("bbbb")));
    ASSERT_TRUE(eventually([&] { return watcher.hasChanged(); }));
}

TEST(FileWatcher, RenameOverThePath) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    ASSERT_TRUE(writeFile(path, std::string("aaaa")));
    ASSERT_TRUE(writeFile(dir.file("new.txt"), std::string("aaaa")));
    FileWatcher watcher;
    ASSERT_TRUE(watcher.watch(path));
    // Same size; the replacement may even carry the same modification time.
    ASSERT_EQ(rename(dir.file("new.txt").c_str(), path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return watcher.hasChanged(); }));
    EXPECT_TRUE(watcher.isWatching());  // the path still names a file
}

TEST(FileWatcher, DeletionEndsTheWatch) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    ASSERT_TRUE(writeFile(path, std::string("aaaa")));
    FileWatcher watcher;
    ASSERT_TRUE(watcher.watch(path));
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_TRUE(eventually([&] { return !watcher.isWatching(); }));
    EXPECT_TRUE(watcher.hasChanged());

    // Watching again starts from a fresh baseline with the flag cleared.
    ASSERT_TRUE(writeFile(path, std::string("back")));
    ASSERT_TRUE(watcher.watch(path));
    EXPECT_FALSE(watcher.hasChanged());
    EXPECT_TRUE(watcher.isWatching());
}

TEST(FileWatcher, MissingFileIsNeverReported) {
    TempDir dir;
    FileWatcher watcher;
    EXPECT_TRUE(watcher.watch(dir.file("missing")));
    EXPECT_FALSE(watcher.isWatching());
    ASSERT_TRUE(writeFile(dir.file("missing"), std::string("now here")));
    waitPolls();
    EXPECT_FALSE(watcher.hasChanged());
}

// stop() runs on the UI thread: it wakes the polling thread instead of waiting out the poll
// interval. The duration is recorded for the notes; only the hang guard is asserted.
TEST(FileWatcher, StopAndDestructionReturnPromptly) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    ASSERT_TRUE(writeFile(path, std::string("aaaa")));
    double worstStopMs = 0;
    for (int i = 0; i < 5; ++i) {
        FileWatcher watcher;
        ASSERT_TRUE(watcher.watch(path));
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + 60 * i));
        auto started = std::chrono::steady_clock::now();
        watcher.stop();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
        worstStopMs = std::max(worstStopMs, ms);
        EXPECT_FALSE(watcher.isWatching());
    }
    auto started = std::chrono::steady_clock::now();
    {
        FileWatcher watcher;
        ASSERT_TRUE(watcher.watch(path));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    double destroyMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count() - 100;
    RecordProperty("worst_stop_ms", std::to_string(worstStopMs));
    RecordProperty("destroy_ms", std::to_string(destroyMs));
    std::printf("stop: worst %.2f ms; destruction %.2f ms\n", worstStopMs, destroyMs);
    EXPECT_LT(worstStopMs, 10000.0);
}
