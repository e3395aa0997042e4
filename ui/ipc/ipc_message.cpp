/*
 * Builds and reads the single-instance message, which is an activate byte, a 32-bit little-endian
 * path length and the raw path bytes.
 */
#include "ui/ipc/ipc_message.h"

namespace wqz_nimbrel {

std::string EncodeIpcMessage(const std::string& path, uint8_t activate) {
    const uint32_t n = static_cast<uint32_t>(path.size());
    std::string out;
    out.reserve(kIpcHeaderSize + path.size());
    out.push_back(static_cast<char>(activate));
    // Example: a length of 300 (0x12C) is written as the bytes 0x2C, 0x01, 0x00, 0x00.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    out += path;
    return out;
}

IpcParseResult ParseIpcMessage(const std::string& received, IpcMessage& out) {
    if (received.size() < kIpcHeaderSize) return IpcParseResult::NeedMore;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t(uint8_t(received[1 + i])) << (8 * i);
    // The length is checked before waiting for the path, so an oversized claim fails at once
    // instead of asking for more bytes.
    if (n > kIpcMaxPathLength) return IpcParseResult::Invalid;
    if (received.size() < kIpcHeaderSize + n) return IpcParseResult::NeedMore;
    out.activate = static_cast<uint8_t>(received[0]);
    out.path = received.substr(kIpcHeaderSize, n);
    if (out.path.find('\0') != std::string::npos) return IpcParseResult::NulInPath;
    return IpcParseResult::Complete;
}

}  // namespace wqz_nimbrel
