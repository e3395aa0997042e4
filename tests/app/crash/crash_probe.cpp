// A program that installs the crash handler as the editor does and then fails in the way its
// first argument names: "<mode> <dump folder>", or "thread-<mode>" to fail on a thread started
// through the thread starter. Prints "survived" when the failure did not end it.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/crash/crash_handler.h"
#include "app/crash/crash_message.h"
#include "core/mapping_fault_guard.h"
#include "core/thread_start.h"

using namespace wqz_nimbrel;

#define NO_SANITIZE __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

int* volatile g_null = nullptr;
volatile int g_zero = 0;
volatile int g_dividend = 1;

NO_SANITIZE void CrashByNullWrite() { *g_null = 42; }
NO_SANITIZE int CrashByDivision() { return g_dividend / g_zero; }
NO_SANITIZE void CrashByTrap() { __builtin_trap(); }

#pragma GCC diagnostic ignored "-Winfinite-recursion"
NO_SANITIZE int CrashByRecursion(int depth) {
    volatile char pad[512];
    pad[0] = char(depth);
    return CrashByRecursion(depth + 1) + pad[0];
}

// Reads past the end of a mapped empty file. With guard, the mapping is registered as a
// document's and the read gives zero instead of ending the program.
NO_SANITIZE int ReadPastMappedEnd(const std::string& folder, bool guard) {
    const std::string path = folder + "/empty.bin";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    auto* p = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    std::atomic<bool> truncated{false};
    if (guard) MappingFaultGuard::Register(const_cast<char*>(p), 4096, &truncated);
    const int value = p[0];
    return truncated ? value : value + 1;
}

void Fail(const std::string& mode, const std::string& folder) {
    if (mode == "segv") CrashByNullWrite();
    else if (mode == "abort") std::abort();
    else if (mode == "throw") throw std::runtime_error("nobody catches this");
    else if (mode == "fpe") std::printf("%d\n", CrashByDivision());
    else if (mode == "ill") CrashByTrap();
    else if (mode == "bus") std::printf("%d\n", ReadPastMappedEnd(folder, false));
    else if (mode == "guarded-bus") std::printf("%d\n", ReadPastMappedEnd(folder, true));
    else if (mode == "overflow") std::printf("%d\n", CrashByRecursion(0));
}

}  // namespace

int main(int argc, char** argv) {
    if (IsCrashMessageRequest(argc, argv)) return ShowCrashMessage(argv[1], argv[2]);
    if (argc != 3) return 2;
    const std::string folder = argv[2];
    if (!InstallCrashHandler(folder)) return 3;
    SetThreadStartHook(PrepareThreadForCrashes);
    std::string mode = argv[1];
    if (mode.rfind("thread-", 0) == 0) {
        mode = mode.substr(7);
        std::thread thread;
        if (!StartThread(thread, [&] { Fail(mode, folder); }, "probe")) return 4;
        thread.join();
    } else {
        Fail(mode, folder);
    }
    std::puts("survived");
    return 0;
}
