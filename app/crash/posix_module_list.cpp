/*
 * Lists the images loaded in the process, and finds mapping ends, for the minidump, by walking the
 * memory map line by line. CollectCrashModules passes each mapping to AddMapping, which starts a
 * module at a file-backed mapping of offset 0 and stretches it over the directly following
 * mappings of the same path. It then keeps only the entries whose base holds an ELF header and
 * reads each one's build id. MappingEndAt uses the same walk to find the mapping that holds an
 * address or begins just above it.
 */
#include "app/crash/posix_module_list.h"

#include <elf.h>
#include <link.h>

#include <cstring>

#include "app/crash/posix_signal_safe.h"

namespace wqz_nimbrel {

namespace {

using signal_safe::MapsLine;
using signal_safe::SafeCopy;

struct ModuleScan {
    CrashModule* modules;
    int capacity;
    int count;
    CrashModule* current;  // the image whose later mappings are being added
};

bool SamePath(const CrashModule& m, const char* path) {
    // Only the first kCrashModulePathMax - 1 characters are compared, the same length AddMapping
    // keeps.
    return std::strncmp(m.path, path, kCrashModulePathMax - 1) == 0;
}

// The GNU build id note of an image mapped at base; false when base holds no ELF header (a
// data file mapped from its start).
bool ReadBuildId(CrashModule& m) {
    m.buildIdLength = 0;
    ElfW(Ehdr) header;
    if (SafeCopy(&header, m.base, sizeof header) != sizeof header ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return false;
    static ElfW(Phdr) programHeaders[64];
    // At most 64 program headers are read; any beyond are ignored.
    const size_t count = header.e_phnum < 64 ? header.e_phnum : 64;
    const size_t bytes = count * sizeof(ElfW(Phdr));
    // An ELF image whose program headers cannot be read is kept, without a build id.
    if (SafeCopy(programHeaders, m.base + header.e_phoff, bytes) != bytes) return true;
    uint64_t lowest = UINT64_MAX;
    for (size_t i = 0; i < count; ++i)
        if (programHeaders[i].p_type == PT_LOAD && programHeaders[i].p_vaddr < lowest)
            lowest = programHeaders[i].p_vaddr;
    // The load bias is base minus the lowest PT_LOAD address rounded down to 4 KiB; an image whose
    // lowest vaddr is 0 gets a bias equal to its base.
    const uint64_t bias = m.base - (lowest & ~uint64_t(4095));
    static uint8_t notes[2048];
    for (size_t i = 0; i < count && m.buildIdLength == 0; ++i) {
        const ElfW(Phdr)& ph = programHeaders[i];
        if (ph.p_type != PT_NOTE) continue;
        const size_t length = SafeCopy(notes, bias + ph.p_vaddr, ph.p_memsz < sizeof notes ? ph.p_memsz : sizeof notes);
        for (size_t at = 0; at + sizeof(ElfW(Nhdr)) <= length;) {
            ElfW(Nhdr) note;
            std::memcpy(&note, notes + at, sizeof note);
            const size_t name = at + sizeof note;
            // Name and descriptor are each padded to 4 bytes: with n_namesz 4 ("GNU" and its
            // terminator), desc lies 12 + 4 = 16 bytes after the note's start.
            const size_t desc = name + ((note.n_namesz + 3) & ~3u);
            // A note that runs past the copied bytes ends the scan of this segment.
            if (desc + note.n_descsz > length) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(notes + name, "GNU", 4) == 0 &&
                note.n_descsz <= kCrashBuildIdMax) {
                std::memcpy(m.buildId, notes + desc, note.n_descsz);
                m.buildIdLength = note.n_descsz;
                break;
            }
            at = desc + ((note.n_descsz + 3) & ~3u);
        }
    }
    return true;
}

bool AddMapping(const MapsLine& line, void* context) {
    auto& scan = *static_cast<ModuleScan*>(context);
    // A mapping without a file path, such as anonymous memory, ends the current module.
    if (line.path[0] != '/') {
        scan.current = nullptr;
        return true;
    }
    if (scan.current && SamePath(*scan.current, line.path)) {
        scan.current->size = static_cast<uint32_t>(line.end - scan.current->base);
        return true;
    }
    scan.current = nullptr;
    // A file mapping at a nonzero offset that does not continue the current image starts no
    // module, and nothing is added once the array is full.
    if (line.offset != 0 || scan.count >= scan.capacity) return true;
    CrashModule& m = scan.modules[scan.count++];
    m.base = line.start;
    m.size = static_cast<uint32_t>(line.end - line.start);
    m.pathLength = 0;
    while (line.path[m.pathLength] && m.pathLength < kCrashModulePathMax - 1) {
        m.path[m.pathLength] = line.path[m.pathLength];
        ++m.pathLength;
    }
    m.path[m.pathLength] = 0;
    scan.current = &m;
    return true;
}

struct StackScan {
    uint64_t address;
    uint64_t end;
};

bool FindMapping(const MapsLine& line, void* context) {
    auto& scan = *static_cast<StackScan*>(context);
    if (scan.address >= line.start && scan.address < line.end) {
        scan.end = line.end;
        return false;
    }
    // An address at most 64 KiB below a mapping's start is moved up to that start.
    if (line.start > scan.address && line.start - scan.address <= 65536) {
        scan.address = line.start;
        scan.end = line.end;
        return false;
    }
    return true;
}

}  // namespace

int CollectCrashModules(CrashModule* modules, int capacity) {
    ModuleScan scan{modules, capacity, 0, nullptr};
    signal_safe::ForEachMapping(AddMapping, &scan);
    int kept = 0;
    for (int i = 0; i < scan.count; ++i) {
        if (!ReadBuildId(modules[i])) continue;
        // Compacting in place keeps the modules in map order.
        if (kept != i) modules[kept] = modules[i];
        ++kept;
    }
    return kept;
}

uint64_t MappingEndAt(uint64_t& address) {
    StackScan scan{address, 0};
    signal_safe::ForEachMapping(FindMapping, &scan);
    address = scan.address;
    return scan.end;
}

}  // namespace wqz_nimbrel
