/*
 * Starts every thread through one function that first runs a shared start hook in the new thread
 * and turns a failed start into a logged false. A test counter can force the next starts to fail.
 */
#include "core/thread_start.h"

#include <atomic>
#include <exception>
#include <string>

#include "core/log.h"

namespace wqz_nimbrel {

namespace {
std::atomic<int> g_failuresToInject{0};
// Written once at start-up before any thread starts; read by every new thread.
std::function<void()> g_startHook;
}  // namespace

void FailNextThreadStartsForTest(int count) { g_failuresToInject.store(count); }

void SetThreadStartHook(std::function<void()> hook) { g_startHook = std::move(hook); }

bool StartThread(std::thread& thread, const std::function<void()>& body, const char* name) {
    const std::string what = std::string("[Thread] cannot start the ") + name + " thread";
    // Each forced failure is used by exactly one caller. The compare-exchange lowers the counter
    // only if it still holds pending; when it loses a race, it reloads pending and tries again.
    int pending = g_failuresToInject.load();
    while (pending > 0) {
        if (g_failuresToInject.compare_exchange_weak(pending, pending - 1)) {
            nimbrel::Log(what + " (injected)");
            return false;
        }
    }
    try {
        // The hook is copied before the thread starts, so the new thread runs its own copy.
        std::function<void()> hook = g_startHook;
        thread = std::thread([hook, body] {
            if (hook) hook();
            body();
        });
        return true;
    } catch (const std::exception& e) {
        nimbrel::Log(what + ": " + e.what());
        return false;
    } catch (...) {
        nimbrel::Log(what);
        return false;
    }
}

}  // namespace wqz_nimbrel
