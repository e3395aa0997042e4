/*
 * Starts a search thread and turns a failed start into a log line and false, leaving thread
 * untouched. A test-only atomic counter makes the next starts fail before any thread is created.
 */
#include "search/thread_start.h"

#include <atomic>
#include <exception>

#include "core/log.h"

namespace wqz_nimbrel {

namespace {
std::atomic<int> g_failuresToInject{0};
}

void FailNextThreadStartsForTest(int count) { g_failuresToInject.store(count); }

bool StartThread(std::thread& thread, const std::function<void()>& body) {
    int pending = g_failuresToInject.load();
    while (pending > 0) {
        // When another call changes the counter, compare_exchange_weak reloads pending and the
        // loop retries. Each injected failure is therefore used by one call only, and none remain
        // once another call has taken the last.
        if (g_failuresToInject.compare_exchange_weak(pending, pending - 1)) {
            nimbrel::Log("[Search] cannot start a search thread (injected)");
            return false;
        }
    }
    try {
        thread = std::thread(body);
        return true;
    } catch (const std::exception& e) {
        nimbrel::Log(std::string("[Search] cannot start a search thread: ") + e.what());
        return false;
    } catch (...) {
        nimbrel::Log("[Search] cannot start a search thread");
        return false;
    }
}

}  // namespace wqz_nimbrel
