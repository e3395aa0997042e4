// The records of a minidump file as the crash handler writes them: the standard layout that
// debuggers read (lldb opens it with "lldb -c"), for an x86-64 Linux process. Every stream sits
// at an offset (RVA) from the start of the file; all numbers are little-endian.
#pragma once

#include <cstdint>

namespace wqz_nimbrel::minidump {

#pragma pack(push, 4)
struct Location {
    uint32_t size, rva;
};
struct MemoryRange {
    uint64_t start;
    Location memory;
};
struct Header {
    uint32_t signature, version, streamCount, streamDirectoryRva, checksum, timeStamp;
    uint64_t flags;
};
struct Directory {
    uint32_t streamType;
    Location location;
};
struct SystemInfo {
    uint16_t processorArchitecture, processorLevel, processorRevision;
    uint8_t numberOfProcessors, productType;
    uint32_t majorVersion, minorVersion, buildNumber, platformId, csdVersionRva;
    uint16_t suiteMask, reserved;
    uint32_t vendorId[3], versionInformation, featureInformation, amdExtendedCpuFeatures;
};
struct MiscInfo {
    uint32_t size, flags, processId, processCreateTime, processUserTime, processKernelTime;
};
struct Thread {
    uint32_t threadId, suspendCount, priorityClass, priority;
    uint64_t teb;
    MemoryRange stack;
    Location context;
};
struct Module {
    uint64_t baseOfImage;
    uint32_t sizeOfImage, checksum, timeDateStamp, moduleNameRva;
    uint32_t versionInfo[13];
    Location codeViewRecord, miscRecord;
    uint64_t reserved0, reserved1;
};
struct Exception {
    uint32_t exceptionCode, exceptionFlags;
    uint64_t exceptionRecord, exceptionAddress;
    uint32_t numberParameters, unusedAlignment;
    uint64_t exceptionInformation[15];
};
struct ExceptionStream {
    uint32_t threadId, alignment;
    Exception exception;
    Location threadContext;
};
// The x86-64 register context record.
struct Context {
    uint64_t homes[6];
    uint32_t contextFlags, mxcsr;
    uint16_t cs, ds, es, fs, gs, ss;
    uint32_t eflags;
    uint64_t dr[6];
    uint64_t rax, rcx, rdx, rbx, rsp, rbp, rsi, rdi, r8, r9, r10, r11, r12, r13, r14, r15, rip;
    uint8_t fxsave[512];
    uint8_t vectorRegisters[26 * 16];
    uint64_t vectorControl, debugControl, lastBranchToRip, lastBranchFromRip, lastExceptionToRip,
        lastExceptionFromRip;
};
#pragma pack(pop)

static_assert(sizeof(Header) == 32 && sizeof(Directory) == 12 && sizeof(SystemInfo) == 56);
static_assert(sizeof(Thread) == 48 && sizeof(Module) == 108 && sizeof(Exception) == 152);
static_assert(sizeof(ExceptionStream) == 168 && sizeof(Context) == 1232);

inline constexpr uint32_t kSignature = 0x504D444D;  // "MDMP"
inline constexpr uint32_t kVersion = 0xA793;
inline constexpr uint32_t kThreadListStream = 3, kModuleListStream = 4, kMemoryListStream = 5,
                          kExceptionStream = 6, kSystemInfoStream = 7, kMiscInfoStream = 15;
inline constexpr uint16_t kArchitectureAmd64 = 9;
inline constexpr uint32_t kPlatformLinux = 0x8201;
inline constexpr uint32_t kContextAmd64Full = 0x0010000F;  // control, integer, segments, floating point
inline constexpr uint32_t kCodeViewElfBuildId = 0x4270454C;  // "LEpB": an ELF build id follows
inline constexpr uint32_t kMiscInfoProcessId = 1;

}  // namespace wqz_nimbrel::minidump
