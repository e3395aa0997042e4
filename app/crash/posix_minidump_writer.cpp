/*
 * Writes a minidump from inside a signal handler in one forward pass. WriteMinidump first gathers
 * everything into static buffers: the registers from the ucontext, up to 128 KiB of stack from rsp
 * to the end of its mapping, 256 bytes around rip, and the images from CollectCrashModules. It
 * then assigns every stream its offset, and writes the header, directory and streams in exactly
 * that order, so file positions match the recorded RVAs without any seeking. One failed write
 * makes the result false.
 */
#include "app/crash/posix_minidump_writer.h"

#include <ucontext.h>

#include <cstring>

#include "app/crash/minidump_format.h"
#include "app/crash/posix_module_list.h"
#include "app/crash/posix_signal_safe.h"

namespace wqz_nimbrel {

namespace {

namespace md = minidump;
using signal_safe::SafeCopy;
using signal_safe::WriteAll;

// Images beyond this count are not listed; CollectCrashModules stops adding at this capacity.
constexpr int kMaxModules = 512;
constexpr size_t kStackMax = 128 * 1024;
constexpr size_t kCodeBytes = 256;
// Must equal the number of entries in the directory built in WriteMinidump.
constexpr uint32_t kStreamCount = 6;

// Static, so the handler allocates nothing; only one thread writes a dump.
CrashModule g_modules[kMaxModules];
uint8_t g_stack[kStackMax];
uint8_t g_code[kCodeBytes];
md::Context g_context;

// The record is zeroed first, so the homes, debug and vector registers stay 0; when fpregs is
// null, fxsave and mxcsr stay 0 too.
void FillContext(md::Context& c, const ucontext_t* uc) {
    std::memset(&c, 0, sizeof c);
    const greg_t* g = uc->uc_mcontext.gregs;
    c.contextFlags = md::kContextAmd64Full;
    c.rax = g[REG_RAX], c.rcx = g[REG_RCX], c.rdx = g[REG_RDX], c.rbx = g[REG_RBX];
    c.rsp = g[REG_RSP], c.rbp = g[REG_RBP], c.rsi = g[REG_RSI], c.rdi = g[REG_RDI];
    c.r8 = g[REG_R8], c.r9 = g[REG_R9], c.r10 = g[REG_R10], c.r11 = g[REG_R11];
    c.r12 = g[REG_R12], c.r13 = g[REG_R13], c.r14 = g[REG_R14], c.r15 = g[REG_R15];
    c.rip = g[REG_RIP];
    c.eflags = static_cast<uint32_t>(g[REG_EFL]);
    // The four 16-bit fields of this word, low to high, are taken as cs, gs, fs and ss.
    const uint64_t segments = g[REG_CSGSFS];
    c.cs = uint16_t(segments), c.gs = uint16_t(segments >> 16), c.fs = uint16_t(segments >> 32);
    c.ss = uint16_t(segments >> 48);
    if (uc->uc_mcontext.fpregs) {
        std::memcpy(c.fxsave, uc->uc_mcontext.fpregs, sizeof c.fxsave);
        c.mxcsr = uc->uc_mcontext.fpregs->mxcsr;
    }
}

// Rounds up to a multiple of 4: 5 gives 8, 8 stays 8.
uint32_t Align4(uint32_t v) { return (v + 3) & ~3u; }

// A module's name (a length-prefixed UTF-16 string) and its CodeView record (the build id).
uint32_t ModuleStringsSize(const CrashModule& m) { return Align4(4 + (m.pathLength + 1) * 2 + 4 + m.buildIdLength); }

// Must write exactly ModuleStringsSize bytes, since the offsets were computed from it: a 10-byte
// path with a 20-byte build id writes 4 + 22 + 4 + 20 = 50 bytes plus 2 zero bytes, reaching 52.
bool WriteModuleStrings(int fd, const CrashModule& m) {
    static uint16_t name[kCrashModulePathMax + 1];
    // Each byte is widened to one UTF-16 unit without decoding, so a multi-byte UTF-8 character
    // shows as several units.
    for (uint32_t i = 0; i < m.pathLength; ++i) name[i] = static_cast<uint8_t>(m.path[i]);  // bytes kept as they are
    name[m.pathLength] = 0;
    const uint32_t nameBytes = m.pathLength * 2;
    const uint32_t signature = md::kCodeViewElfBuildId;
    static const uint8_t zeros[4] = {};
    const uint32_t used = 4 + nameBytes + 2 + 4 + m.buildIdLength;
    // The length prefix counts the name without its terminator, while the write includes the two
    // terminator bytes.
    return WriteAll(fd, &nameBytes, 4) && WriteAll(fd, name, nameBytes + 2) && WriteAll(fd, &signature, 4) &&
           WriteAll(fd, m.buildId, m.buildIdLength) && WriteAll(fd, zeros, Align4(used) - used);
}

}  // namespace

bool WriteMinidump(int fd, const CrashSnapshot& crash) {
    FillContext(g_context, static_cast<const ucontext_t*>(crash.ucontext));

    // MappingEndAt may move stackStart up to the start of a mapping that begins at most 64 KiB
    // above rsp.
    uint64_t stackStart = g_context.rsp;
    const uint64_t stackEnd = MappingEndAt(stackStart);
    // With no mapping found the end is 0, and no stack is recorded.
    size_t stackLength = stackEnd > stackStart ? size_t(stackEnd - stackStart) : 0;
    if (stackLength > kStackMax) stackLength = kStackMax;
    // SafeCopy returns how many bytes it could read, and that count becomes the recorded stack
    // length.
    stackLength = SafeCopy(g_stack, stackStart, stackLength);
    // The window is centred on rip and starts at 0 when rip is 128 or less; for rip 0x1000 it
    // starts at 0xF80.
    const uint64_t codeStart = g_context.rip > kCodeBytes / 2 ? g_context.rip - kCodeBytes / 2 : 0;
    const size_t codeLength = SafeCopy(g_code, codeStart, kCodeBytes);
    const int moduleCount = CollectCrashModules(g_modules, kMaxModules);

    // Every offset is known before the first byte is written.
    uint32_t offset = sizeof(md::Header) + kStreamCount * sizeof(md::Directory);
    // Hands out the current offset and advances it by size.
    const auto take = [&offset](uint32_t size) {
        const uint32_t at = offset;
        offset += size;
        return at;
    };
    const uint32_t systemRva = take(sizeof(md::SystemInfo));
    const uint32_t csdRva = take(8);  // an empty service-pack string
    const uint32_t miscRva = take(sizeof(md::MiscInfo));
    // The context starts on a 16-byte boundary; here the offset is 32 + 72 + 56 + 8 + 24 = 192,
    // already aligned, so the padding is 0.
    const uint32_t contextPadding = ((offset + 15) & ~15u) - offset;
    offset += contextPadding;
    const uint32_t contextRva = take(sizeof(md::Context));
    const uint32_t exceptionRva = take(sizeof(md::ExceptionStream));
    const uint32_t threadsRva = take(4 + sizeof(md::Thread));
    const uint32_t modulesSize = 4 + uint32_t(moduleCount) * sizeof(md::Module);
    const uint32_t modulesRva = take(modulesSize);
    const uint32_t memoryRva = take(4 + 2 * sizeof(md::MemoryRange));
    // The module names and CodeView records follow the memory list; the loop only advances offset
    // past them, and the module loop below hands out their RVAs in the same order.
    uint32_t stringsRva = offset;
    for (int i = 0; i < moduleCount; ++i) offset += ModuleStringsSize(g_modules[i]);
    const uint32_t stackRva = take(uint32_t(stackLength));
    const uint32_t codeRva = take(uint32_t(codeLength));

    // The directory follows the header directly, so its RVA is sizeof(Header); the checksum is
    // left 0.
    const md::Header header{md::kSignature, md::kVersion, kStreamCount, sizeof(md::Header), 0, crash.time, 0};
    const md::Directory directory[kStreamCount] = {
        {md::kSystemInfoStream, {sizeof(md::SystemInfo), systemRva}},
        {md::kMiscInfoStream, {sizeof(md::MiscInfo), miscRva}},
        {md::kExceptionStream, {sizeof(md::ExceptionStream), exceptionRva}},
        {md::kThreadListStream, {4 + sizeof(md::Thread), threadsRva}},
        {md::kModuleListStream, {modulesSize, modulesRva}},
        {md::kMemoryListStream, {4 + 2 * sizeof(md::MemoryRange), memoryRva}},
    };
    md::SystemInfo system{};
    system.processorArchitecture = md::kArchitectureAmd64;
    system.numberOfProcessors = crash.processorCount;
    system.platformId = md::kPlatformLinux;
    system.csdVersionRva = csdRva;
    const uint32_t csd[2] = {0, 0};
    const md::MiscInfo misc{sizeof(md::MiscInfo), md::kMiscInfoProcessId, crash.processId, 0, 0, 0};
    md::ExceptionStream exception{};
    exception.threadId = crash.threadId;
    exception.exception.exceptionCode = uint32_t(crash.signal);
    exception.exception.exceptionFlags = uint32_t(crash.code);
    // Without a kernel fault address, the faulting instruction's address stands in for it.
    exception.exception.exceptionAddress = crash.hasFaultAddress ? crash.faultAddress : g_context.rip;
    exception.threadContext = {sizeof(md::Context), contextRva};
    md::Thread thread{};
    thread.threadId = crash.threadId;
    thread.stack = {stackStart, {uint32_t(stackLength), stackRva}};
    thread.context = {sizeof(md::Context), contextRva};
    const md::MemoryRange memory[2] = {{stackStart, {uint32_t(stackLength), stackRva}},
                                       {codeStart, {uint32_t(codeLength), codeRva}}};

    static const uint8_t zeros[16] = {};
    const uint32_t one = 1, two = 2, modules = uint32_t(moduleCount);
    // The writes must follow the same order as the take calls above, or the RVAs would point at
    // the wrong bytes.
    bool ok = WriteAll(fd, &header, sizeof header) && WriteAll(fd, directory, sizeof directory) &&
              WriteAll(fd, &system, sizeof system) && WriteAll(fd, csd, sizeof csd) && WriteAll(fd, &misc, sizeof misc) &&
              WriteAll(fd, zeros, contextPadding) && WriteAll(fd, &g_context, sizeof g_context) &&
              WriteAll(fd, &exception, sizeof exception) && WriteAll(fd, &one, 4) && WriteAll(fd, &thread, sizeof thread) &&
              WriteAll(fd, &modules, 4);
    for (int i = 0; i < moduleCount && ok; ++i) {
        const CrashModule& m = g_modules[i];
        md::Module record{};
        record.baseOfImage = m.base;
        record.sizeOfImage = m.size;
        record.moduleNameRva = stringsRva;
        // The CodeView record follows the name's 4-byte length and its (pathLength + 1) UTF-16
        // units.
        const uint32_t codeViewRva = stringsRva + 4 + (m.pathLength + 1) * 2;
        record.codeViewRecord = {4 + m.buildIdLength, codeViewRva};
        stringsRva += ModuleStringsSize(m);
        ok = WriteAll(fd, &record, sizeof record);
    }
    // Two ranges, the stack first and then the code, matching the memory array.
    ok = ok && WriteAll(fd, &two, 4) && WriteAll(fd, memory, sizeof memory);
    for (int i = 0; i < moduleCount && ok; ++i) ok = WriteModuleStrings(fd, g_modules[i]);
    // The raw stack and code bytes come last, since their RVAs were taken last.
    return ok && WriteAll(fd, g_stack, stackLength) && WriteAll(fd, g_code, codeLength);
}

}  // namespace wqz_nimbrel
