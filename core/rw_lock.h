// A reader-writer lock that lets a waiting writer in before new readers. Search workers read a
// document continuously; with a reader-preferring lock the UI thread's edits could wait for
// as long as a search runs.
#pragma once

#include <condition_variable>
#include <mutex>

namespace wqz_nimbrel {

class WriterPreferringLock {
public:
    void lock_shared() {
        std::unique_lock<std::mutex> l(m_);
        cv_.wait(l, [&] { return !writer_ && writersWaiting_ == 0; });
        ++readers_;
    }
    void unlock_shared() {
        std::lock_guard<std::mutex> l(m_);
        if (--readers_ == 0) cv_.notify_all();
    }
    void lock() {
        std::unique_lock<std::mutex> l(m_);
        ++writersWaiting_;
        cv_.wait(l, [&] { return !writer_ && readers_ == 0; });
        --writersWaiting_;
        writer_ = true;
    }
    void unlock() {
        std::lock_guard<std::mutex> l(m_);
        writer_ = false;
        cv_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int readers_ = 0;
    int writersWaiting_ = 0;
    bool writer_ = false;
};

}  // namespace wqz_nimbrel
