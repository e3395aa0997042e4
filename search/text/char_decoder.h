// Reading the document's characters in the chosen encoding: UTF-8 by the strict rule of the
// search (no over-long forms, no surrogates, nothing above U+10FFFF), UTF-16 and UTF-32 in
// both byte orders directly, single-byte encodings through a 256-entry table built once from
// the converter. Multi-byte encodings of other kinds are not read character by character.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace wqz_nimbrel {

enum class CharEncodingKind { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, SingleByte, Other };

class CharDecoder {
public:
    static constexpr uint32_t kNoChar = 0xFFFFFFFF;

    // An empty id reads UTF-8.
    explicit CharDecoder(const std::string& encodingId);

    CharEncodingKind kind() const { return kind_; }
    bool readsCharacters() const { return kind_ != CharEncodingKind::Other; }
    uint32_t maxCharBytes() const;

    // One character from the avail bytes at p: its byte count, or 0 when there is none.
    uint32_t decode(const uint8_t* p, size_t avail, uint32_t& cp) const;
    // Every byte sequence that decodes to cp (several for a single-byte table, else at most one).
    std::vector<std::vector<uint8_t>> encodings(uint32_t cp) const;

    // The strict UTF-8 rule on its own (also used without a decoder).
    static uint32_t decodeUtf8(const uint8_t* p, size_t avail, uint32_t& cp);
    static CharEncodingKind classify(const std::string& encodingId);

private:
    CharEncodingKind kind_;
    std::array<uint32_t, 256> table_{};  // single-byte: code point of each byte, or kNoChar
};

}  // namespace wqz_nimbrel
