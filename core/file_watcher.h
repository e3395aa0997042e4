// Notices when the file behind an open document changes on disk or vanishes. Each watcher
// polls one path on a thread of its own every 500 ms and raises a flag that the UI thread
// polls; it never touches the document.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace wqz_nimbrel {

// What the watcher compares: a rewrite of the same size within one second changes the
// nanoseconds, and a file renamed over the path changes the identity.
struct FileStamp {
    uint64_t size = 0;
    int64_t modifiedSeconds = 0;
    int64_t modifiedNanoseconds = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// Reads the stamp of the file at the UTF-8 path without opening it (posix_file_watcher.cpp).
bool readFileStamp(const std::string& path, FileStamp& out);

class FileWatcher {
public:
    static constexpr std::chrono::milliseconds kPollInterval{500};

    // The interval is the users' 500 ms; a test may pick another.
    explicit FileWatcher(std::chrono::milliseconds interval = kPollInterval) : interval(interval) {}
    ~FileWatcher();
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;

    // (Re)starts watching: the baseline is taken before this returns, so a change made right
    // after it is seen. A file that does not exist is never reported (no thread runs). False
    // only when the polling thread cannot be started.
    bool watch(const std::string& path);
    // Ends the polling thread at once, without waiting out the poll interval.
    void stop();
    bool hasChanged() const { return changed.load(); }
    void resetChanged() { changed.store(false); }
    bool isWatching() const { return watching.load(); }
    // Polls completed since the last watch(): what a caller waits on to know the file was looked at.
    uint64_t pollCount() const { return polls.load(); }

private:
    void watchThread(FileStamp baseline);

    std::atomic<bool> changed{false};
    std::atomic<bool> watching{false};
    std::atomic<uint64_t> polls{0};
    const std::chrono::milliseconds interval;
    std::string path;  // written only while no thread runs
    std::thread thread;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool stopRequested_ = false;  // guarded by wakeMutex_
};

}  // namespace wqz_nimbrel
