// Large blocks as anonymous mappings aligned to 2 MiB, so that the kernel can back them with
// huge pages.
#include <sys/mman.h>

#include <atomic>

#include "core/large_block.h"

namespace wqz_nimbrel {

namespace {
constexpr size_t kHugePage = 2u << 20;
std::atomic<uint64_t> g_inUse{0};

size_t roundUp(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }
}  // namespace

void* allocateLargeBlock(size_t bytes) {
    const size_t size = roundUp(bytes, kHugePage);
    // Over-allocate by one huge page and trim, to get an aligned start.
    void* raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto start = reinterpret_cast<uintptr_t>(raw);
    uintptr_t aligned = roundUp(start, kHugePage);
    if (aligned > start) munmap(raw, aligned - start);
    uintptr_t end = aligned + size;
    uintptr_t rawEnd = start + size + kHugePage;
    if (rawEnd > end) munmap(reinterpret_cast<void*>(end), rawEnd - end);
    madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    g_inUse.fetch_add(size, std::memory_order_relaxed);
    return reinterpret_cast<void*>(aligned);
}

void freeLargeBlock(void* block, size_t bytes) {
    if (!block) return;
    const size_t size = roundUp(bytes, kHugePage);
    munmap(block, size);
    g_inUse.fetch_sub(size, std::memory_order_relaxed);
}

uint64_t largeBlockBytesInUse() { return g_inUse.load(std::memory_order_relaxed); }

}  // namespace wqz_nimbrel
