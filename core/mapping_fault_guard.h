// Keeps a mapped document whose file another program truncated from killing the editor: an
// access to a page past the new end raises SIGBUS, and the guard puts a page of zeros in its
// place and flags the document.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace wqz_nimbrel {

class MappingFaultGuard {
public:
    // Registers a mapped range; installs the signal handler on first use. False only when no
    // memory is left for the table: the caller must then not keep the mapping.
    static bool Register(const void* begin, size_t length, std::atomic<bool>* truncatedFlag);
    static void Unregister(const void* begin);
    // For a crash handler that runs first: true when the fault at addr was a guarded mapping
    // and has been repaired, so the faulting access can simply be retried.
    static bool HandleFault(void* addr);
};

}  // namespace wqz_nimbrel
