// Helpers that a crash handler may call: plain system calls on static buffers, no allocation,
// no locks, no stdio. Memory that may be unmapped is copied with process_vm_readv, which
// reports a bad address instead of faulting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wqz_nimbrel::signal_safe {

// Copies up to n bytes from address src of this process; returns how many were readable.
size_t SafeCopy(void* dst, uint64_t src, size_t n);
// Writes everything, retrying on EINTR; false on any failure.
bool WriteAll(int fd, const void* data, size_t n);
// Appends text or a decimal number at p, which must have room, keeps the text terminated and
// returns the new end.
char* Append(char* p, const char* text);
char* AppendDecimal(char* p, uint64_t value);
size_t Length(const char* text);

// One line of /proc/self/maps: the range, the file offset and the path ("" when the mapping
// has none, or a "[stack]"-style name).
struct MapsLine {
    uint64_t start, end, offset;
    const char* path;
};
// Calls onLine for every line, in address order, until it returns false. False when the
// file cannot be opened.
bool ForEachMapping(bool (*onLine)(const MapsLine& line, void* context), void* context);

}  // namespace wqz_nimbrel::signal_safe
