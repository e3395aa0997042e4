// Writes a minidump of the crashing thread from inside a signal handler: system information,
// the exception (the signal), the thread's registers and stack, the loaded images with their
// build ids, and the code around the faulting instruction. Static buffers only; one dump at a
// time.
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

struct CrashSnapshot {
    int signal = 0;
    int code = 0;                // the signal's si_code
    bool hasFaultAddress = false;  // a fault the kernel raised; else the instruction stands for it
    uint64_t faultAddress = 0;
    const void* ucontext = nullptr;  // the handler's third argument
    uint32_t threadId = 0;
    uint32_t processId = 0;
    uint32_t time = 0;           // seconds since 1970
    uint8_t processorCount = 1;  // read at installation: the lookup is not signal-safe
};

// False when a write failed (the file is then incomplete).
bool WriteMinidump(int fd, const CrashSnapshot& crash);

}  // namespace wqz_nimbrel
