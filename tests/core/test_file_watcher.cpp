// The watcher on real files. Waits are bounded by a generous hang guard; nothing here asserts
// a speed.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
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

// Waits until the watcher has looked at its file twice more: what it has not reported by then,
// it did not see.
bool waitPolls(const FileWatcher& watcher) {
    const uint64_t seen = watcher.pollCount();
    return eventually([&] { return watcher.pollCount() >= seen + 2; });
}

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
    ASSERT_TRUE(waitPolls(watcher));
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
    // A second watcher on the file, created now, measures the time of two polls.
    FileWatcher clock;
    ASSERT_TRUE(clock.watch(dir.file("missing")));
    ASSERT_TRUE(waitPolls(clock));
    EXPECT_FALSE(watcher.hasChanged());
    EXPECT_EQ(watcher.pollCount(), 0u);
}

// stop() runs on the UI thread: it wakes the polling thread instead of waiting out the poll
// interval. With an interval of an hour only a woken thread lets stop() and the destructor
// return within the hang guard. Their durations at the users' interval are recorded for the notes.
TEST(FileWatcher, StopAndDestructionWakeThePollingThread) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    ASSERT_TRUE(writeFile(path, std::string("aaaa")));
    // Runs on a thread of its own, so a stop that hangs fails the test instead of the suite.
    auto stopsInTime = [&](bool destroy) {
        auto watcher = std::make_unique<FileWatcher>(std::chrono::hours(1));
        if (!watcher->watch(path)) return false;
        std::promise<void> returned;
        std::future<void> future = returned.get_future();
        std::thread([w = std::move(watcher), destroy, r = std::move(returned)]() mutable {
            if (destroy) w.reset();
            else w->stop();
            r.set_value();
        }).detach();
        return future.wait_for(kHangGuard) == std::future_status::ready;
    };
    EXPECT_TRUE(stopsInTime(false)) << "stop() waited out the poll interval";
    EXPECT_TRUE(stopsInTime(true)) << "the destructor waited out the poll interval";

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
    RecordProperty("worst_stop_ms", std::to_string(worstStopMs));
    std::printf("stop: worst %.2f ms\n", worstStopMs);
}
