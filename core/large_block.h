// Storage for large byte buffers (pastes of many megabytes, their undo copies, documents read
// into memory). Big blocks come straight from the system with transparent huge pages asked
// for: on virtual machines a fault per 4 KiB page made a 64 MiB edit cost seconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace wqz_nimbrel {

constexpr size_t kLargeBlockThreshold = 1u << 20;

// posix_large_block.cpp. allocate returns null when the system refuses.
void* allocateLargeBlock(size_t bytes);
void freeLargeBlock(void* block, size_t bytes);
// Bytes currently held in large blocks (for measurements).
uint64_t largeBlockBytesInUse();

template <typename T>
struct LargeBlockAllocator {
    using value_type = T;
    LargeBlockAllocator() noexcept = default;
    template <typename U>
    LargeBlockAllocator(const LargeBlockAllocator<U>&) noexcept {}

    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBlockThreshold) {
            void* p = allocateLargeBlock(bytes);
            if (!p) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, size_t n) noexcept {
        const size_t bytes = n * sizeof(T);
        if (bytes >= kLargeBlockThreshold)
            freeLargeBlock(p, bytes);
        else
            ::operator delete(p);
    }
    template <typename U>
    bool operator==(const LargeBlockAllocator<U>&) const noexcept {
        return true;
    }
};

using ByteVector = std::vector<uint8_t, LargeBlockAllocator<uint8_t>>;

}  // namespace wqz_nimbrel
