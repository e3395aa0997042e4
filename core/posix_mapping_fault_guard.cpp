// SIGBUS handling for mapped documents. The handler uses only lock-free reads of a table of
// slots and one mmap call, so it is safe however the fault interrupts the program. The table
// grows by blocks, each linked in with its first slot already set and never freed, so the
// handler can walk it while another thread registers.
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "core/mapping_fault_guard.h"

namespace wqz_nimbrel {

namespace {

constexpr int kSlotsPerBlock = 256;

struct Slot {
    std::atomic<uintptr_t> begin{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<std::atomic<bool>*> flag{nullptr};
};

struct Block {
    Slot slots[kSlotsPerBlock];
    std::atomic<Block*> next{nullptr};
};

Block g_firstBlock;
std::mutex g_registerMutex;
struct sigaction g_previous;
std::once_flag g_installOnce;

// Calls visit for every slot until it returns true; true when one did.
template <typename Visit>
bool forEachSlot(Visit visit) {
    for (Block* block = &g_firstBlock; block; block = block->next.load(std::memory_order_acquire)) {
        for (auto& slot : block->slots)
            if (visit(slot)) return true;
    }
    return false;
}

bool repair(uintptr_t addr) {
    return forEachSlot([addr](Slot& slot) {
        uintptr_t b = slot.begin.load(std::memory_order_acquire);
        if (b == 0 || addr < b || addr >= slot.end.load(std::memory_order_acquire)) return false;
        long page = sysconf(_SC_PAGESIZE);
        uintptr_t pageStart = addr & ~static_cast<uintptr_t>(page - 1);
        void* p = mmap(reinterpret_cast<void*>(pageStart), static_cast<size_t>(page), PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (p == MAP_FAILED) return false;
        if (auto* f = slot.flag.load(std::memory_order_acquire)) f->store(true, std::memory_order_release);
        return true;
    });
}

void onSigbus(int sig, siginfo_t* info, void* context) {
    if (info && repair(reinterpret_cast<uintptr_t>(info->si_addr))) return;
    // Not ours: hand over to whoever was there before, or die the default way.
    if (g_previous.sa_flags & SA_SIGINFO) {
        if (g_previous.sa_sigaction) {
            g_previous.sa_sigaction(sig, info, context);
            return;
        }
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(sig);
        return;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = onSigbus;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGBUS, &sa, &g_previous);
}

}  // namespace

bool MappingFaultGuard::Register(const void* begin, size_t length, std::atomic<bool>* truncatedFlag) {
    std::call_once(g_installOnce, install);
    std::lock_guard<std::mutex> lock(g_registerMutex);
    auto take = [&](Slot& slot) {
        if (slot.begin.load(std::memory_order_relaxed) != 0) return false;
        slot.flag.store(truncatedFlag, std::memory_order_relaxed);
        slot.end.store(reinterpret_cast<uintptr_t>(begin) + length, std::memory_order_relaxed);
        slot.begin.store(reinterpret_cast<uintptr_t>(begin), std::memory_order_release);
        return true;
    };
    if (forEachSlot(take)) return true;
    Block* last = &g_firstBlock;
    while (Block* next = last->next.load(std::memory_order_relaxed)) last = next;
    // Filled before it is linked in, so the handler never sees a half-made slot.
    Block* block = new (std::nothrow) Block;
    if (!block) return false;
    take(block->slots[0]);
    last->next.store(block, std::memory_order_release);
    return true;
}

void MappingFaultGuard::Unregister(const void* begin) {
    std::lock_guard<std::mutex> lock(g_registerMutex);
    forEachSlot([begin](Slot& slot) {
        if (slot.begin.load(std::memory_order_relaxed) != reinterpret_cast<uintptr_t>(begin)) return false;
        slot.begin.store(0, std::memory_order_release);
        slot.end.store(0, std::memory_order_relaxed);
        slot.flag.store(nullptr, std::memory_order_relaxed);
        return true;
    });
}

bool MappingFaultGuard::HandleFault(void* addr) { return repair(reinterpret_cast<uintptr_t>(addr)); }

}  // namespace wqz_nimbrel
