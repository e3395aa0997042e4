// The single-instance message: one per connection, from a second start to the running editor.
// Layout: 1 byte activate flag (bit 0 = bring the window to the front), 4 bytes path length N
// (unsigned, little-endian), then N bytes of UTF-8 path without a terminator.
#pragma once

#include <cstdint>
#include <string>

namespace wqz_nimbrel {

inline constexpr uint32_t kIpcMaxPathLength = 4095;
inline constexpr size_t kIpcHeaderSize = 5;

struct IpcMessage {
    uint8_t activate = 0;
    std::string path;
};

// NulInPath: the path holds a NUL byte, which no file name can; cut there it would name
// another file.
enum class IpcParseResult { NeedMore, Complete, Invalid, NulInPath };

// The bytes a client writes, in one buffer.
std::string EncodeIpcMessage(const std::string& path, uint8_t activate);

// Reads a message from the bytes received so far on one connection. NeedMore while the header
// or the path is incomplete; Invalid when the length exceeds kIpcMaxPathLength. Bytes after a
// complete message are ignored.
IpcParseResult ParseIpcMessage(const std::string& received, IpcMessage& out);

}  // namespace wqz_nimbrel
