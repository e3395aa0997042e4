// What a crash dump needs to know of the process's memory map: the loaded ELF images with
// their build ids (so a debugger finds the right files and symbols) and the extent of the
// crashing thread's stack. Read from /proc/self/maps with signal-safe calls only: the loader's
// own list would need its lock, which the crashed thread may hold.
#pragma once

#include <cstdint>

namespace wqz_nimbrel {

inline constexpr int kCrashModulePathMax = 512;
inline constexpr int kCrashBuildIdMax = 32;

struct CrashModule {
    uint64_t base;
    uint32_t size;
    uint32_t pathLength;
    char path[kCrashModulePathMax];
    uint32_t buildIdLength;
    uint8_t buildId[kCrashBuildIdMax];
};

// Fills modules from the file-backed mappings that hold an ELF header at offset 0 (later
// mappings of the same file extend the image); returns the count.
int CollectCrashModules(CrashModule* modules, int capacity);

// The end of the mapping that holds address; 0 when there is none. When address lies in the
// 64 KiB below a mapping (a thread that overflowed its stack has its stack pointer under the
// stack), address moves up to that mapping's start.
uint64_t MappingEndAt(uint64_t& address);

}  // namespace wqz_nimbrel
