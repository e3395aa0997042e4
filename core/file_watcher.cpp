/*
 * watch takes a baseline stamp and starts a thread that sleeps the interval on wake_, rereads the
 * stamp and raises changed on any difference; stop wakes that sleep through stopRequested_ and
 * joins the thread.
 */
#include "core/file_watcher.h"

#include "core/thread_start.h"

namespace wqz_nimbrel {

FileWatcher::~FileWatcher() { stop(); }

bool FileWatcher::watch(const std::string& watchedPath) {
    stop();
    path = watchedPath;
    changed.store(false);
    polls.store(0);
    FileStamp baseline;
    if (!readFileStamp(path, baseline)) return true;  // already gone: nothing to report
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        // stop left this true; without the reset the new thread would end at its first wait.
        stopRequested_ = false;
    }
    watching.store(true);
    if (!StartThread(thread, [this, baseline] { watchThread(baseline); }, "file watcher")) {
        watching.store(false);
        return false;
    }
    return true;
}

void FileWatcher::stop() {
    watching.store(false);
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        stopRequested_ = true;
    }
    wake_.notify_all();
    if (thread.joinable()) thread.join();
}

void FileWatcher::watchThread(FileStamp baseline) {
    std::unique_lock<std::mutex> lock(wakeMutex_);
    for (;;) {
        if (wake_.wait_for(lock, interval, [this] { return stopRequested_; })) return;
        // The stamp is read without the mutex so stop never waits on the file system.
        lock.unlock();
        FileStamp now;
        if (!readFileStamp(path, now)) {
            // Gone or unreadable: report it once and end.
            changed.store(true);
            watching.store(false);
            polls.fetch_add(1);
            return;
        }
        if (!(now == baseline)) {
            changed.store(true);
            // Comparing with the newest stamp raises changed again for each later change after
            // resetChanged.
            baseline = now;
        }
        polls.fetch_add(1);
        lock.lock();
    }
}

}  // namespace wqz_nimbrel
